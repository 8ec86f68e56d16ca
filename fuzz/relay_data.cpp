// The relay's escaping of game bytes: any bytes come back exactly from their encoded form; the
// encoded form holds no line end and no NUL, neither as it is nor scrambled for the wire, never
// reads as a control word and at most doubles the bytes. Any text decodes without growing.
#include "FuzzTarget.h"
#include "games/GameRelay.h"
#include "wire/EncryptIt.h"

using namespace marlix;

namespace {

bool breaksLine(char byte)
{
    return byte == '\0' || byte == '\n' || byte == '\r';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QByteArray encoded = GameRelay::encode(bytes);
    FUZZ_CHECK(GameRelay::decode(encoded) == bytes);
    FUZZ_CHECK(encoded.size() <= 2 * bytes.size() + 1);
    FUZZ_CHECK(encoded != "OPEN" && encoded != "CLOSE");
    for (const char byte : encoded)
        FUZZ_CHECK(!breaksLine(byte));
    for (const char byte : Encrypt(encoded))
        FUZZ_CHECK(!breaksLine(byte));

    FUZZ_CHECK(GameRelay::decode(bytes).size() <= bytes.size());
    return 0;
}
