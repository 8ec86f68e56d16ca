// The link finder over any text: a word holds no blank, a link lies inside its word and begins with
// one of the prefixes, and no address that a link yields opens a file of this computer.
#include <QString>
#include <QUrl>

#include "FuzzTarget.h"
#include "lobby/ChatLinks.h"

using namespace marlix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    static const char* const prefixes[] = {"https://",  "http://", "ftp://",  "file://", "gopher://",
                                           "telnet://", "news:",   "mailto:", "www."};
    // A few positions spread over the text, its ends included.
    for (qsizetype position = -1; position <= text.size(); position += 1 + text.size() / 8) {
        const TextWord word = wordAt(text, position);
        if (word.text.isEmpty())
            continue;
        FUZZ_CHECK(word.start >= 0 && word.start <= position);
        FUZZ_CHECK(position < word.start + word.text.size());
        FUZZ_CHECK(text.mid(word.start, word.text.size()) == word.text);
        for (const QChar c : word.text)
            FUZZ_CHECK(!c.isSpace());
        const QString link = linkInWord(word.text);
        if (link.isEmpty())
            continue;
        FUZZ_CHECK(word.text.contains(link));
        bool prefixed = false;
        for (const char* prefix : prefixes)
            prefixed = prefixed || link.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
        FUZZ_CHECK(prefixed);
        const QUrl address = linkAddress(link);
        FUZZ_CHECK(!address.isLocalFile());
    }
    return 0;
}
