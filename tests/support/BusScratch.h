#pragma once

#include <memory>

#include <QByteArray>
#include <QMetaType>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace marlix::test {

enum class BusEngine
{
    Redis,
    Nats
};

// A bus engine's server of the test's own on a free loopback port, working in a temporary folder
// and keeping nothing on disk, stopped at the end. Like a real one, it lets in only those who give
// its user's name and password.
class BusScratch
{
public:
    static constexpr char User[] = "lobby";
    static constexpr char Password[] = "bus-secret-7";

    static std::unique_ptr<BusScratch> make(BusEngine engine);

    virtual ~BusScratch();
    BusScratch(const BusScratch&) = delete;
    BusScratch& operator=(const BusScratch&) = delete;

    // The engine's server program, or empty when this machine has none (scripts/deps.sh installs it).
    QString program() const;
    QString programName() const { return m_programName; }

    // Starts the server; false, with what went wrong as a warning, when it cannot. Starts it again
    // on the same port after stop().
    bool start();
    // SIGKILL, then waits for the server to end: the servers on the bus lose it without a word.
    void stop();

    // What --bus takes, with the credentials (or with another password).
    QString url(const QString& password = Password) const;
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_server.processId(); }

    // Publishes as a process that does not keep to the rules would: straight to the engine, in its
    // own protocol. True once the engine has taken the message.
    virtual bool publishRaw(const QByteArray& channel, const QByteArray& message) const = 0;

protected:
    BusScratch(QString programName, QString scheme, QByteArray readyText);

private:
    virtual QStringList arguments(const QString& folder) const = 0;

    QString m_programName;
    QString m_scheme;
    QByteArray m_readyText;
    QTemporaryDir m_folder;
    QProcess m_server;
    QByteArray m_log;
    quint16 m_port = 0;
};

} // namespace marlix::test

Q_DECLARE_METATYPE(marlix::test::BusEngine)
