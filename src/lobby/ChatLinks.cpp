/*
 * Finds links in chat text and turns them into addresses to open. wordAt cuts out the
 * blank-bounded word around a position, and linkInWord takes the link out of such a word.
 * linkTarget turns a link into a QUrl, and linkAddress refuses the result when it names a local
 * file. No state is shared: each function works only on its arguments.
 */
#include "ChatLinks.h"

#include <array>

namespace marlix {

namespace {

// "https://" leads: the secure form of a web address is the common one now, and "http://" is no
// part of it.
constexpr std::array<const char*, 9> kLinkPrefixes = {"https://",  "http://", "ftp://",  "file://", "gopher://",
                                                      "telnet://", "news:",   "mailto:", "www."};

// A word ends at any blank, including the Unicode line and paragraph separators.
bool endsWord(QChar c)
{
    return c.isSpace() || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

QString linkInWord(const QString& word)
{
    for (const char* prefix : kLinkPrefixes) {
        const qsizetype at = word.indexOf(QLatin1String(prefix), 0, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        qsizetype end = word.size();
        while (end > at && !word[end - 1].isLetterOrNumber() && word[end - 1] != QLatin1Char('/'))
            --end;
        const qsizetype length = end - at;
        // A link must be longer than its prefix. "mailto:!" trims to "mailto", which is 6
        // characters against 7, so the result is empty.
        return length > qsizetype(qstrlen(prefix)) ? word.mid(at, length) : QString();
    }
    return {};
}

TextWord wordAt(const QString& text, qsizetype position)
{
    if (position < 0 || position >= text.size() || endsWord(text[position]))
        return {};
    qsizetype start = position;
    while (start > 0 && !endsWord(text[start - 1]))
        --start;
    qsizetype end = position;
    while (end < text.size() && !endsWord(text[end]))
        ++end;
    return {start, text.mid(start, end - start)};
}

QUrl linkTarget(const QString& link)
{
    const QUrl target(link.startsWith(QLatin1String("www."), Qt::CaseInsensitive) ? QStringLiteral("http://") + link
                                                                                  : link);
    return target.isValid() ? target : QUrl();
}

QUrl linkAddress(const QString& link)
{
    const QUrl target = linkTarget(link);
    // A file: target gives an empty QUrl, the same as an invalid link.
    return target.isLocalFile() ? QUrl() : target;
}

} // namespace marlix
