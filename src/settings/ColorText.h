#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QtGlobal>

namespace marlix {

// A colour as the chat payloads and the settings file carry it: a 32-bit value whose low three bytes
// are blue, green and red from the top (so 0x000000FF is red). A top byte of 0x80 marks a system
// colour, the low byte being its index (0 "clScrollBar" ... 24 "clInfoBk").
using ColorValue = quint32;

// Colour text: a standard or system colour name ("clBlack", any letter case), "$" and hexadecimal
// digits, or a decimal integer. Nothing when the text is no colour.
std::optional<ColorValue> colorValueFromText(QByteArrayView text);
// The name of a standard or system colour, otherwise "$" and eight upper-case hexadecimal digits.
QByteArray colorValueToText(ColorValue value);

// System colours become the colours of a classic desktop scheme.
QColor colorFromValue(ColorValue value);
ColorValue colorToValue(const QColor& color);

// Nothing when the text is no colour (the chat shows those in navy).
std::optional<QColor> parseColorText(QByteArrayView text);
// Black when the text is no colour, as the settings file reads it.
QColor colorFromText(QByteArrayView text);
QByteArray colorToText(const QColor& color);

} // namespace marlix
