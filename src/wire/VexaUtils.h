#pragma once

#include <initializer_list>

#include <QByteArray>
#include <QByteArrayView>

namespace marlix {

// Cuts the text before the first delimiter off the front of text and returns it; text keeps what
// follows that delimiter. Without the delimiter the whole text is the token and text becomes empty.
QByteArray GetToken(QByteArray& text, char delimiter);

// The same on a view: nothing is copied, which keeps long lines linear to take apart.
QByteArrayView GetToken(QByteArrayView& text, char delimiter);

// A whole number as the records carry it: an optional "-" and decimal digits, nothing else (no
// blanks, no "+", nothing after a NUL), within 32 bits. False leaves value unchanged.
bool ParseWholeNumber(QByteArrayView text, qint32& value);

// The parts one after the other, in one allocation: how lines and entries are built from fields.
QByteArray joined(std::initializer_list<QByteArrayView> parts);

} // namespace marlix
