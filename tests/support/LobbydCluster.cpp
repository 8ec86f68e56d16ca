/*
 * Starts a group of lobby servers that share one scratch database and one bus. The engines come up
 * once per cluster, and each later start call reuses them with a fresh database.
 */
#include "LobbydCluster.h"

namespace marlix::test {

LobbydCluster::LobbydCluster(BusEngine engine) : m_bus(BusScratch::make(engine)) {}

QString LobbydCluster::missing(BusEngine engine)
{
    // The first missing program is reported, PostgreSQL before the bus engine.
    if (PostgresScratch::programFolder().isEmpty())
        return QStringLiteral("PostgreSQL is not installed here; scripts/deps.sh installs it");
    if (const auto bus = BusScratch::make(engine); bus->program().isEmpty())
        return bus->programName() + QStringLiteral(" is not installed here; scripts/deps.sh installs it");
    return {};
}

std::vector<std::unique_ptr<LobbydProcess>> LobbydCluster::start(int count, BusScratch* bus)
{
    // After a failure the flag stays false, so the next start tries both engines again.
    if (!m_enginesUp)
        m_enginesUp = m_postgres.start() && m_bus->start();
    const QString database = m_enginesUp ? m_postgres.createDatabase() : QString();
    if (database.isEmpty())
        return {};
    m_database = m_postgres.url(database);
    const QStringList arguments{"--db", m_database, "--bus", (bus ? bus : m_bus.get())->url()};
    std::vector<std::unique_ptr<LobbydProcess>> servers;
    for (int i = 0; i < count; ++i) {
        servers.push_back(std::make_unique<LobbydProcess>(arguments));
        // Any server that fails to come up empties the whole result; the ones made so far go away
        // with the local vector.
        if (!servers.back()->start())
            return {};
    }
    // Each server is waited on only after all have been started, so they come up side by side.
    for (const auto& server : servers) {
        if (!server->waitForLog(OnTheBus))
            return {};
    }
    return servers;
}

} // namespace marlix::test
