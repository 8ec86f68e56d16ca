#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace marlix::test {

// A real marlix-lobbyd on a free loopback port with its own data folder, for tests end to end.
// Passwords are hashed cheaply unless a test asks for the real cost, and accounts are made without
// a budget unless a test gives one.
class LobbydProcess
{
public:
    explicit LobbydProcess(QStringList extraArguments = {});
    ~LobbydProcess();
    LobbydProcess(const LobbydProcess&) = delete;
    LobbydProcess& operator=(const LobbydProcess&) = delete;

    // Starts the server and waits until it listens, on a free port the first time and on the same
    // port again after a stop; false (with the server's output as a warning) when it does not.
    bool start();
    // SIGTERM, then waits for the clean exit; its exit code.
    int stop();
    // SIGKILL: no chance to tidy up.
    void kill();

    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    QString dataFolder() const { return m_data.path(); }
    // Runs `marlix-lobbyd --data FOLDER arguments...` (an operator command) and gives its output.
    QByteArray command(const QStringList& arguments) const;
    QByteArray log() const { return m_log; }
    // Waits until the server's log holds the text.
    bool waitForLog(QByteArrayView text, int timeoutMs = 10'000);

private:
    QTemporaryDir m_data;
    QStringList m_extra;
    QProcess m_process;
    QByteArray m_log;
    quint16 m_port = 0;
};

} // namespace marlix::test
