#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace marlix {

// The wire and the settings file carry Windows-1252 text; the windows show QString. Convert only at
// that boundary. Characters Windows-1252 cannot hold become "?".
QString fromCp1252(QByteArrayView bytes);
QByteArray toCp1252(QStringView text);
// Whether every character of the text has its own Windows-1252 byte (none would become "?").
bool fitsCp1252(QStringView text);

} // namespace marlix
