#include "EncryptIt.h"

namespace marlix {

void EncryptIt(QByteArray& text, quint16 key)
{
    const char mask = static_cast<char>(key >> 8);
    char* p = text.data();
    char* const end = p + text.size();
    for (; p != end; ++p)
        *p = static_cast<char>(*p ^ mask);
}

QByteArray Encrypt(QByteArray text, quint16 key)
{
    EncryptIt(text, key);
    return text;
}

QByteArray Decrypt(QByteArray text, quint16 key)
{
    EncryptIt(text, key);
    return text;
}

} // namespace marlix
