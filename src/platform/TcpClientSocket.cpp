#include "TcpClientSocket.h"

#include <QDebug>
#include <QHostAddress>

namespace marlix {

TcpClientSocket::TcpClientSocket(QObject* parent, qint64 sendBufferSize)
    : QObject(parent), m_socket(this), m_sendBufferSize(sendBufferSize)
{
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        m_wasConnected = true;
        if (onConnect)
            onConnect();
    });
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
    m_socket.abort();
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
    const QString target = m_address.isEmpty() ? m_host : m_address;
    // The lobby speaks IPv4; a name that also resolves to IPv6 must not be tried there first. Only
    // an IPv6 address given as such goes there.
    const bool ipv6 = QHostAddress(target).protocol() == QAbstractSocket::IPv6Protocol;
    m_socket.connectToHost(target, static_cast<quint16>(m_port), QIODevice::ReadWrite,
                           ipv6 ? QAbstractSocket::IPv6Protocol : QAbstractSocket::IPv4Protocol);
}

void TcpClientSocket::close()
{
    m_socket.abort();
}

bool TcpClientSocket::isConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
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
    // A close by the peer comes as this error followed by the disconnect notification.
    const int code = errorCode(error, m_wasConnected);
    const bool consumed = onError && onError(code);
    if (!consumed)
        qWarning().noquote() << "Socket error" << code << m_socket.errorString();
}

} // namespace marlix
