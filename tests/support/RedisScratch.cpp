#include "RedisScratch.h"

#include <QDebug>
#include <QStandardPaths>
#include <QTest>

#include "support/FreePort.h"

namespace marlix::test {

namespace {

constexpr int StartTimeoutMs = 30'000;
constexpr int PortAttempts = 3;

} // namespace

RedisScratch::RedisScratch()
{
    QObject::connect(&m_server, &QProcess::readyReadStandardOutput,
                     [this] { m_log += m_server.readAllStandardOutput(); });
}

RedisScratch::~RedisScratch()
{
    stop();
}

QString RedisScratch::program()
{
    return QStandardPaths::findExecutable(QStringLiteral("redis-server"));
}

bool RedisScratch::start()
{
    if (program().isEmpty() || !m_folder.isValid())
        return false;
    m_server.setWorkingDirectory(m_folder.path());
    // Another program may take the free port before the server binds it: then it tries the next one.
    for (int attempt = 0; attempt < PortAttempts; ++attempt) {
        m_log.clear();
        if (m_port == 0 || attempt > 0)
            m_port = freeLoopbackPort();
        m_server.start(program(), {"--port", QString::number(m_port), "--bind", "127.0.0.1", "--save", "",
                                   "--appendonly", "no", "--dir", m_folder.path()});
        const bool ready = QTest::qWaitFor(
            [this] {
                return m_log.contains("Ready to accept connections") || m_server.state() == QProcess::NotRunning;
            },
            StartTimeoutMs);
        if (ready && m_server.state() == QProcess::Running)
            return true;
        m_log += m_server.readAllStandardOutput();
        if (!m_log.contains("Address already in use"))
            break;
    }
    qWarning().noquote() << "redis-server did not start:" << m_log;
    return false;
}

void RedisScratch::stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.kill();
    m_server.waitForFinished(StartTimeoutMs);
}

QString RedisScratch::url() const
{
    return QStringLiteral("redis://127.0.0.1:%1").arg(m_port);
}

} // namespace marlix::test
