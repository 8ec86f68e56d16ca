#include <algorithm>
#include <memory>

#include <QElapsedTimer>
#include <QTest>

#include "support/LobbydProcess.h"
#include "support/PostgresScratch.h"
#include "support/RedisScratch.h"
#include "support/WireClient.h"

using marlix::test::LobbydProcess;
using marlix::test::PostgresScratch;
using marlix::test::RedisScratch;
using marlix::test::WireClient;

namespace {

constexpr char OnTheBus[] = "on the bus as process";

// The entries of a JOINSUBJECT line, in any order.
QByteArrayList entriesOf(const QByteArray& joinSubject)
{
    QByteArrayList entries = joinSubject.split('|').mid(2);
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

// Several real servers on one Redis bus and one PostgreSQL database are one lobby: a client on either
// sees the players of both as the single server would show them.
class TestLobbydCluster : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void presenceCrossesProcesses();
    void killedProcessLeavesTheLists();
    void lostBusStopsLogins();

private:
    // Two servers on the bus and a new database, both on the bus already.
    bool startPair(RedisScratch& bus);

    PostgresScratch m_postgres;
    RedisScratch m_redis;
    std::unique_ptr<LobbydProcess> m_a;
    std::unique_ptr<LobbydProcess> m_b;
};

void TestLobbydCluster::initTestCase()
{
    if (PostgresScratch::programFolder().isEmpty())
        QSKIP("PostgreSQL is not installed here; scripts/deps.sh installs it");
    if (RedisScratch::program().isEmpty())
        QSKIP("redis-server is not installed here; scripts/deps.sh installs it");
    QVERIFY(m_postgres.start());
    QVERIFY(m_redis.start());
}

bool TestLobbydCluster::startPair(RedisScratch& bus)
{
    const QString database = m_postgres.createDatabase();
    if (database.isEmpty())
        return false;
    const QStringList arguments{"--db", m_postgres.url(database), "--bus", bus.url()};
    m_a = std::make_unique<LobbydProcess>(arguments);
    m_b = std::make_unique<LobbydProcess>(arguments);
    return m_a->start() && m_b->start() && m_a->waitForLog(OnTheBus) && m_b->waitForLog(OnTheBus);
}

void TestLobbydCluster::presenceCrossesProcesses()
{
    QVERIFY(startPair(m_redis));
    auto amy = std::make_unique<WireClient>();
    QVERIFY(amy->logIn(m_a->port(), "amy", "secret1", true));
    // B lists amy once her arrival has crossed the bus; ben's first list then holds her.
    QTRY_VERIFY(m_b->command({"who"}).contains("amy\tLobby Chat\t\tprocess "));
    WireClient ben;
    QVERIFY(ben.logIn(m_b->port(), "ben", "secret1", true));
    QCOMPARE(entriesOf(ben.waitForLine("JOINSUBJECT|Lobby Chat|")),
             (QByteArrayList{"amy+1+Lobby Chat+", "ben+1+Lobby Chat+"}));
    QCOMPARE(amy->waitForLine("ADDGUEST|"), QByteArray("ADDGUEST|ben+1+Lobby Chat+"));

    // A room's list holds its members from every process.
    ben.send("JOINSUBJECT|Plonk");
    QCOMPARE(amy->waitForLine("ADDGUEST|"), QByteArray("ADDGUEST|ben+1+Plonk+"));
    amy->send("JOINSUBJECT|Plonk");
    QCOMPARE(entriesOf(amy->waitForLine("JOINSUBJECT|Plonk|")), (QByteArrayList{"amy+1+Plonk+", "ben+1+Plonk+"}));
    QCOMPARE(ben.waitForLine("ADDGUEST|"), QByteArray("ADDGUEST|amy+1+Plonk+"));

    // Leaving a room: the room hears of it before the new entry, as from a player of its own process.
    ben.clearReceived();
    amy->send("JOINSUBJECT|Wordlark");
    QVERIFY(ben.waitForLine("ADDGUEST|").size());
    QCOMPARE(ben.received(), (QByteArrayList{"REMOVEGUEST|amy", "ADDGUEST|amy+1+Wordlark+"}));

    // A hosted game shows in the host's entry and leaves the room's trees when it ends.
    ben.send("JOINSUBJECT|Wordlark");
    QCOMPARE(amy->waitForLine("ADDGUEST|"), QByteArray("ADDGUEST|ben+1+Wordlark+"));
    amy->send("ADDGAME|amy - Wordlark");
    QCOMPARE(ben.waitForLine("ADDGUEST|"), QByteArray("ADDGUEST|amy+1+Wordlark+amy - Wordlark"));
    amy->send("DELETEGAME|amy");
    QCOMPARE(ben.waitForLine("DELETEGAME|"), QByteArray("DELETEGAME|amy - Wordlark"));
    QCOMPARE(ben.waitForLine("ADDGUEST|"), QByteArray("ADDGUEST|amy+1+Wordlark+"));

    ben.clearReceived();
    amy.reset();
    QVERIFY(ben.waitForLine("GREMOVEGUEST|").size());
    QCOMPARE(ben.received(), (QByteArrayList{"REMOVEGUEST|amy", "GREMOVEGUEST|amy"}));
}

void TestLobbydCluster::killedProcessLeavesTheLists()
{
    QVERIFY(startPair(m_redis));
    WireClient amy;
    QVERIFY(amy.logIn(m_a->port(), "amy", "secret1", true));
    QTRY_VERIFY(m_b->command({"who"}).contains("amy\t"));
    WireClient ben;
    QVERIFY(ben.logIn(m_b->port(), "ben", "secret1", true));

    QElapsedTimer clock;
    clock.start();
    m_a->kill();
    QCOMPARE(ben.waitForLine("GREMOVEGUEST|", 10'000), QByteArray("GREMOVEGUEST|amy"));
    qInfo("the players of a killed process left the other's lists after %lld ms", clock.elapsed());
}

void TestLobbydCluster::lostBusStopsLogins()
{
    RedisScratch bus;
    QVERIFY(bus.start());
    QVERIFY(startPair(bus));
    WireClient amy;
    QVERIFY(amy.logIn(m_a->port(), "amy", "secret1", true));
    QTRY_VERIFY(m_b->command({"who"}).contains("amy\t"));
    WireClient ben;
    QVERIFY(ben.logIn(m_b->port(), "ben", "secret1", true));

    // Cut off, a process can no longer keep the others' players current: it lists none of them,
    // and takes no logins, which would give a player a lobby without them.
    bus.stop();
    QVERIFY(m_a->waitForLog("lost the bus: no logins until it is back"));
    QCOMPARE(ben.waitForLine("GREMOVEGUEST|"), QByteArray("GREMOVEGUEST|amy"));
    WireClient refused;
    QVERIFY(!refused.logIn(m_a->port(), "amy", "secret1"));
    QVERIFY(refused.received().join('\n').contains("The server is cut off from the lobby."));

    // Back on the bus, each process tells the others its players again.
    QVERIFY(bus.start());
    QTRY_COMPARE(m_b->log().count(OnTheBus), 2);
    QCOMPARE(ben.waitForLine("ADDGUEST|"), QByteArray("ADDGUEST|amy+1+Lobby Chat+"));
    QTRY_COMPARE(m_a->log().count(OnTheBus), 2);
    WireClient cat;
    QVERIFY(cat.logIn(m_a->port(), "cat", "secret1", true));
}

QTEST_GUILESS_MAIN(TestLobbydCluster)

#include "tst_lobbyd_cluster.moc"
