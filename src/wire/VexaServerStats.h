#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace marlix {

// The server's statistics: six counts and two values, "`"-separated on the wire.
class TVexaServerStats
{
public:
    qint32 Count1 = 0;
    qint32 Count2 = 0;
    qint32 Count3 = 0;
    qint32 Count4 = 0;
    qint32 Count5 = 0;
    qint32 Count6 = 0;
    double Value1 = 0;
    double Value2 = 0;

    // False when a field does not convert; the fields before it keep their new values.
    bool Parse(QByteArrayView text);
};

} // namespace marlix
