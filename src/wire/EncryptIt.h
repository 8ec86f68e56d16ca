#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace marlix {

// The key of the lobby's line scrambler; the saved password uses the same one.
constexpr quint16 kLobbyKey = 4183;

// XORs every byte with the high-order byte of key. Its own inverse.
void EncryptIt(QByteArray& text, quint16 key = kLobbyKey);
QByteArray Encrypt(QByteArray text, quint16 key = kLobbyKey);
QByteArray Decrypt(QByteArray text, quint16 key = kLobbyKey);

} // namespace marlix
