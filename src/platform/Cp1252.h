#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace marlix {

// The wire and the settings file carry Windows-1252 text; the windows show QString. Convert only at
// that boundary. Characters Windows-1252 cannot hold become "?".
QString fromCp1252(QByteArrayView bytes);
QByteArray toCp1252(QStringView text);
// The first character of the text that Windows-1252 cannot hold (both halves of a surrogate pair),
// or an empty text.
QString firstForeignCharacter(const QString& text);

} // namespace marlix
