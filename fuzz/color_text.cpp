// Colour text, as chat lines from other players carry it: a text that is a colour goes to its value
// and back to a text that reads as the same value; the colour shown is the value's.
#include "FuzzTarget.h"
#include "settings/ColorText.h"

using namespace marlix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text = fuzz::bytesOf(data, size);
    const std::optional<ColorValue> value = colorValueFromText(text);
    FUZZ_CHECK(value.has_value() == parseColorText(text).has_value());
    if (!value)
        return 0;
    const QByteArray written = colorValueToText(*value);
    FUZZ_CHECK(colorValueFromText(written) == value);
    FUZZ_CHECK(colorValueToText(*colorValueFromText(written)) == written);
    FUZZ_CHECK(parseColorText(text) == colorFromValue(*value));
    // A value that names no system colour is the colour itself, blue-green-red from the top.
    if ((*value & 0x80000000u) == 0)
        FUZZ_CHECK(colorToValue(colorFromValue(*value)) == (*value & 0x00FFFFFFu));
    return 0;
}
