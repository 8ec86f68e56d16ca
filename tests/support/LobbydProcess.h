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

    // Where players connect: in the clear, and with TLS when the server was given --tls-listen.
    quint16 port() const { return m_port; }
    quint16 tlsPort() const { return m_tlsPort; }
    qint64 pid() const { return m_process.processId(); }
    QString dataFolder() const { return m_data.path(); }
    struct Finished
    {
        int exitCode = -1;
        QByteArray output;
        QByteArray errors;
    };
    // Runs `marlix-lobbyd --data FOLDER arguments...` (an operator command) to its end.
    Finished run(const QStringList& arguments) const;
    // The same, its output and errors together.
    QByteArray command(const QStringList& arguments) const;
    QByteArray log() const { return m_log; }
    // Waits until the server's log holds the text.
    bool waitForLog(QByteArrayView text, int timeoutMs = 10'000);
    // SIGHUP, as an operator's reload; true when the server's log answers it with the text.
    bool hangUp(QByteArrayView answer);

private:
    QTemporaryDir m_data;
    QStringList m_extra;
    QProcess m_process;
    QByteArray m_log;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
};

} // namespace marlix::test
