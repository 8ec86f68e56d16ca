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

// The parts one after the other, in one allocation: how lines and entries are built from fields.
QByteArray joined(std::initializer_list<QByteArrayView> parts);

} // namespace marlix
