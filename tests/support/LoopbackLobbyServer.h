#pragma once

#include <functional>
#include <vector>

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include "wire/EncryptIt.h"

namespace marlix::test {

// A real lobby server on 127.0.0.1 for tests: it scrambles both ways as the lobby does, records
// every line it receives, sends scripted lines, answers lines by prefix, can stop reading for a
// while (so the client's writes back up and get refused) and can close in the middle of a line.
// It serves one client at a time: the last one that connected.
class LoopbackLobbyServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 10000;

    explicit LoopbackLobbyServer(QObject* parent = nullptr, const QHostAddress& address = QHostAddress::LocalHost);

    quint16 port() const { return m_server.serverPort(); }
    QByteArray host() const { return m_server.serverAddress().toString().toLatin1(); }
    // Off: lines travel as plain text.
    void setScrambled(bool on) { m_scrambled = on; }

    bool hasClient() const { return m_client && m_client->state() == QAbstractSocket::ConnectedState; }
    int connectionCount() const { return m_connections; }
    bool waitForClient(int timeoutMs = DefaultTimeoutMs);
    bool waitForClientGone(int timeoutMs = DefaultTimeoutMs);

    // Every complete line received from the current and earlier clients, unscrambled, without LF.
    const QByteArrayList& received() const { return m_received; }
    bool waitForLines(int count, int timeoutMs = DefaultTimeoutMs);
    // Waits until a received line starts with prefix and returns it (empty on time-out).
    QByteArray waitForLine(QByteArrayView prefix, int timeoutMs = DefaultTimeoutMs);
    void clearReceived() { m_received.clear(); }

    // Sends one line: scrambled, with its LF.
    void send(QByteArrayView line);
    void send(const QByteArrayList& lines);
    // Sends bytes exactly as given, already framed and scrambled by the caller (see frame()).
    void sendRaw(QByteArrayView bytes);
    // The on-the-wire form of lines: each scrambled (when on) and followed by an LF.
    QByteArray frame(const QByteArrayList& lines) const;

    // Answers every received line that starts with prefix with the given lines.
    void respond(QByteArrayView prefix, const QByteArrayList& answer);
    void respond(QByteArrayView prefix, std::function<QByteArrayList(const QByteArray& line)> answer);

    void pauseReading() { m_paused = true; }
    void resumeReading();

    // Sends the first part of a line, with no LF, then closes the connection.
    void closeMidLine(QByteArrayView partialLine);
    void closeClient();
    // Drops the connection with a reset instead of an orderly close.
    void resetClient();

signals:
    void lineReceived(const QByteArray& line);

private:
    // Waits for done; on time-out warns with what was awaited and what arrived, so a failing test
    // shows more than a false.
    bool waitFor(const std::function<bool()>& done, int timeoutMs, const QByteArray& what) const;
    void acceptClient();
    void readClient();

    struct Responder
    {
        QByteArray prefix;
        std::function<QByteArrayList(const QByteArray&)> answer;
    };

    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_pending;
    QByteArrayList m_received;
    std::vector<Responder> m_responders;
    int m_connections = 0;
    bool m_scrambled = true;
    bool m_paused = false;
};

} // namespace marlix::test
