#include "LobbydCluster.h"

namespace marlix::test {

QString LobbydCluster::missing()
{
    if (PostgresScratch::programFolder().isEmpty())
        return QStringLiteral("PostgreSQL is not installed here; scripts/deps.sh installs it");
    if (RedisScratch::program().isEmpty())
        return QStringLiteral("redis-server is not installed here; scripts/deps.sh installs it");
    return {};
}

std::vector<std::unique_ptr<LobbydProcess>> LobbydCluster::start(int count, RedisScratch* bus)
{
    if (!m_enginesUp)
        m_enginesUp = m_postgres.start() && m_redis.start();
    const QString database = m_enginesUp ? m_postgres.createDatabase() : QString();
    if (database.isEmpty())
        return {};
    m_database = m_postgres.url(database);
    const QStringList arguments{"--db", m_database, "--bus", (bus ? bus : &m_redis)->url()};
    std::vector<std::unique_ptr<LobbydProcess>> servers;
    for (int i = 0; i < count; ++i) {
        servers.push_back(std::make_unique<LobbydProcess>(arguments));
        if (!servers.back()->start())
            return {};
    }
    for (const auto& server : servers) {
        if (!server->waitForLog(OnTheBus))
            return {};
    }
    return servers;
}

} // namespace marlix::test
