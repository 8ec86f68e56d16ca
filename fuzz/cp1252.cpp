// Windows-1252: every byte goes to a character and back unchanged; a text goes to one byte per
// character and back unchanged when it holds no foreign character, with "?" for each one otherwise.
#include <cstring>

#include <QString>

#include "FuzzTarget.h"
#include "platform/Cp1252.h"

using namespace marlix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString decoded = fromCp1252(bytes);
    FUZZ_CHECK(decoded.size() == bytes.size());
    FUZZ_CHECK(toCp1252(decoded) == bytes);
    FUZZ_CHECK(firstForeignCharacter(decoded).isEmpty());

    // The same bytes taken as UTF-16, unpaired surrogates and all.
    QString text(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, size / 2 * 2);
    const QByteArray encoded = toCp1252(text);
    const QString back = fromCp1252(encoded);
    if (firstForeignCharacter(text).isEmpty()) {
        FUZZ_CHECK(back == text);
    } else {
        FUZZ_CHECK(back != text);
        FUZZ_CHECK(encoded.contains('?'));
    }
    FUZZ_CHECK(encoded.size() <= text.size());
    return 0;
}
