#include "VexaServerStats.h"

#include "VexaUtils.h"

namespace marlix {

bool TVexaServerStats::Parse(QByteArrayView text)
{
    for (qint32* count : {&Count1, &Count2, &Count3, &Count4, &Count5, &Count6}) {
        bool ok = false;
        const int value = GetToken(text, '`').toInt(&ok);
        if (!ok)
            return false;
        *count = value;
    }
    for (double* value : {&Value1, &Value2}) {
        bool ok = false;
        const double v = GetToken(text, '`').toDouble(&ok);
        if (!ok)
            return false;
        *value = v;
    }
    return true;
}

} // namespace marlix
