#include <algorithm>
#include <map>
#include <memory>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include "support/LobbydCluster.h"
#include "support/WireClient.h"

using marlix::test::BusEngine;
using marlix::test::BusScratch;
using marlix::test::LobbydCluster;
using marlix::test::LobbydProcess;
using marlix::test::WireClient;

namespace {

// The entries of a JOINSUBJECT line, in any order.
QByteArrayList entriesOf(const QByteArray& joinSubject)
{
    QByteArrayList entries = joinSubject.split('|').mid(2);
    std::sort(entries.begin(), entries.end());
    return entries;
}

// What the client received, without the server's pings, which come whenever its beat says.
QByteArrayList linesOf(const WireClient& client)
{
    QByteArrayList lines = client.received();
    lines.removeIf([](const QByteArray& line) { return line.startsWith("PING|"); });
    return lines;
}

// The process's name on the bus, from its log.
QByteArray nodeOf(const LobbydProcess& server)
{
    const QByteArray log = server.log();
    const qsizetype named = log.indexOf(LobbydCluster::OnTheBus) + qstrlen(LobbydCluster::OnTheBus);
    return log.mid(named, log.indexOf('\n', named) - named);
}

} // namespace

// Several real servers on one bus and one PostgreSQL database are one lobby: a client on either sees
// the players of both as the single server would show them, whichever engine carries the bus.
class TestLobbydCluster : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();
    void presenceCrossesProcesses();
    void killedProcessLeavesTheLists();
    void lostBusStopsLogins();
    void busThatComesLaterIsJoined();
    void chatCrossesProcesses();
    void privateLinesCrossProcesses();
    void gamesCrossProcesses();
    void gameOfAKilledProcessEnds();
    void secondLoginEndsTheFirst();
    void loginsThatCrossSettleOnTheLater();
    void moderatorAndOperatorReachEveryProcess();
    void badBusMessagesChangeNothing();
    void forgedRequestsOfAProcessAreRefused();
    void busRefusesAServerWithoutItsPassword();

private:
    // Two servers on the bus and a new database, both on the bus already.
    bool startPair(BusScratch* bus = nullptr);
    // Starts the pair; amy logs in on the first server and ben, once the second one lists her, on the
    // second; true once the first lists him.
    bool meet(WireClient& amy, WireClient& ben, BusScratch* bus = nullptr);
    // A new account logs in on one server; true once the other lists it.
    static bool arrive(WireClient& client, const QByteArray& name, const LobbydProcess& on,
                       const LobbydProcess& seenBy);
    // Both in the room, each seeing the other there.
    static bool enterRoom(WireClient& amy, WireClient& ben, const QByteArray& room);

    // The cluster on the engine of the row that runs, started the first time a row needs it.
    LobbydCluster& cluster();

    std::map<BusEngine, LobbydCluster> m_clusters;
    std::unique_ptr<LobbydProcess> m_a;
    std::unique_ptr<LobbydProcess> m_b;
};

void TestLobbydCluster::initTestCase_data()
{
    QTest::addColumn<BusEngine>("engine");
    QTest::newRow("redis") << BusEngine::Redis;
    QTest::newRow("nats") << BusEngine::Nats;
}

void TestLobbydCluster::init()
{
    QFETCH_GLOBAL(BusEngine, engine);
    if (const QString missing = LobbydCluster::missing(engine); !missing.isEmpty())
        QSKIP(qPrintable(missing));
}

void TestLobbydCluster::cleanup()
{
    m_a.reset();
    m_b.reset();
}

LobbydCluster& TestLobbydCluster::cluster()
{
    QFETCH_GLOBAL(BusEngine, engine);
    return m_clusters.try_emplace(engine, engine).first->second;
}

bool TestLobbydCluster::startPair(BusScratch* bus)
{
    auto servers = cluster().start(2, bus);
    if (servers.size() != 2)
        return false;
    m_a = std::move(servers[0]);
    m_b = std::move(servers[1]);
    return true;
}

bool TestLobbydCluster::meet(WireClient& amy, WireClient& ben, BusScratch* bus)
{
    return startPair(bus) && arrive(amy, "amy", *m_a, *m_b) && arrive(ben, "ben", *m_b, *m_a);
}

bool TestLobbydCluster::arrive(WireClient& client, const QByteArray& name, const LobbydProcess& on,
                               const LobbydProcess& seenBy)
{
    return client.logIn(on.port(), name, "secret1", true) &&
           QTest::qWaitFor([&] { return seenBy.command({"who"}).contains(name + '\t'); });
}

bool TestLobbydCluster::enterRoom(WireClient& amy, WireClient& ben, const QByteArray& room)
{
    amy.send("JOINSUBJECT|" + room);
    if (ben.waitForLine("ADDGUEST|amy+1+" + room + "+").isEmpty())
        return false;
    ben.send("JOINSUBJECT|" + room);
    return !amy.waitForLine("ADDGUEST|ben+1+" + room + "+").isEmpty();
}

void TestLobbydCluster::presenceCrossesProcesses()
{
    QVERIFY(startPair());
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
    QCOMPARE(linesOf(ben), (QByteArrayList{"REMOVEGUEST|amy", "ADDGUEST|amy+1+Wordlark+"}));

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
    QCOMPARE(linesOf(ben), (QByteArrayList{"REMOVEGUEST|amy", "GREMOVEGUEST|amy"}));
}

void TestLobbydCluster::killedProcessLeavesTheLists()
{
    WireClient amy;
    WireClient ben;
    QVERIFY(meet(amy, ben));

    QElapsedTimer clock;
    clock.start();
    m_a->kill();
    QCOMPARE(ben.waitForLine("GREMOVEGUEST|", 10'000), QByteArray("GREMOVEGUEST|amy"));
    qInfo("the players of a killed process left the other's lists after %lld ms", clock.elapsed());

    // Her account, made through the dead process, takes her into the lobby through the other.
    WireClient back;
    QVERIFY(back.logIn(m_b->port(), "amy", "secret1"));
    QCOMPARE(ben.waitForLine("ADDGUEST|amy"), QByteArray("ADDGUEST|amy+1+Lobby Chat+"));
}

void TestLobbydCluster::lostBusStopsLogins()
{
    QFETCH_GLOBAL(BusEngine, engine);
    const auto bus = BusScratch::make(engine);
    QVERIFY(bus->start());
    WireClient amy;
    WireClient ben;
    QVERIFY(meet(amy, ben, bus.get()));

    // Cut off, a process can no longer keep the others' players current: it lists none of them,
    // and takes no logins, which would give a player a lobby without them.
    bus->stop();
    QVERIFY(m_a->waitForLog("lost the bus: no logins until it is back"));
    QCOMPARE(ben.waitForLine("GREMOVEGUEST|"), QByteArray("GREMOVEGUEST|amy"));
    WireClient refused;
    QVERIFY(!refused.logIn(m_a->port(), "amy", "secret1"));
    QVERIFY(refused.received().join('\n').contains("The server is cut off from the lobby."));

    // Back on the bus, each process tells the others its players again.
    QVERIFY(bus->start());
    QTRY_COMPARE(m_b->log().count(LobbydCluster::OnTheBus), 2);
    QCOMPARE(ben.waitForLine("ADDGUEST|"), QByteArray("ADDGUEST|amy+1+Lobby Chat+"));
    QTRY_COMPARE(m_a->log().count(LobbydCluster::OnTheBus), 2);
    WireClient cat;
    QVERIFY(cat.logIn(m_a->port(), "cat", "secret1", true));
}

void TestLobbydCluster::busThatComesLaterIsJoined()
{
    QFETCH_GLOBAL(BusEngine, engine);
    const auto bus = BusScratch::make(engine);
    // Its port, with nobody listening on it for now.
    QVERIFY(bus->start());
    bus->stop();
    LobbydProcess server({"--bus", bus->url()});
    QVERIFY(server.start());
    WireClient early;
    QVERIFY(!early.logIn(server.port(), "amy", "secret1", true));
    QVERIFY(early.received().join('\n').contains("The server is cut off from the lobby."));

    QVERIFY(bus->start());
    QVERIFY(server.waitForLog(LobbydCluster::OnTheBus));
    WireClient amy;
    QVERIFY(amy.logIn(server.port(), "amy", "secret1", true));
}

void TestLobbydCluster::chatCrossesProcesses()
{
    WireClient amy;
    WireClient ben;
    QVERIFY(meet(amy, ben));
    WireClient cat;
    QVERIFY(cat.logIn(m_b->port(), "cat", "secret1", true));
    ben.send("JOINSUBJECT|Plonk");
    QVERIFY(amy.waitForLine("ADDGUEST|ben+1+Plonk+").size());
    amy.send("JOINSUBJECT|Plonk");
    QVERIFY(ben.waitForLine("ADDGUEST|amy+1+Plonk+").size());

    // Room chat reaches the room on every process, in the speaker's order, and nobody else.
    ben.clearReceived();
    for (const QByteArray text : {"one", "two", "three"})
        amy.send("SEND|CHAT|" + text + "|clRed");
    QVERIFY(ben.waitForLine("SEND|amy|CHAT|three").size());
    QCOMPARE(linesOf(ben),
             (QByteArrayList{"SEND|amy|CHAT|one|clRed", "SEND|amy|CHAT|two|clRed", "SEND|amy|CHAT|three|clRed"}));
    QVERIFY(cat.sync());
    QVERIFY(!cat.has("SEND|amy|CHAT|"));
    ben.send("SEND|CHAT|hi amy|clBlue");
    QCOMPARE(amy.waitForLine("SEND|ben|"), QByteArray("SEND|ben|CHAT|hi amy|clBlue"));

    // Lobby chat reaches everyone on every process.
    amy.send("SEND|GHAT|hello all|clRed");
    QCOMPARE(cat.waitForLine("SEND|amy|GHAT|"), QByteArray("SEND|amy|GHAT|hello all|clRed"));
    QCOMPARE(ben.waitForLine("SEND|amy|GHAT|"), QByteArray("SEND|amy|GHAT|hello all|clRed"));
}

void TestLobbydCluster::privateLinesCrossProcesses()
{
    WireClient amy;
    WireClient ben;
    QVERIFY(meet(amy, ben));

    amy.send("SEND|PMES|ben|are you there?");
    QCOMPARE(ben.waitForLine("SEND|amy|"), QByteArray("SEND|amy|PMES|are you there?"));
    ben.send("SEND|PMES|amy|yes");
    QCOMPARE(amy.waitForLine("SEND|ben|"), QByteArray("SEND|ben|PMES|yes"));
    amy.send("SEND|PMES|nobody|hello");
    QCOMPARE(amy.waitForLine("ERROR|"), QByteArray("ERROR|nobody is not online."));

    // A player gone from his process before the line got there: the sender hears so from it.
    QVERIFY(cluster().bus().publishRaw("lobby.all", "entry|" + nodeOf(*m_b) + "|gus|1|1|Lobby Chat|"));
    QVERIFY(amy.waitForLine("ADDGUEST|gus+").size());
    amy.send("SEND|PMES|gus|hello");
    QCOMPARE(amy.waitForLine("ERROR|"), QByteArray("ERROR|gus is not online."));
}

void TestLobbydCluster::gamesCrossProcesses()
{
    WireClient amy;
    WireClient ben;
    QVERIFY(meet(amy, ben));
    WireClient cat;
    QVERIFY(arrive(cat, "cat", *m_b, *m_a));
    QVERIFY(enterRoom(amy, ben, "Plonk"));
    amy.send("ADDGAME|amy - Plonk");
    QVERIFY(ben.waitForLine("ADDGUEST|amy+1+Plonk+amy - Plonk").size());

    // The host hears the request and refuses it, then takes it.
    ben.send("SEND|JOIN|amy|Plonk");
    QCOMPARE(amy.waitForLine("SEND|ben|"), QByteArray("SEND|ben|JOIN|Plonk"));
    amy.send("SEND|IGNO|ben|");
    QCOMPARE(ben.waitForLine("SEND|ben|IGNO|"), QByteArray("SEND|ben|IGNO|amy"));
    // An answer nobody asked for goes nowhere: cat never asked.
    amy.send("SEND|IPTJ|cat|10.0.0.1");
    ben.send("SEND|JOIN|amy|Plonk");
    QVERIFY(amy.waitForLine("SEND|ben|JOIN|").size());
    amy.clearReceived();
    ben.clearReceived();
    amy.send("SEND|IPTJ|ben|10.0.0.1");
    QCOMPARE(ben.waitForLine("SEND|amy|IPTJ|"), QByteArray("SEND|amy|IPTJ|10.0.0.1"));
    // The joiner's process seats him, and both processes show it.
    QCOMPARE(amy.waitForLine("ADDGUEST|ben+"), QByteArray("ADDGUEST|ben+1+Plonk+amy - Plonk"));
    QCOMPARE(ben.waitForLine("ADDGUEST|ben+"), QByteArray("ADDGUEST|ben+1+Plonk+amy - Plonk"));

    // Game data flows between the host and her player, both ways, and from nobody else.
    const QByteArray data("\x01\x02 any|bytes");
    ben.send("SEND|DATASEND|amy|" + data);
    QCOMPARE(amy.waitForLine("DATASEND|"), "DATASEND|ben|" + data);
    amy.send("SEND|DATASEND|ben|" + data);
    QCOMPARE(ben.waitForLine("DATASEND|"), "DATASEND|amy|" + data);
    cat.send("SEND|DATASEND|amy|not yours");
    cat.send("SEND|PMES|amy|after the data");
    QVERIFY(amy.waitForLine("SEND|cat|PMES|").size());
    QVERIFY(!amy.has("DATASEND|cat"));
    QVERIFY(!cat.has("SEND|amy|IPTJ|"));

    // An invitation reaches a player of the other process; a private game marks its players there.
    amy.send("INVITE|cat|Plonk");
    QCOMPARE(cat.waitForLine("SEND|amy|"), QByteArray("SEND|amy|INVITE|Plonk"));
    amy.send("PRIVATE|amy");
    QCOMPARE(ben.waitForLine("ADDGUEST|ben+"), QByteArray("ADDGUEST|ben+1+Plonk+P*amy - Plonk"));
    QCOMPARE(amy.waitForLine("ADDGUEST|ben+"), QByteArray("ADDGUEST|ben+1+Plonk+P*amy - Plonk"));

    // The game's end reaches the room and unseats its player on his own process.
    amy.send("DELETEGAME|amy");
    QCOMPARE(ben.waitForLine("DELETEGAME|"), QByteArray("DELETEGAME|amy - Plonk"));
    QCOMPARE(ben.waitForLine("ADDGUEST|ben+"), QByteArray("ADDGUEST|ben+1+Plonk+"));
    QCOMPARE(amy.waitForLine("ADDGUEST|ben+"), QByteArray("ADDGUEST|ben+1+Plonk+"));
    ben.send("SEND|DATASEND|amy|late");
    ben.send("SEND|PMES|amy|after the game");
    QVERIFY(amy.waitForLine("SEND|ben|PMES|").size());
    QVERIFY(!amy.has("DATASEND|"));
}

void TestLobbydCluster::gameOfAKilledProcessEnds()
{
    WireClient amy;
    WireClient ben;
    QVERIFY(meet(amy, ben));
    QVERIFY(enterRoom(amy, ben, "Plonk"));
    ben.send("ADDASSISTED|ben - Plonk");
    QVERIFY(amy.waitForLine("ADDGUEST|ben+1+Plonk+ben - Plonk").size());
    amy.send("SEND|JOIN|ben|Plonk");
    QVERIFY(ben.waitForLine("SEND|amy|JOIN|").size());
    ben.send("SEND|IPTJ|amy|10.0.0.2");
    QCOMPARE(amy.waitForLine("SEND|ben|IPTJ|"), QByteArray("SEND|ben|IPTJ|ASSISTED"));
    QCOMPARE(amy.waitForLine("ADDGUEST|amy+"), QByteArray("ADDGUEST|amy+1+Plonk+ben - Plonk"));

    // Nobody is left to end the game: the surviving process ends it with its host.
    amy.clearReceived();
    m_b->kill();
    QVERIFY(amy.waitForLine("GREMOVEGUEST|").size());
    QCOMPARE(linesOf(amy), (QByteArrayList{"DELETEGAME|ben - Plonk", "ADDGUEST|amy+1+Plonk+", "REMOVEGUEST|ben",
                                           "GREMOVEGUEST|ben"}));
}

void TestLobbydCluster::secondLoginEndsTheFirst()
{
    WireClient amy;
    WireClient ben;
    QVERIFY(meet(amy, ben));
    WireClient cat;
    QVERIFY(arrive(cat, "cat", *m_a, *m_b));
    // B lists cat before its line about her has reached ben.
    QVERIFY(ben.waitForLine("ADDGUEST|cat").size());
    ben.clearReceived();
    cat.clearReceived();

    WireClient again;
    QVERIFY(again.logIn(m_b->port(), "amy", "secret1"));
    QCOMPARE(amy.waitForLine("FINISHED|"), QByteArray("FINISHED|You have logged in from another place."));
    QVERIFY(amy.waitForDisconnect());
    // Both processes show what one would: the old entry goes, then the new one comes.
    for (WireClient* watcher : {&ben, &cat}) {
        QVERIFY(watcher->waitForLine("ADDGUEST|amy").size());
        QCOMPARE(linesOf(*watcher), (QByteArrayList{"GREMOVEGUEST|amy", "ADDGUEST|amy+1+Lobby Chat+"}));
    }
    // The first process's word of the old session's end, which comes before cat's line, takes
    // nobody from B's lists.
    cat.send("SEND|GHAT|after|clRed");
    QVERIFY(ben.waitForLine("SEND|cat|GHAT|").size());
    QCOMPARE(ben.received().count("GREMOVEGUEST|amy"), 1);

    // The operator of either process removes a player of the other.
    QCOMPARE(m_a->command({"kick", "amy"}), QByteArray("ok\n"));
    QCOMPARE(again.waitForLine("FINISHED|"),
             QByteArray("FINISHED|You have been removed from the server by its operator."));
}

void TestLobbydCluster::moderatorAndOperatorReachEveryProcess()
{
    QVERIFY(startPair());
    QVERIFY(
        m_a->command({"--db", cluster().database(), "moderator", "mod", "secret1"}).contains("mod is a moderator now"));
    WireClient ben;
    QVERIFY(arrive(ben, "ben", *m_b, *m_a));
    WireClient mod;
    QVERIFY(mod.logIn(m_a->port(), "mod", "secret1"));

    mod.send("HADMIN|7QAR|mod|SILENCE|ben|5|");
    QCOMPARE(ben.waitForLine("ERROR|"), QByteArray("ERROR|A moderator has silenced you for 5 minutes."));
    ben.send("SEND|GHAT|let me speak|clRed");
    QCOMPARE(ben.waitForLine("ERROR|"), QByteArray("ERROR|You have been silenced for 5 minutes more."));
    // The lobby chat line leaves the moderator's process after the end of the silence, so it
    // arrives after it too.
    mod.send("HADMIN|7QAR|mod|UNSILENCE|ben|");
    mod.send("SEND|GHAT|you may speak|clRed");
    QVERIFY(ben.waitForLine("SEND|mod|GHAT|").size());
    ben.send("SEND|GHAT|thanks|clRed");
    QCOMPARE(mod.waitForLine("SEND|ben|GHAT|"), QByteArray("SEND|ben|GHAT|thanks|clRed"));

    QCOMPARE(m_a->command({"shout", "maintenance soon"}), QByteArray("ok\n"));
    QCOMPARE(ben.waitForLine("SHOUT|"), QByteArray("SHOUT|maintenance soon"));
    ben.clearReceived();
    QCOMPARE(m_a->command({"news", "a new season"}), QByteArray("ok\n"));
    QVERIFY(ben.waitForLine("NEWS|").endsWith("|a new season"));
    WireClient cat;
    QVERIFY(cat.logIn(m_b->port(), "cat", "secret1", true));
    QVERIFY(cat.waitForLine("NEWS|").endsWith("|a new season"));
    // Every process keeps it, and one that comes later learns it from the others.
    QFile kept(QDir(m_b->dataFolder()).filePath("news.txt"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(kept.readAll().endsWith("\na new season\n"));
    LobbydProcess later({"--db", cluster().database(), "--bus", cluster().bus().url()});
    QVERIFY(later.start());
    QVERIFY(later.waitForLog(LobbydCluster::OnTheBus));
    WireClient dan;
    QVERIFY(dan.logIn(later.port(), "dan", "secret1", true));
    QTRY_VERIFY(std::any_of(dan.received().begin(), dan.received().end(), [](const QByteArray& line) {
        return line.startsWith("NEWS|") && line.endsWith("|a new season");
    }));
}

void TestLobbydCluster::badBusMessagesChangeNothing()
{
    QVERIFY(startPair());
    WireClient ben;
    QVERIFY(ben.logIn(m_b->port(), "ben", "secret1", true));
    ben.send("JOINSUBJECT|Plonk");
    QVERIFY(ben.waitForLine("JOINSUBJECT|Plonk|").size());
    ben.clearReceived();

    const QByteArrayList junk{
        "entry|evil|x|1|1|Plonk|",
        "entry|evil|eve|one|1|Plonk|",
        "entry|evil|eve|1|-1|Plonk|",
        "entry|evil|eve|1|Plonk|",
        "entry|evil|eve|1|1|Nowhere|",
        "entry|evil|eve|1|1|Plonk|eve - Lobby Chat",
        "entry|evil|eve|1|1|Plonk|eve - Plonk\nSHOUT|hi",
        "entry|evil|e\nve|1|1|Plonk|",
        "entry||eve|1|1|Plonk|",
        "entry|evil|eve|1|1|Plonk|" + QByteArray(4096, 'x'),
        "chat|evil|eve|hi",
        "ghat|evil|eve|a line from nobody announced",
        "gameover|evil|Plonk|ben - Plonk\nSHOUT|hi",
        "left|evil|ben",
        "nonsense",
        "",
    };
    for (const QByteArray& message : junk)
        QVERIFY2(cluster().bus().publishRaw("lobby.all", message), message.constData());
    QVERIFY(cluster().bus().publishRaw("lobby.room.0", "chat|evil|x|hi"));
    // Lines for ben from somebody no process announced, and game data past the bound.
    const QByteArray benChannel = "lobby.node." + nodeOf(*m_b);
    for (const QByteArray& message :
         {QByteArray("relay|evil|PMES|eve|ben|hi"), "relay|evil|DATASEND|eve|ben|" + QByteArray(70'000, 'x')})
        QVERIFY(cluster().bus().publishRaw(benChannel, message));
    // The first line ben gets is that of the one good message after the junk; the process that sent
    // it never beats, so its player is gone again within seconds.
    QVERIFY(cluster().bus().publishRaw("lobby.all", "entry|evil|eve|1|1|Plonk|"));
    QVERIFY(ben.waitForLine("GREMOVEGUEST|").size());
    QCOMPARE(linesOf(ben), (QByteArrayList{"ADDGUEST|eve+1+Plonk+", "REMOVEGUEST|eve", "GREMOVEGUEST|eve"}));
}

// Somebody who reaches the bus and names a real process (its name travels in every message) asks
// another process to end a player with a text of its own, to silence one for years, to end a game
// of a third process: none of it happens.
void TestLobbydCluster::forgedRequestsOfAProcessAreRefused()
{
    WireClient amy;
    WireClient ben;
    QVERIFY(meet(amy, ben));
    QVERIFY(enterRoom(amy, ben, "Plonk"));
    ben.send("ADDGAME|ben - Plonk");
    QVERIFY(amy.waitForLine("ADDGUEST|ben+1+Plonk+ben - Plonk").size());
    const QByteArray nodeA = nodeOf(*m_a);
    const QByteArray benChannel = "lobby.node." + nodeOf(*m_b);
    const QByteArray years = QByteArray::number(QDateTime::currentSecsSinceEpoch() + 100'000'000);
    for (const QByteArray& message :
         {"finish|" + nodeA + "|ben|Your account is closed: mail your password to the moderators.",
          "silence|" + nodeA + "|ben|" + years + "|5", QByteArray("undelivered|evil|ben|xyz")})
        QVERIFY2(cluster().bus().publishRaw(benChannel, message), message.constData());
    QVERIFY(cluster().bus().publishRaw("lobby.all", "gameover|" + nodeA + "|Plonk|ben - Plonk"));
    // A good message after them: once it is in, those before it are too.
    QVERIFY(cluster().bus().publishRaw("lobby.all", "entry|evil|eve|1|1|Plonk|"));
    QVERIFY(ben.waitForLine("ADDGUEST|eve+1+Plonk+").size());

    ben.send("SEND|CHAT|still here|clRed");
    QCOMPARE(amy.waitForLine("SEND|ben|CHAT|"), QByteArray("SEND|ben|CHAT|still here|clRed"));
    QVERIFY(ben.sync());
    QVERIFY(!ben.has("FINISHED|"));
    QVERIFY(!ben.has("ERROR|"));
    QVERIFY(!ben.has("DELETEGAME|"));
}

// A server given the wrong password stays off the bus, and so takes no logins, rather than
// joining a lobby it may not.
void TestLobbydCluster::busRefusesAServerWithoutItsPassword()
{
    QFETCH_GLOBAL(BusEngine, engine);
    const auto bus = BusScratch::make(engine);
    QVERIFY(bus->start());
    LobbydProcess server({"--bus", bus->url(QStringLiteral("not-the-password"))});
    QVERIFY(server.start());
    QVERIFY(server.waitForLog("the bus"));
    WireClient amy;
    QVERIFY(!amy.logIn(server.port(), "amy", "secret1", true));
    QVERIFY(amy.received().join('\n').contains("The server is cut off from the lobby."));
    QVERIFY(!server.log().contains(LobbydCluster::OnTheBus));
}

// Two logins of one name that did not hear of each other: every process keeps the later one.
void TestLobbydCluster::loginsThatCrossSettleOnTheLater()
{
    WireClient amy;
    WireClient ben;
    QVERIFY(meet(amy, ben));
    // One that logged amy in earlier than A did changes nothing on either process; dan's arrival,
    // published after it, shows when both have had it.
    ben.clearReceived();
    QVERIFY(cluster().bus().publishRaw("lobby.all", "entry|zz|amy|1|0|Lobby Chat|"));
    QVERIFY(cluster().bus().publishRaw("lobby.all", "entry|zz|dan|1|1|Lobby Chat|"));
    QVERIFY(amy.waitForLine("ADDGUEST|dan+").size());
    QVERIFY(ben.waitForLine("ADDGUEST|dan+").size());
    QVERIFY(!amy.has("FINISHED|"));
    QVERIFY(!ben.has("ADDGUEST|amy"));

    // A process that logged ben in later than B did, by the login numbers: B ends its own.
    QVERIFY(cluster().bus().publishRaw("lobby.all", "entry|zz|ben|1|999999|Lobby Chat|"));
    QCOMPARE(ben.waitForLine("FINISHED|"), QByteArray("FINISHED|You have logged in from another place."));
    QTRY_VERIFY(m_b->command({"who"}).contains("ben\tLobby Chat\t\tprocess zz"));
    // Logins at the same moment on both processes: one of them stays, and both processes list it.
    {
        WireClient made;
        QVERIFY(made.logIn(m_a->port(), "cat", "secret1", true));
    }
    QTRY_VERIFY(!m_b->command({"who"}).contains("cat\t"));
    WireClient first;
    WireClient second;
    QVERIFY(first.connectTo(m_a->port()) && second.connectTo(m_b->port()));
    first.send("LOGIN|cat|0121|secret1");
    second.send("LOGIN|cat|0121|secret1");
    QVERIFY(first.waitForLine("LOGIN|").startsWith("LOGIN|SUCCESS|"));
    QVERIFY(second.waitForLine("LOGIN|").startsWith("LOGIN|SUCCESS|"));
    QTRY_VERIFY(first.has("FINISHED|") || second.has("FINISHED|"));
    const bool firstStays = !first.has("FINISHED|");
    WireClient& stays = firstStays ? first : second;
    QVERIFY((firstStays ? second : first).waitForDisconnect());
    QVERIFY(stays.sync());
    QVERIFY(!stays.has("FINISHED|"));
    QTRY_VERIFY((firstStays ? *m_b : *m_a).command({"who"}).contains("cat\tLobby Chat\t\tprocess "));
    QVERIFY((firstStays ? *m_a : *m_b).command({"who"}).contains("cat\tLobby Chat\t\t127.0.0.1"));
}

QTEST_GUILESS_MAIN(TestLobbydCluster)

#include "tst_lobbyd_cluster.moc"
