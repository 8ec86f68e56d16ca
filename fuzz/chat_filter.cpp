// The chat word filter over any text, as the chat decodes it from the wire and as any UTF-16: the
// result is never longer, holds no filter entry any more (so filtering it again changes nothing), and
// keeps every character before the first entry and after the last one as it was; a text without an
// entry passes unchanged.
#include <algorithm>
#include <cstring>

#include <QString>

#include "FuzzTarget.h"
#include "lobby/ChatText.h"
#include "platform/Cp1252.h"

using namespace marlix;

namespace {

// The filter matches against each character lowered on its own.
QString lowered(QString text)
{
    for (QChar& c : text)
        c = c.toLower();
    return text;
}

void checkFilter(const QString& text)
{
    const QString filtered = CensorText(text);
    FUZZ_CHECK(filtered.size() <= text.size());

    const QString lower = lowered(text);
    qsizetype firstStart = text.size();
    qsizetype lastEnd = 0;
    for (const QLatin1String entry : ChatFilterWords) {
        const qsizetype first = lower.indexOf(entry);
        if (first < 0)
            continue;
        firstStart = std::min(firstStart, first);
        lastEnd = std::max(lastEnd, lower.lastIndexOf(entry) + entry.size());
    }
    if (firstStart == text.size()) {
        FUZZ_CHECK(filtered == text);
        return;
    }
    FUZZ_CHECK(filtered.startsWith(text.first(firstStart)));
    FUZZ_CHECK(filtered.endsWith(text.sliced(lastEnd)));
    FUZZ_CHECK(filtered.contains(QLatin1String("****")));

    const QString filteredLower = lowered(filtered);
    for (const QLatin1String entry : ChatFilterWords)
        FUZZ_CHECK(!filteredLower.contains(entry));
    FUZZ_CHECK(CensorText(filtered) == filtered);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkFilter(fromCp1252(fuzz::bytesOf(data, size)));
    // The same bytes as UTF-16: letters whose lower case is a Latin letter, unpaired surrogates.
    QString text(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, size / 2 * 2);
    checkFilter(text);
    return 0;
}
