#include "VexaServerStats.h"

#include "VexaUtils.h"

namespace marlix {

namespace {

// The server writes its real values with its own system's decimal separator: "." or ",".
bool parseReal(QByteArrayView token, double& value)
{
    QByteArray text = token.toByteArray();
    if (!text.contains('.'))
        text.replace(',', '.');
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (ok)
        value = number;
    return ok;
}

} // namespace

bool TVexaServerStats::Parse(QByteArrayView text)
{
    for (qint32* count : {&Count1, &Count2, &Count3, &Count4, &Count5, &Count6}) {
        if (!ParseWholeNumber(GetToken(text, '`'), *count))
            return false;
    }
    for (double* value : {&Value1, &Value2}) {
        if (!parseReal(GetToken(text, '`'), *value))
            return false;
    }
    return true;
}

} // namespace marlix
