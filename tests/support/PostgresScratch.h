#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace marlix::test {

// A PostgreSQL server of the test's own: a new cluster in a temporary folder, listening on a free
// loopback port with its socket in that folder, stopped at the end. PostgreSQL refuses to run as
// root, so a test running as root runs it as the postgres user, which then owns the folder.
class PostgresScratch
{
public:
    PostgresScratch();
    ~PostgresScratch();
    PostgresScratch(const PostgresScratch&) = delete;
    PostgresScratch& operator=(const PostgresScratch&) = delete;

    // The folder of initdb and postgres, or empty when this machine has none (scripts/deps.sh installs them).
    static QString programFolder();

    // Makes the cluster and starts the server; false, with what went wrong as a warning, when it cannot.
    // With a certificate and its key (PEM) the server also takes TLS connections with them.
    bool start(const QString& certificate = {}, const QString& key = {});
    // SIGINT (a fast shutdown), then waits for the server to end.
    void stop();

    // A new empty database's name; empty on failure.
    QString createDatabase();
    // The URL of a database, with `userInfo` ("name" or "name:password") before the '@'. Any password
    // is let in: the cluster trusts every local connection.
    QString url(const QString& database, const QString& userInfo = QStringLiteral("marlix")) const;
    // Runs SQL text on the database and gives the first row's first value; a warning and a null
    // array when it fails.
    QByteArray query(const QString& database, const QByteArray& sql) const;

private:
    bool run(const QString& program, const QStringList& arguments);
    // Copies a file into the folder, the server's own and readable by it alone, as it wants a key.
    QString own(const QString& file, const QString& name) const;
    // Makes `process` start as the postgres user when this process is root.
    void dropRootFor(QProcess& process) const;

    QTemporaryDir m_folder;
    QProcess m_server;
    QByteArray m_log;
    quint16 m_port = 0;
    int m_databases = 0;
};

} // namespace marlix::test
