/*
 * Runs a bus engine's server as a child process for a test, with make choosing the engine's
 * subclass, whose arguments() builds the command line for the temporary folder and port. The
 * server's merged output collects in one log, which start's wait and its warning both read. start
 * waits for the engine's ready text and retries on a new port when the address is taken.
 */
#include "BusScratch.h"

#include <utility>

#include <QDebug>
#include <QStandardPaths>
#include <QTest>

#include "support/FreePort.h"
#include "support/NatsScratch.h"
#include "support/RedisScratch.h"

namespace marlix::test {

namespace {

// Used both for how long start waits for the ready text and for how long stop waits for the killed
// server to end.
constexpr int StartTimeoutMs = 30'000;
constexpr int PortAttempts = 3;

} // namespace

std::unique_ptr<BusScratch> BusScratch::make(BusEngine engine)
{
    if (engine == BusEngine::Nats)
        return std::make_unique<NatsScratch>();
    return std::make_unique<RedisScratch>();
}

BusScratch::BusScratch(QString programName, QString scheme, QByteArray readyText)
    : m_programName(std::move(programName)), m_scheme(std::move(scheme)), m_readyText(std::move(readyText))
{
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&m_server, &QProcess::readyReadStandardOutput,
                     [this] { m_log += m_server.readAllStandardOutput(); });
}

BusScratch::~BusScratch()
{
    stop();
}

QString BusScratch::program() const
{
    // Servers go to the sbin folders, which a user's PATH may leave out.
    const QString found = QStandardPaths::findExecutable(m_programName);
    return found.isEmpty() ? QStandardPaths::findExecutable(m_programName, {"/usr/sbin", "/usr/local/sbin"}) : found;
}

bool BusScratch::start()
{
    const QString path = program();
    if (path.isEmpty() || !m_folder.isValid())
        return false;
    m_server.setWorkingDirectory(m_folder.path());
    // Another program may take the free port before the server binds it: then it tries the next one.
    for (int attempt = 0; attempt < PortAttempts; ++attempt) {
        m_log.clear();
        // Port 0 means a first start; a restart after stop keeps the earlier port so url() stays
        // the same, and only a retry after a taken address picks a new one.
        if (m_port == 0 || attempt > 0)
            m_port = freeLoopbackPort();
        m_server.start(path, arguments(m_folder.path()));
        const bool ready = QTest::qWaitFor(
            [this] { return m_log.contains(m_readyText) || m_server.state() == QProcess::NotRunning; }, StartTimeoutMs);
        if (ready && m_server.state() == QProcess::Running)
            return true;
        // Takes what is still unread, so the check below sees the server's last words, such as an
        // exit that reports the address in use.
        m_log += m_server.readAllStandardOutput();
        // Any other failure would repeat on a new port, so only a taken address is retried, at
        // most PortAttempts times.
        if (!m_log.toLower().contains("address already in use"))
            break;
    }
    qWarning().noquote() << m_programName << "did not start:" << m_log;
    return false;
}

void BusScratch::stop()
{
    // Nothing to kill before start or after the server has ended on its own.
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.kill();
    m_server.waitForFinished(StartTimeoutMs);
}

QString BusScratch::url(const QString& password) const
{
    return QStringLiteral("%1://%2:%3@127.0.0.1:%4").arg(m_scheme, User, password).arg(m_port);
}

} // namespace marlix::test
