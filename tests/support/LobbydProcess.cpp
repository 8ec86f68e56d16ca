#include "LobbydProcess.h"

#include <csignal>

#include <QDebug>
#include <QRegularExpression>
#include <QTest>

namespace marlix::test {

LobbydProcess::LobbydProcess(QStringList extraArguments) : m_extra(std::move(extraArguments))
{
    QObject::connect(&m_process, &QProcess::readyReadStandardError,
                     [this] { m_log += m_process.readAllStandardError(); });
}

LobbydProcess::~LobbydProcess()
{
    if (m_process.state() != QProcess::NotRunning)
        kill();
}

bool LobbydProcess::start()
{
    m_log.clear();
    // A restart takes the port of the first start, where clients look for the server again.
    QStringList arguments{"--listen", QStringLiteral("127.0.0.1:%1").arg(m_port), "--data", m_data.path()};
    if (!m_extra.contains("--standard-hashing"))
        arguments << "--cheap-hashing";
    // Tests make many accounts from one address; those of the budget give their own.
    for (const QString& budget : {QStringLiteral("--new-accounts"), QStringLiteral("--new-accounts-per-address")}) {
        if (!m_extra.contains(budget))
            arguments << budget << QStringLiteral("100000");
    }
    for (const QString& extra : m_extra) {
        if (extra != "--standard-hashing")
            arguments << extra;
    }
    m_process.start(QStringLiteral(MARLIX_LOBBYD), arguments);
    // The line that says where it listens ends with where its data is.
    const bool up = QTest::qWaitFor(
        [&] { return m_log.contains(", data in ") || m_process.state() == QProcess::NotRunning; }, 10'000);
    if (!up || m_process.state() == QProcess::NotRunning) {
        qWarning().noquote() << "marlix-lobbyd did not start:" << m_log;
        return false;
    }
    static const QRegularExpression plain("listening on 127\\.0\\.0\\.1:(\\d+)");
    static const QRegularExpression tls("TLS on 127\\.0\\.0\\.1:(\\d+)");
    const QString log = QString::fromUtf8(m_log);
    m_port = static_cast<quint16>(plain.match(log).captured(1).toUInt());
    m_tlsPort = static_cast<quint16>(tls.match(log).captured(1).toUInt());
    return true;
}

int LobbydProcess::stop()
{
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    m_process.waitForFinished(10'000);
    m_log += m_process.readAllStandardError();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void LobbydProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(10'000);
}

LobbydProcess::Finished LobbydProcess::run(const QStringList& arguments) const
{
    QProcess tool;
    tool.start(QStringLiteral(MARLIX_LOBBYD), QStringList{"--data", m_data.path()} + arguments);
    tool.waitForFinished(30'000);
    Finished finished;
    if (tool.exitStatus() == QProcess::NormalExit && tool.state() == QProcess::NotRunning)
        finished.exitCode = tool.exitCode();
    finished.output = tool.readAllStandardOutput();
    finished.errors = tool.readAllStandardError();
    return finished;
}

QByteArray LobbydProcess::command(const QStringList& arguments) const
{
    const Finished finished = run(arguments);
    return finished.output + finished.errors;
}

bool LobbydProcess::hangUp(QByteArrayView answer)
{
    const qsizetype before = m_log.size();
    ::kill(static_cast<pid_t>(m_process.processId()), SIGHUP);
    if (QTest::qWaitFor([&] { return m_log.indexOf("SIGHUP: ", before) >= 0; }, 10'000))
        return m_log.indexOf(answer, before) >= 0;
    qWarning().noquote() << "marlix-lobbyd did not answer SIGHUP; its log:" << m_log;
    return false;
}

bool LobbydProcess::waitForLog(QByteArrayView text, int timeoutMs)
{
    if (QTest::qWaitFor([&] { return m_log.contains(text); }, timeoutMs))
        return true;
    qWarning().noquote() << "marlix-lobbyd never logged" << text.toByteArray() << "; its log:" << m_log;
    return false;
}

} // namespace marlix::test
