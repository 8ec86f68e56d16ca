#include "VexaUtils.h"

namespace marlix {

QByteArray GetToken(QByteArray& text, char delimiter)
{
    const qsizetype at = text.indexOf(delimiter);
    if (at < 0) {
        QByteArray token;
        token.swap(text);
        return token;
    }
    QByteArray token = text.left(at);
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

QByteArray joined(std::initializer_list<QByteArrayView> parts)
{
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
