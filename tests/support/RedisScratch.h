#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace marlix::test {

// A Redis server of the test's own on a free loopback port, working in a temporary folder and
// keeping nothing on disk, stopped at the end.
class RedisScratch
{
public:
    RedisScratch();
    ~RedisScratch();
    RedisScratch(const RedisScratch&) = delete;
    RedisScratch& operator=(const RedisScratch&) = delete;

    // The redis-server program, or empty when this machine has none (scripts/deps.sh installs it).
    static QString program();

    // Starts the server; false, with what went wrong as a warning, when it cannot. Starts it again
    // on the same port after stop().
    bool start();
    // SIGKILL, then waits for the server to end: the servers on the bus lose it without a word.
    void stop();

    QString url() const;
    quint16 port() const { return m_port; }

private:
    QTemporaryDir m_folder;
    QProcess m_server;
    QByteArray m_log;
    quint16 m_port = 0;
};

} // namespace marlix::test
