/*
 * Converts colours between three forms: the text of settings and chat payloads, the 32-bit
 * blue-green-red ColorValue, and QColor. Text becomes a value by trying the standard names, then
 * the system names, then hexadecimal or decimal digits. A value becomes text as a matching name,
 * otherwise as zero-padded hexadecimal. System colours keep only their index in the value and
 * become fixed colours when a QColor is asked for.
 */
#include "settings/ColorText.h"

#include <algorithm>
#include <array>

namespace marlix {

namespace {

struct NamedColor
{
    const char* name;
    ColorValue value;
};

// Set in the top byte of a system colour's value; the low bits hold its index into kSystemColors.
constexpr ColorValue kSystemColorFlag = 0x80000000u;

// Values in blue-green-red order.
constexpr std::array<NamedColor, 16> kStandardColors{{
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
}};

// The system colours by index, each with the colour of the classic desktop scheme (blue-green-red).
constexpr std::array<NamedColor, 25> kSystemColors{{
    {"clScrollBar", 0xC8D0D4},     {"clBackground", 0xA56E3A},
    {"clActiveCaption", 0x6A240A}, {"clInactiveCaption", 0x808080},
    {"clMenu", 0xC8D0D4},          {"clWindow", 0xFFFFFF},
    {"clWindowFrame", 0x000000},   {"clMenuText", 0x000000},
    {"clWindowText", 0x000000},    {"clCaptionText", 0xFFFFFF},
    {"clActiveBorder", 0xC8D0D4},  {"clInactiveBorder", 0xC8D0D4},
    {"clAppWorkSpace", 0x808080},  {"clHighlight", 0x6A240A},
    {"clHighlightText", 0xFFFFFF}, {"clBtnFace", 0xC8D0D4},
    {"clBtnShadow", 0x808080},     {"clGrayText", 0x808080},
    {"clBtnText", 0x000000},       {"clInactiveCaptionText", 0xC8D0D4},
    {"clBtnHighlight", 0xFFFFFF},  {"cl3DDkShadow", 0x404040},
    {"cl3DLight", 0xC8D0D4},       {"clInfoText", 0x000000},
    {"clInfoBk", 0xE1FFFF},
}};

std::optional<ColorValue> integerFromText(QByteArrayView text)
{
    bool ok = false;
    // For example, "$FF" reads as 0x000000FF, which is red in this byte order.
    if (text.startsWith('$')) {
        const QByteArrayView digits = text.sliced(1);
        // toUInt would take a sign or blanks; colour text is plain digits.
        const bool plain = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        });
        const uint value = digits.toByteArray().toUInt(&ok, 16);
        return plain && ok ? std::optional<ColorValue>(value) : std::nullopt;
    }
    // Decimal text may carry a minus; toInt rejects a misplaced one such as "1-2". A negative
    // value wraps in the cast: -1 becomes 0xFFFFFFFF, which colorFromValue shows as black and
    // colorValueToText writes as "$FFFFFFFF".
    const bool plain = !text.isEmpty() &&
                       std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
    const int value = text.toByteArray().toInt(&ok, 10);
    return plain && ok ? std::optional<ColorValue>(static_cast<ColorValue>(value)) : std::nullopt;
}

QColor fromBgr(ColorValue value)
{
    // Red comes from the low byte and blue from the third; colorToValue packs them back the same
    // way and drops alpha.
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

} // namespace

std::optional<ColorValue> colorValueFromText(QByteArrayView text)
{
    // Standard names win over system names, and both win over digits; a name matches in any letter
    // case.
    for (const NamedColor& named : kStandardColors) {
        if (text.compare(named.name, Qt::CaseInsensitive) == 0)
            return named.value;
    }
    for (size_t index = 0; index < kSystemColors.size(); ++index) {
        // For example, clWindow, at index 5, yields 0x80000005.
        if (text.compare(kSystemColors[index].name, Qt::CaseInsensitive) == 0)
            return kSystemColorFlag | static_cast<ColorValue>(index);
    }
    return integerFromText(text);
}

QByteArray colorValueToText(ColorValue value)
{
    for (const NamedColor& named : kStandardColors) {
        // A value equal to a standard colour gets that name, so 0 writes as clBlack.
        if (named.value == value)
            return named.name;
    }
    if ((value & 0xFF000000u) == kSystemColorFlag && (value & 0x00FFFFFFu) < kSystemColors.size())
        return kSystemColors[value & 0xFF].name;
    // Any other value is written as eight digits: 0x123 gives "$00000123".
    return '$' + QByteArray::number(value, 16).toUpper().rightJustified(8, '0');
}

QColor colorFromValue(ColorValue value)
{
    // Any value with the top bit set takes the system path; an index past the table gives black.
    if ((value & kSystemColorFlag) == 0)
        return fromBgr(value & 0x00FFFFFFu);
    const ColorValue index = value & 0x00FFFFFFu;
    return index < kSystemColors.size() ? fromBgr(kSystemColors[index].value) : QColor(Qt::black);
}

ColorValue colorToValue(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return static_cast<ColorValue>(rgb.red()) | static_cast<ColorValue>(rgb.green()) << 8 |
           static_cast<ColorValue>(rgb.blue()) << 16;
}

std::optional<QColor> parseColorText(QByteArrayView text)
{
    const std::optional<ColorValue> value = colorValueFromText(text);
    return value ? std::optional<QColor>(colorFromValue(*value)) : std::nullopt;
}

QColor colorFromText(QByteArrayView text)
{
    return parseColorText(text).value_or(QColor(Qt::black));
}

QByteArray colorToText(const QColor& color)
{
    return colorValueToText(colorToValue(color));
}

} // namespace marlix
