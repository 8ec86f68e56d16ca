#include "LoopbackLobbyServer.h"

#include <sys/socket.h>

#include <QDebug>
#include <QTest>

namespace marlix::test {

namespace {
// Small, so that a client's writes back up quickly while the server is not reading.
constexpr qint64 kReadChunk = 16 * 1024;
} // namespace

LoopbackLobbyServer::LoopbackLobbyServer(QObject* parent, const QHostAddress& address) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackLobbyServer::acceptClient);
    if (!m_server.listen(address, 0))
        qFatal("loopback lobby server cannot listen: %s", qPrintable(m_server.errorString()));
}

void LoopbackLobbyServer::acceptClient()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (m_client)
            m_client->deleteLater();
        m_client = socket;
        m_pending.clear();
        ++m_connections;
        socket->setReadBufferSize(kReadChunk);
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, static_cast<int>(kReadChunk));
        connect(socket, &QTcpSocket::readyRead, this, &LoopbackLobbyServer::readClient);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LoopbackLobbyServer::readClient()
{
    if (m_paused || !m_client)
        return;
    m_pending += m_client->readAll();
    qsizetype lf;
    while ((lf = m_pending.indexOf('\n')) >= 0) {
        QByteArray line = m_pending.left(lf);
        m_pending.remove(0, lf + 1);
        if (m_scrambled)
            EncryptIt(line);
        m_received.append(line);
        for (const Responder& r : m_responders) {
            if (line.startsWith(r.prefix))
                send(r.answer(line));
        }
        emit lineReceived(line);
    }
}

bool LoopbackLobbyServer::waitFor(const std::function<bool()>& done, int timeoutMs, const QByteArray& what) const
{
    if (QTest::qWaitFor(done, timeoutMs))
        return true;
    // The failing check only says false; say what was awaited and what the server did get.
    qWarning().noquote() << "loopback lobby server: no" << what << "within" << timeoutMs << "ms;" << m_connections
                         << "connection(s), client" << (hasClient() ? "connected" : "not connected") << ", lines"
                         << m_received;
    return false;
}

bool LoopbackLobbyServer::waitForClient(int timeoutMs)
{
    return waitFor([this] { return hasClient(); }, timeoutMs, "client");
}

bool LoopbackLobbyServer::waitForClientGone(int timeoutMs)
{
    return waitFor([this] { return !hasClient(); }, timeoutMs, "close by the client");
}

bool LoopbackLobbyServer::waitForLines(int count, int timeoutMs)
{
    return waitFor([this, count] { return m_received.size() >= count; }, timeoutMs,
                   QByteArray::number(count) + " lines");
}

QByteArray LoopbackLobbyServer::waitForLine(QByteArrayView prefix, int timeoutMs)
{
    QByteArray found;
    (void)waitFor(
        [&] {
            for (const QByteArray& line : m_received) {
                if (line.startsWith(prefix)) {
                    found = line;
                    return true;
                }
            }
            return false;
        },
        timeoutMs, "line starting with " + prefix.toByteArray());
    return found;
}

QByteArray LoopbackLobbyServer::frame(const QByteArrayList& lines) const
{
    QByteArray out;
    for (QByteArray line : lines) {
        if (m_scrambled)
            EncryptIt(line);
        out += line;
        out += '\n';
    }
    return out;
}

void LoopbackLobbyServer::send(QByteArrayView line)
{
    sendRaw(frame({line.toByteArray()}));
}

void LoopbackLobbyServer::send(const QByteArrayList& lines)
{
    if (!lines.isEmpty())
        sendRaw(frame(lines));
}

void LoopbackLobbyServer::sendRaw(QByteArrayView bytes)
{
    if (!m_client)
        qFatal("loopback lobby server: no client to send to");
    m_client->write(bytes.data(), bytes.size());
    m_client->flush();
}

void LoopbackLobbyServer::respond(QByteArrayView prefix, const QByteArrayList& answer)
{
    respond(prefix, [answer](const QByteArray&) { return answer; });
}

void LoopbackLobbyServer::respond(QByteArrayView prefix, std::function<QByteArrayList(const QByteArray&)> answer)
{
    m_responders.push_back({prefix.toByteArray(), std::move(answer)});
}

void LoopbackLobbyServer::resumeReading()
{
    m_paused = false;
    readClient();
}

void LoopbackLobbyServer::closeMidLine(QByteArrayView partialLine)
{
    QByteArray bytes = partialLine.toByteArray();
    if (m_scrambled)
        EncryptIt(bytes);
    sendRaw(bytes);
    closeClient();
}

void LoopbackLobbyServer::closeClient()
{
    if (m_client)
        m_client->disconnectFromHost();
}

void LoopbackLobbyServer::resetClient()
{
    if (!m_client)
        return;
    // A close that lingers for no time sends RST.
    const linger now{1, 0};
    ::setsockopt(static_cast<int>(m_client->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    m_client->abort();
}

} // namespace marlix::test
