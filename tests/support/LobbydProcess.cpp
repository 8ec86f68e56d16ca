/*
 * Runs the lobby server program as a child, adding the test's defaults to the given arguments and
 * gathering its standard error into the log that start, stop and waitForLog read. start waits for
 * the line naming the listening port and keeps that port for restarts. stop asks for a clean exit,
 * kill does not, and command runs the same program once on the same data folder.
 */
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
    // --standard-hashing belongs to the test only: it drops --cheap-hashing here and is never
    // passed on to the server.
    if (!m_extra.contains("--standard-hashing"))
        arguments << "--cheap-hashing";
    // Tests make many accounts from one address; those of the budget give their own.
    for (const QString& budget : {QStringLiteral("--new-accounts"), QStringLiteral("--new-accounts-per-address")}) {
        // A test that gives either budget keeps its own value, while the other budget still gets
        // 100000.
        if (!m_extra.contains(budget))
            arguments << budget << QStringLiteral("100000");
    }
    for (const QString& extra : m_extra) {
        if (extra != "--standard-hashing")
            arguments << extra;
    }
    m_process.start(QStringLiteral(MARLIX_LOBBYD), arguments);
    // The log was cleared above, so a line from an earlier run cannot supply the port.
    static const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
    QRegularExpressionMatch match;
    const bool up = QTest::qWaitFor(
        [&] {
            match = listening.match(QString::fromUtf8(m_log));
            return match.hasMatch() || m_process.state() == QProcess::NotRunning;
        },
        10'000);
    // A server that exits early ends the wait without a match, and so does a timeout.
    if (!up || !match.hasMatch()) {
        qWarning().noquote() << "marlix-lobbyd did not start:" << m_log;
        return false;
    }
    m_port = static_cast<quint16>(match.captured(1).toUInt());
    return true;
}

int LobbydProcess::stop()
{
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    m_process.waitForFinished(10'000);
    m_log += m_process.readAllStandardError();
    // A crash, or a server still running after the wait, gives -1 instead of an exit code.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void LobbydProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(10'000);
}

QByteArray LobbydProcess::command(const QStringList& arguments) const
{
    QProcess tool;
    tool.start(QStringLiteral(MARLIX_LOBBYD), QStringList{"--data", m_data.path()} + arguments);
    tool.waitForFinished(30'000);
    return tool.readAllStandardOutput() + tool.readAllStandardError();
}

bool LobbydProcess::waitForLog(QByteArrayView text, int timeoutMs)
{
    // The log keeps growing across calls, so text logged before this call also counts.
    if (QTest::qWaitFor([&] { return m_log.contains(text); }, timeoutMs))
        return true;
    qWarning().noquote() << "marlix-lobbyd never logged" << text.toByteArray() << "; its log:" << m_log;
    return false;
}

} // namespace marlix::test
