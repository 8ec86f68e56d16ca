#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace marlix {

// Cuts the text before the first delimiter off the front of text and returns it; text keeps what
// follows that delimiter. Without the delimiter the whole text is the token and text becomes empty.
QByteArray GetToken(QByteArray& text, char delimiter);

// The same on a view: nothing is copied, which keeps long lines linear to take apart.
QByteArrayView GetToken(QByteArrayView& text, char delimiter);

} // namespace marlix
