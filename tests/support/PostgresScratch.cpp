#include "PostgresScratch.h"

#include <csignal>
#include <memory>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <QDebug>
#include <QDir>
#include <QTest>

#include <libpq-fe.h>

#include "support/FreePort.h"

namespace marlix::test {

namespace {

constexpr char User[] = "marlix";
constexpr int StartTimeoutMs = 30'000;
constexpr int PortAttempts = 3;

const passwd* postgresUserIfRoot()
{
    return ::geteuid() == 0 ? ::getpwnam("postgres") : nullptr;
}

} // namespace

PostgresScratch::PostgresScratch()
{
    QObject::connect(&m_server, &QProcess::readyReadStandardError,
                     [this] { m_log += m_server.readAllStandardError(); });
}

PostgresScratch::~PostgresScratch()
{
    stop();
}

QString PostgresScratch::programFolder()
{
    // Debian keeps each major version's programs apart; the newest installed one serves.
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    const QStringList installed = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    for (const QString& version : installed) {
        const QString folder = versions.filePath(version + QStringLiteral("/bin"));
        if (QFile::exists(folder + QStringLiteral("/initdb")) && QFile::exists(folder + QStringLiteral("/postgres")))
            return folder;
    }
    return {};
}

void PostgresScratch::dropRootFor(QProcess& process) const
{
    const passwd* user = postgresUserIfRoot();
    if (!user)
        return;
    const uid_t uid = user->pw_uid;
    const gid_t gid = user->pw_gid;
    process.setChildProcessModifier([uid, gid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(126);
    });
}

bool PostgresScratch::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_folder.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    dropRootFor(process);
    process.start(program, arguments);
    if (process.waitForFinished(StartTimeoutMs) && process.exitStatus() == QProcess::NormalExit &&
        process.exitCode() == 0)
        return true;
    qWarning().noquote() << program << "failed:" << process.readAll();
    return false;
}

QString PostgresScratch::own(const QString& file, const QString& name) const
{
    const QString copy = m_folder.filePath(name);
    if (!QFile::copy(file, copy) || !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner))
        return {};
    if (const passwd* user = postgresUserIfRoot()) {
        if (::chown(QFile::encodeName(copy).constData(), user->pw_uid, user->pw_gid) != 0)
            return {};
    }
    return copy;
}

bool PostgresScratch::start(const QString& certificate, const QString& key)
{
    const QString programs = programFolder();
    if (programs.isEmpty() || !m_folder.isValid())
        return false;
    if (const passwd* user = postgresUserIfRoot()) {
        if (::chown(QFile::encodeName(m_folder.path()).constData(), user->pw_uid, user->pw_gid) != 0)
            return false;
    }
    const QString data = m_folder.filePath(QStringLiteral("data"));
    if (!run(programs + QStringLiteral("/initdb"),
             {"--pgdata", data, "--username", User, "--auth", "trust", "--encoding", "UTF8", "--no-sync"}))
        return false;
    QStringList settings{"-c", "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "synchronous_commit=off"};
    if (!certificate.isEmpty()) {
        const QString ownCertificate = own(certificate, QStringLiteral("server.pem"));
        const QString ownKey = own(key, QStringLiteral("server.key"));
        if (ownCertificate.isEmpty() || ownKey.isEmpty())
            return false;
        settings << "-c"
                 << "ssl=on"
                 << "-c"
                 << "ssl_cert_file=" + ownCertificate << "-c"
                 << "ssl_key_file=" + ownKey;
    }
    dropRootFor(m_server);
    m_server.setWorkingDirectory(m_folder.path());
    // Another program may take the free port before the server binds it: then it tries the next one.
    for (int attempt = 0; attempt < PortAttempts; ++attempt) {
        m_log.clear();
        m_port = freeLoopbackPort();
        // Durability is the database's business, not the test's: no syncing makes each test's setup quick.
        m_server.start(programs + QStringLiteral("/postgres"),
                       QStringList{"-D", data, "-k", m_folder.path(), "-p", QString::number(m_port)} + settings);
        const bool ready = QTest::qWaitFor(
            [this] {
                return m_log.contains("database system is ready to accept connections") ||
                       m_server.state() == QProcess::NotRunning;
            },
            StartTimeoutMs);
        if (ready && m_server.state() == QProcess::Running)
            return true;
        m_log += m_server.readAllStandardError();
        if (!m_log.contains("could not bind"))
            break;
    }
    qWarning().noquote() << "postgres did not start:" << m_log;
    return false;
}

void PostgresScratch::stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(m_server.processId()), SIGINT);
    m_server.waitForFinished(StartTimeoutMs);
}

QString PostgresScratch::createDatabase()
{
    const QString name = QStringLiteral("accounts%1").arg(++m_databases);
    if (query(QStringLiteral("postgres"), "CREATE DATABASE " + name.toUtf8()).isNull())
        return {};
    return name;
}

QString PostgresScratch::url(const QString& database, const QString& userInfo) const
{
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(userInfo).arg(m_port).arg(database);
}

QByteArray PostgresScratch::query(const QString& database, const QByteArray& sql) const
{
    const std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(url(database).toUtf8().constData()),
                                                                  &PQfinish);
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), sql.constData()), &PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_TUPLES_OK && PQntuples(result.get()) > 0)
        return QByteArray(PQgetvalue(result.get(), 0, 0));
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
        return QByteArray("");
    qWarning().noquote() << "query failed:" << PQerrorMessage(connection.get());
    return {};
}

} // namespace marlix::test
