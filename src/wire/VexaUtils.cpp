/*
 * Small text helpers that take delimited lines apart and build them: the two GetToken overloads
 * peel one field at a time off the front of a line, ParseWholeNumber checks a 32-bit integer field
 * strictly, and joined concatenates fields. Both GetToken overloads keep one contract, so a caller
 * can switch between the copying and the viewing form without changing results.
 */
#include "VexaUtils.h"

#include <limits>

namespace marlix {

QByteArray GetToken(QByteArray& text, char delimiter)
{
    const qsizetype at = text.indexOf(delimiter);
    if (at < 0) {
        QByteArray token;
        // swap hands the whole remaining buffer to the token without copying and leaves text
        // empty.
        token.swap(text);
        return token;
    }
    QByteArray token = text.left(at);
    // For "a|b|c" the token is "a" and text keeps "b|c"; for "|b" the token is empty.
    text.remove(0, at + 1);
    return token;
}

QByteArrayView GetToken(QByteArrayView& text, char delimiter)
{
    const qsizetype at = text.indexOf(delimiter);
    if (at < 0) {
        const QByteArrayView token = text;
        text = QByteArrayView();
        return token;
    }
    const QByteArrayView token = text.first(at);
    text = text.sliced(at + 1);
    return token;
}

bool ParseWholeNumber(QByteArrayView text, qint32& value)
{
    const bool negative = text.startsWith('-');
    const QByteArrayView digits = negative ? text.sliced(1) : text;
    if (digits.isEmpty())
        return false;
    // Leading zeros may make the text long; the running value stops as soon as it leaves 32 bits.
    constexpr qint64 kLimit = qint64(std::numeric_limits<qint32>::max()) + 1;
    qint64 magnitude = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > kLimit)
            return false;
    }
    // So "2147483648" is refused while "-2147483648" passes; magnitude is 64-bit, so negating it
    // cannot overflow before the cast.
    if (!negative && magnitude == kLimit)
        return false;
    value = static_cast<qint32>(negative ? -magnitude : magnitude);
    return true;
}

QByteArray joined(std::initializer_list<QByteArrayView> parts)
{
    // Summing the sizes first lets one reserve cover every append.
    qsizetype size = 0;
    for (const QByteArrayView part : parts)
        size += part.size();
    QByteArray text;
    text.reserve(size);
    for (const QByteArrayView part : parts)
        text.append(part);
    return text;
}

} // namespace marlix
