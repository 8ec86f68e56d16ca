#include "WireClient.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDebug>
#include <QSslConfiguration>
#include <QTest>

#include "wire/EncryptIt.h"
#include "wire/VexaUser.h"

namespace marlix::test {

WireClient::WireClient()
{
    QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { read(); });
}

bool WireClient::connectTo(quint16 port, int timeoutMs)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return m_socket.waitForConnected(timeoutMs);
}

bool WireClient::connectEncrypted(quint16 port, const QString& caFile, int timeoutMs)
{
    return connectTo(port, timeoutMs) && encrypt(caFile, timeoutMs);
}

bool WireClient::encrypt(const QString& caFile, int timeoutMs)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(caFile));
    m_socket.setSslConfiguration(tls);
    m_socket.setPeerVerifyName(QStringLiteral("127.0.0.1"));
    m_socket.startClientEncryption();
    return m_socket.waitForEncrypted(timeoutMs);
}

bool WireClient::logIn(quint16 port, const QByteArray& name, const QByteArray& password, bool create)
{
    if (!isConnected() && !connectTo(port))
        return false;
    if (create) {
        TVexaUser record;
        record.UserName = name;
        record.Password = password;
        send("LOGINNEW|" + name + "|0121|" + record.Write());
    } else {
        send("LOGIN|" + name + "|0121|" + password);
    }
    return waitForLine("LOGIN|").startsWith("LOGIN|SUCCESS|");
}

void WireClient::send(QByteArrayView line)
{
    QByteArray bytes = line.toByteArray();
    EncryptIt(bytes);
    bytes += '\n';
    m_socket.write(bytes);
}

void WireClient::sendRaw(QByteArrayView bytes)
{
    m_socket.write(bytes.data(), bytes.size());
}

void WireClient::pauseReading()
{
    m_paused = true;
    m_socket.setReadBufferSize(1);
}

bool WireClient::connectNarrow(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int segment = 536;
    const int buffer = 32 * 1024;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    return m_socket.setSocketDescriptor(fd);
}

void WireClient::read()
{
    if (m_paused)
        return;
    m_framer.append(m_socket.readAll());
    QByteArray line;
    while (m_framer.takeLine(line)) {
        EncryptIt(line);
        m_received.append(line);
        m_taken.append(false);
    }
}

QByteArray WireClient::waitForLine(QByteArrayView prefix, int timeoutMs)
{
    QByteArray found;
    auto look = [&] {
        for (qsizetype i = 0; i < m_received.size(); ++i) {
            if (!m_taken[i] && m_received[i].startsWith(prefix)) {
                found = m_received[i];
                m_taken[i] = true;
                return true;
            }
        }
        return false;
    };
    if (!QTest::qWaitFor(look, timeoutMs))
        qWarning().noquote() << "no line starting with" << prefix.toByteArray() << "; received:" << m_received;
    return found;
}

bool WireClient::sync()
{
    const QByteArray probe = "PING|sync" + QByteArray::number(++m_probes);
    send(probe);
    return waitForLine(probe) == probe;
}

bool WireClient::has(QByteArrayView prefix) const
{
    for (qsizetype i = 0; i < m_received.size(); ++i) {
        if (!m_taken[i] && m_received[i].startsWith(prefix))
            return true;
    }
    return false;
}

bool WireClient::waitForDisconnect(int timeoutMs)
{
    return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

} // namespace marlix::test
