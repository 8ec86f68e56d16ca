#pragma once

#include <functional>

#include <QByteArray>
#include <QByteArrayList>
#include <QSslSocket>

#include "wire/LineFramer.h"

namespace marlix::test {

// A bare lobby client for server tests: it scrambles what it sends, unscrambles and keeps what it
// receives, and answers nothing by itself, so a test sees every line and can misbehave on purpose.
class WireClient
{
public:
    static constexpr int DefaultTimeoutMs = 10'000;

    WireClient();
    bool connectTo(quint16 port, int timeoutMs = DefaultTimeoutMs);
    // Connects with TLS to 127.0.0.1, trusting only the authority in caFile, and waits for the
    // handshake; false when it fails.
    bool connectEncrypted(quint16 port, const QString& caFile, int timeoutMs = DefaultTimeoutMs);
    // The same handshake on a connection made already (a narrow one, say).
    bool encrypt(const QString& caFile, int timeoutMs = DefaultTimeoutMs);
    // The certificate the server showed in the handshake.
    QSslCertificate serverCertificate() const { return m_socket.peerCertificate(); }
    // Connects, sends LOGIN (or LOGINNEW with a fresh record when create is set) and waits for the
    // login's answer; true when it was LOGIN|SUCCESS.
    bool logIn(quint16 port, const QByteArray& name, const QByteArray& password, bool create = false);

    void send(QByteArrayView line);
    // Bytes as they are, unscrambled and without an LF added.
    void sendRaw(QByteArrayView bytes);
    // Stops taking bytes from the socket, so the server's output backs up.
    void pauseReading();
    // Connects with small segments and a small kernel buffer for what arrives, so that what the
    // server sends, and this client has not read yet, waits in the server rather than on the way.
    bool connectNarrow(quint16 port);

    const QByteArrayList& received() const { return m_received; }
    void clearReceived()
    {
        m_received.clear();
        m_taken.clear();
    }
    // The first received line that starts with the prefix and was not handed out before; empty on
    // time-out.
    QByteArray waitForLine(QByteArrayView prefix, int timeoutMs = DefaultTimeoutMs);
    // Sends a probe and waits for the server's echo: every line the server queued for this client
    // before it has then arrived. After the sender of an action has synced, a sync of the receiver
    // makes "nothing arrived" a fact, not a guess.
    bool sync();
    // Whether a line with the prefix that was not handed out has arrived.
    bool has(QByteArrayView prefix) const;
    bool waitForDisconnect(int timeoutMs = DefaultTimeoutMs);
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    void read();

    QSslSocket m_socket;
    LineFramer m_framer;
    QByteArrayList m_received;
    // Which received lines waitForLine has handed out.
    QList<bool> m_taken;
    bool m_paused = false;
    int m_probes = 0;
};

} // namespace marlix::test
