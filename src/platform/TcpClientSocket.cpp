#include "TcpClientSocket.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QHostAddress>
#include <QSslConfiguration>

namespace marlix {

TcpClientSocket::TcpClientSocket(QObject* parent, qint64 sendBufferSize)
    : QObject(parent), m_socket(this), m_sendBufferSize(sendBufferSize)
{
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Over TLS nothing of the lobby's may travel before the server's certificate is accepted.
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        if (!m_tls.on)
            connectionReady();
    });
    connect(&m_socket, &QSslSocket::encrypted, this, &TcpClientSocket::connectionReady);
    connect(&m_socket, &QSslSocket::sslErrors, this, &TcpClientSocket::judgeCertificate);
    // Qt does not emit readyRead again while a readyRead slot runs, so lines that arrive while a
    // handler shows a modal box would wait until more data came; channelReadyRead has no such guard.
    connect(&m_socket, &QTcpSocket::channelReadyRead, this, [this](int) {
        if (onRead)
            onRead();
    });
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
        if (onDisconnect)
            onDisconnect();
    });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &TcpClientSocket::handleError);
}

TcpClientSocket::~TcpClientSocket()
{
    // No notification may reach an owner that is being destroyed with us.
    onConnect = nullptr;
    onRead = nullptr;
    onDisconnect = nullptr;
    onError = nullptr;
    onUnverifiedCertificate = nullptr;
    m_socket.abort();
}

void TcpClientSocket::connectionReady()
{
    m_wasConnected = true;
    if (onConnect)
        onConnect();
}

void TcpClientSocket::judgeCertificate(const QList<QSslError>& errors)
{
    UnverifiedCertificate certificate;
    QStringList reasons;
    for (const QSslError& error : errors) {
        reasons.append(error.errorString());
        certificate.wrongName = certificate.wrongName || error.error() == QSslError::HostNameMismatch;
    }
    certificate.reasons = reasons.join(QLatin1Char('\n'));
    const QSslCertificate shown = m_socket.peerCertificate();
    if (!shown.isNull())
        certificate.fingerprint = QString::fromLatin1(shown.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
    if (!certificate.fingerprint.isEmpty() && onUnverifiedCertificate && onUnverifiedCertificate(certificate)) {
        m_socket.ignoreSslErrors(errors);
        return;
    }
    // Not ignored, the errors end the handshake as soon as this returns.
    m_refused = true;
}

void TcpClientSocket::setAddress(const QString& address)
{
    m_address = address;
    m_host.clear();
}

void TcpClientSocket::setHost(const QString& host)
{
    m_host = host;
    m_address.clear();
}

void TcpClientSocket::setPort(int port)
{
    m_port = port;
}

void TcpClientSocket::open()
{
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
    m_wasConnected = false;
    m_refused = false;
    const QString target = m_address.isEmpty() ? m_host : m_address;
    // The lobby speaks IPv4; a name that also resolves to IPv6 must not be tried there first. Only
    // an IPv6 address given as such goes there.
    const bool ipv6 = QHostAddress(target).protocol() == QAbstractSocket::IPv6Protocol;
    const auto protocol = ipv6 ? QAbstractSocket::IPv6Protocol : QAbstractSocket::IPv4Protocol;
    if (!m_tls.on) {
        m_socket.connectToHost(target, static_cast<quint16>(m_port), QIODevice::ReadWrite, protocol);
        return;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + m_tls.authorities);
    m_socket.setSslConfiguration(tls);
    m_socket.connectToHostEncrypted(target, static_cast<quint16>(m_port),
                                    m_tls.peerName.isEmpty() ? target : m_tls.peerName, QIODevice::ReadWrite, protocol);
}

void TcpClientSocket::close()
{
    m_socket.abort();
}

bool TcpClientSocket::isConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState && (!m_tls.on || m_socket.isEncrypted());
}

QByteArray TcpClientSocket::readAll()
{
    return m_socket.readAll();
}

qint64 TcpClientSocket::sendBuf(const char* data, qint64 size)
{
    if (!isConnected())
        return -1;
    const qint64 room = m_sendBufferSize - m_socket.bytesToWrite();
    if (room <= 0)
        return -1;
    return m_socket.write(data, qMin(size, room));
}

int TcpClientSocket::errorCode(QAbstractSocket::SocketError error, bool wasConnected)
{
    switch (error) {
    // Qt reports a reset and an orderly close by the server alike; for the user both are the same
    // news, the connection is gone.
    case QAbstractSocket::RemoteHostClosedError:
        return SocketErrorCode::ConnectionReset;
    case QAbstractSocket::ConnectionRefusedError:
        return SocketErrorCode::ConnectionRefused;
    case QAbstractSocket::SocketTimeoutError:
        return SocketErrorCode::TimedOut;
    case QAbstractSocket::NetworkError:
        // Qt reports a connect that timed out in the kernel, or found no route, as a network error:
        // that attempt failed, nothing was lost.
        return wasConnected ? SocketErrorCode::ConnectionAborted : SocketErrorCode::TimedOut;
    case QAbstractSocket::HostNotFoundError:
        return SocketErrorCode::HostNotFound;
    default:
        return static_cast<int>(error);
    }
}

void TcpClientSocket::handleError(QAbstractSocket::SocketError error)
{
    // A close by the peer comes as this error followed by the disconnect notification. A
    // certificate the user turned away ends the attempt: the answer to it said all there is.
    if (m_refused)
        return;
    const int code = errorCode(error, m_wasConnected);
    const bool consumed = onError && onError(code);
    if (!consumed)
        qWarning().noquote() << "Socket error" << code << m_socket.errorString();
}

} // namespace marlix
