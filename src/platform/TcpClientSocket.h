#pragma once

#include "ClientSocket.h"

#include <QObject>
#include <QSslSocket>

namespace marlix {

// ClientSocket over QSslSocket, in the clear or with TLS. QTcpSocket would buffer any amount of outgoing data; this
// adapter behaves like a socket with a bounded send buffer instead, so a peer that stops reading makes sends refused
// (-1) or partial rather than growing memory without end.
class TcpClientSocket final : public QObject, public ClientSocket
{
    Q_OBJECT
public:
    static constexpr qint64 DefaultSendBufferSize = 64 * 1024;

    explicit TcpClientSocket(QObject* parent = nullptr, qint64 sendBufferSize = DefaultSendBufferSize);
    ~TcpClientSocket() override;

    void setAddress(const QString& address) override;
    void setHost(const QString& host) override;
    void setPort(int port) override;
    void setTls(const ClientTls& tls) override { m_tls = tls; }
    QString address() const override { return m_address; }
    QString host() const override { return m_host; }
    int port() const override { return m_port; }

    void open() override;
    void close() override;
    bool isConnected() const override;

    QByteArray readAll() override;
    qint64 sendBuf(const char* data, qint64 size) override;

    // The code a socket error is reported with; 0 for a close by the peer, which is a disconnect.
    // wasConnected tells a failed attempt from a connection that broke.
    static int errorCode(QAbstractSocket::SocketError error, bool wasConnected);

private:
    void handleError(QAbstractSocket::SocketError error);
    void connectionReady();
    void judgeCertificate(const QList<QSslError>& errors);

    QSslSocket m_socket;
    ClientTls m_tls;
    // The certificate of this attempt was turned away; the user knows already.
    bool m_refused = false;
    QString m_address;
    QString m_host;
    int m_port = 0;
    qint64 m_sendBufferSize;
    bool m_wasConnected = false;
};

} // namespace marlix
