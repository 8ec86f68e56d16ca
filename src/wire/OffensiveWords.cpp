#include "OffensiveWords.h"

namespace marlix {

// Grouped by stem: each singular before its plural, each shorter form before the longer ones holding it.
const std::array<QByteArrayView, 37> OffensiveWords = {
    " ass ",      "asshole",     "assholes", "bastard", "bastards", "bitch",    "bitches",      "blow job",
    "cocksucker", "cocksuckers", " cum ",    "cunt",    "cunts",    "dickhead", "dickheads",    "faggot",
    "faggots",    "fuck",        "fucked",   "fucker",  "fuckers",  "fucking",  "motherfucker", "motherfuckers",
    "jerk off",   "nigger",      "niggers",  "pussy",   "shit",     "bullshit", "slut",         "sluts",
    "twat",       "wanker",      "wankers",  "whore",   "whores",
};

} // namespace marlix
