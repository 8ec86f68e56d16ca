#pragma once

#include <memory>
#include <vector>

#include <QString>

#include "support/BusScratch.h"
#include "support/LobbydProcess.h"
#include "support/PostgresScratch.h"

namespace marlix::test {

// Real servers that are one lobby: a scratch PostgreSQL holds their accounts and a scratch bus
// engine is their bus. The engines start on first use and stop with this object.
class LobbydCluster
{
public:
    explicit LobbydCluster(BusEngine engine = BusEngine::Redis);

    // What this machine lacks to run a cluster on the engine (scripts/deps.sh installs it), or empty.
    static QString missing(BusEngine engine = BusEngine::Redis);

    // `count` servers on a new database and on the bus (this cluster's engine unless another is
    // given), each on the bus before this returns; empty when one of them does not come up.
    std::vector<std::unique_ptr<LobbydProcess>> start(int count, BusScratch* bus = nullptr);

    BusScratch& bus() { return *m_bus; }
    // The database the servers last started were given.
    QString database() const { return m_database; }

    // The line a server logs once it is on the bus, followed by its name there.
    static constexpr char OnTheBus[] = "on the bus as process ";

private:
    bool m_enginesUp = false;
    PostgresScratch m_postgres;
    std::unique_ptr<BusScratch> m_bus;
    QString m_database;
};

} // namespace marlix::test
