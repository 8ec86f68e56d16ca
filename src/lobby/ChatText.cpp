#include "ChatText.h"

namespace marlix {

const std::array<QLatin1String, 37> ChatFilterWords = {
    QLatin1String("fuck"),        QLatin1String("fucker"),   QLatin1String("fucking"),   QLatin1String("motherfucker"),
    QLatin1String("shit"),        QLatin1String("shits"),    QLatin1String("bullshit"),  QLatin1String("bitch"),
    QLatin1String("bitches"),     QLatin1String("bastard"),  QLatin1String("bastards"),  QLatin1String("cunt"),
    QLatin1String("cunts"),       QLatin1String("dickhead"), QLatin1String("dickheads"), QLatin1String("cocksucker"),
    QLatin1String("cocksuckers"), QLatin1String("pussy"),    QLatin1String("pussies"),   QLatin1String("asshole"),
    QLatin1String("assholes"),    QLatin1String("whore"),    QLatin1String("whores"),    QLatin1String("slut"),
    QLatin1String("sluts"),       QLatin1String("wanker"),   QLatin1String("wankers"),   QLatin1String("twat"),
    QLatin1String("twats"),       QLatin1String("dildo"),    QLatin1String("dildos"),    QLatin1String("prick"),
    QLatin1String("pricks"),      QLatin1String(" ass "),    QLatin1String(" tit "),     QLatin1String("blow job"),
    QLatin1String("jerk off"),
};

namespace {

constexpr QChar Masked[] = {u'*', u'*', u'*', u'*'};

// Lower case one character at a time, so that every index of the lower-case form is an index of
// the text as well (a full case mapping may change the length).
QString lowerSameLength(const QString& text)
{
    QString lower = text;
    for (QChar& c : lower)
        c = c.toLower();
    return lower;
}

} // namespace

QString CensorText(QString text)
{
    QString lower = lowerSameLength(text);
    // Each replacement takes at least four characters, letters among them, and puts none back, so
    // every loop ends.
    for (QLatin1String entry : ChatFilterWords) {
        for (qsizetype at = lower.indexOf(entry); at >= 0; at = lower.indexOf(entry, at)) {
            text.replace(at, entry.size(), Masked, 4);
            lower.replace(at, entry.size(), Masked, 4);
        }
    }
    return text;
}

QString harmlessText(QString text)
{
    for (QChar& c : text) {
        const char16_t code = c.unicode();
        if (code < 0x20)
            c = QChar(char16_t(0x2400 + code)); // the control pictures: U+2400 and on
        else if (code == 0x7f)
            c = QChar(char16_t(0x2421));
        else if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

} // namespace marlix
