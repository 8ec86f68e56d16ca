#pragma once

#include <functional>

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

namespace marlix {

// How the next connection is secured.
struct ClientTls
{
    bool on = false;
    // The name the server's certificate must carry, also told to the server (SNI): the host as the
    // user typed it, not the address it was resolved to.
    QString peerName;
    // Trusted beside the system's authorities.
    QList<QSslCertificate> authorities;
};

// A server certificate that did not verify, for the user to judge.
struct UnverifiedCertificate
{
    // Why it did not verify, one reason a line.
    QString reasons;
    // SHA-256 of the certificate, in hex pairs cut by ':'.
    QString fingerprint;
    // Made for another name than the one the user typed.
    bool wrongName = false;
};

// The client socket as the lobby connection sees it: a non-blocking TCP client whose four
// notifications arrive on the GUI thread, and a send that reports how many bytes it took.
class ClientSocket
{
public:
    virtual ~ClientSocket() = default;

    // Either an address (dotted IPv4) or a host name to look up; setting one clears the other.
    virtual void setAddress(const QString& address) = 0;
    virtual void setHost(const QString& host) = 0;
    virtual void setPort(int port) = 0;
    virtual QString address() const = 0;
    virtual QString host() const = 0;
    virtual int port() const = 0;

    // TLS for the next open(); a socket of a test may have none, and then every connection is plain.
    virtual void setTls(const ClientTls&) {}

    // Starts a connection attempt; a running attempt or connection is dropped first. Over TLS the
    // connect notification waits for the handshake and a certificate the user accepted.
    virtual void open() = 0;
    // Drops the connection at once; a connected socket then raises the disconnect notification.
    virtual void close() = 0;
    virtual bool isConnected() const = 0;

    virtual QByteArray readAll() = 0;
    // Bytes taken from the front of data, or -1 when nothing can be taken now.
    virtual qint64 sendBuf(const char* data, qint64 size) = 0;

    std::function<void()> onConnect;
    std::function<void()> onRead;
    std::function<void()> onDisconnect;
    // Returns whether the error was consumed; an error that is not is reported by the socket itself.
    std::function<bool(int code)> onError;
    // A certificate that did not verify: true lets the handshake go on. On false the attempt ends
    // with a disconnect and no error: the one who answered has told the user why.
    std::function<bool(const UnverifiedCertificate& certificate)> onUnverifiedCertificate;
};

// Socket error codes the connection knows by number.
namespace SocketErrorCode {
constexpr int ConnectionAborted = 10053;
constexpr int ConnectionReset = 10054;
constexpr int TimedOut = 10060;
constexpr int ConnectionRefused = 10061;
constexpr int HostNotFound = 11001;
} // namespace SocketErrorCode

} // namespace marlix
