#include "OffensiveWords.h"

namespace marlix {

// Grouped by stem: each singular before its plural, each shorter form before the longer ones holding it.
const std::array<QByteArrayView, 37> OffensiveWords = {
    "arsehole",   "asshole",     "assholes", "bastard", "bastards", "bitch",    "bitches",      "blowjob",
    "cocksucker", "cocksuckers", "dildo",    "cunt",    "cunts",    "dickhead", "dickheads",    "faggot",
    "faggots",    "fuck",        "fucked",   "fucker",  "fuckers",  "fucking",  "motherfucker", "motherfuckers",
    "jerkoff",    "nigger",      "niggers",  "pussy",   "shit",     "bullshit", "slut",         "sluts",
    "twat",       "wanker",      "wankers",  "whore",   "whores",
};

} // namespace marlix
