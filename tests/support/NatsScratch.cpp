#include "NatsScratch.h"

#include <QTcpSocket>

#include "support/LocalCa.h"

namespace marlix::test {

namespace {

// Reads until the reply holds the text, or the server says it refuses what it got.
bool readUntil(QTcpSocket& socket, QByteArrayView text)
{
    QByteArray reply;
    while (!reply.contains(text)) {
        if (reply.contains("-ERR") || !socket.waitForReadyRead())
            return false;
        reply += socket.readAll();
    }
    return true;
}

} // namespace

NatsScratch::NatsScratch(const LocalCa* tls)
    : BusScratch("nats-server", tls ? "tls" : "nats", "Server is ready"), m_tls(tls)
{}

QStringList NatsScratch::arguments(const QString&) const
{
    QStringList given{"--addr", "127.0.0.1", "--port", QString::number(port()), "--user", User, "--pass", Password};
    if (m_tls)
        given << "--tls"
              << "--tlscert" << m_tls->certificate() << "--tlskey" << m_tls->key();
    return given;
}

bool NatsScratch::publishRaw(const QByteArray& channel, const QByteArray& message) const
{
    QTcpSocket nats;
    nats.connectToHost(QStringLiteral("127.0.0.1"), port());
    if (!nats.waitForConnected() || !readUntil(nats, "INFO "))
        return false;
    // The server answers the ping once it has handled what came before it on the connection.
    nats.write(QByteArray("CONNECT {\"user\":\"") + User + "\",\"pass\":\"" + Password + "\"}\r\nPUB " + channel + ' ' +
               QByteArray::number(message.size()) + "\r\n" + message + "\r\nPING\r\n");
    return readUntil(nats, "PONG\r\n");
}

} // namespace marlix::test
