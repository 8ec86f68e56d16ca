// Field cutting: the token, the delimiter and the rest give back the text; both forms agree.
#include "FuzzTarget.h"
#include "wire/VexaUtils.h"

using namespace marlix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte is the delimiter and the rest is the text, so ",a,b" cuts "a,b" at commas.
    const char delimiter = static_cast<char>(data[0]);
    const QByteArray text = fuzz::bytesOf(data + 1, size - 1);
    QByteArrayView view(text);
    // The QByteArray form of GetToken cuts this copy in step with the view; after each cut both
    // rests must match.
    QByteArray copy = text;
    int tokens = 0;
    while (!view.isEmpty()) {
        const QByteArrayView before = view;
        const QByteArrayView token = GetToken(view, delimiter);
        FUZZ_CHECK(GetToken(copy, delimiter) == token);
        FUZZ_CHECK(copy == view);
        FUZZ_CHECK(!token.contains(delimiter));
        if (before.contains(delimiter))
            FUZZ_CHECK(token.toByteArray() + delimiter + view.toByteArray() == before);
        else
            FUZZ_CHECK(token == before && view.isEmpty());
        ++tokens;
    }
    // Each cut uses up one delimiter or ends the loop, so "a,b" gives at most 2 tokens.
    FUZZ_CHECK(tokens <= text.count(delimiter) + 1);
    return 0;
}
