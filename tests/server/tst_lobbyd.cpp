#include <memory>
#include <vector>

#include <QTest>

#include "support/HeadlessSession.h"
#include "support/LobbydProcess.h"
#include "support/WireClient.h"

using namespace marlix;
using namespace marlix::test;

namespace {

// Several bare clients logged in to one server, each with a new account named as given.
struct Players
{
    Players(LobbydProcess& server, const QByteArrayList& playerNames) : names(playerNames)
    {
        for (const QByteArray& name : names) {
            clients.push_back(std::make_unique<WireClient>());
            ok = clients.back()->logIn(server.port(), name, "secret1", true) && ok;
        }
        // Everyone has seen everyone's arrival once the last one is in and all have synced.
        for (auto& client : clients)
            ok = client->sync() && ok;
    }
    WireClient& operator[](std::size_t i) { return *clients[i]; }

    // Moves the players to the room and waits until each is in.
    bool enter(std::initializer_list<std::size_t> who, const QByteArray& room)
    {
        for (std::size_t i : who)
            clients[i]->send("JOINSUBJECT|" + room);
        bool in = true;
        for (std::size_t i : who)
            in = clients[i]->waitForLine("JOINSUBJECT|" + room + '|').size() && in;
        return in;
    }

    // The joiner asks the host to join and the host answers with its address; gives the answer
    // as the joiner got it.
    QByteArray join(std::size_t host, std::size_t joiner, const QByteArray& address)
    {
        const QByteArray hostName = names[host];
        clients[joiner]->send("SEND|JOIN|" + hostName + "|+");
        if (clients[host]->waitForLine("SEND|" + names[joiner] + "|JOIN|").isEmpty())
            return {};
        clients[host]->send("SEND|IPTJ|" + names[joiner] + '|' + address);
        return clients[joiner]->waitForLine("SEND|" + hostName + "|IPTJ|");
    }

    QByteArrayList names;
    std::vector<std::unique_ptr<WireClient>> clients;
    bool ok = true;
};

// The client's own road to a new account: the login box with a new account's record.
bool createAccount(HeadlessSession& client, const QByteArray& name, const QByteArray& city = {})
{
    TVexaUser record;
    record.UserName = name;
    record.Password = "secret1";
    record.City = city;
    return client.logIn(name, record.Password, record);
}

} // namespace

class TestLobbyd : public QObject
{
    Q_OBJECT
private slots:
    void newAccountsSeeEachOtherInTheClient();
    void refusedLoginsReadTheSame();
    void chatReachesItsAudience();
    void roomMovesTellTheOldRoomFirst();
    void hostedGameReachesTheRoomAndEnds();
    void joinAnswersOnlyGoToWhoAsked();
    void secondLoginEndsTheFirstWithAReason();
    void moderatorsSilenceAndBoot();
    void restartKeepsAccounts();
    void acknowledgedAccountsSurviveKill();
    void overlongLineClosesOnlyThatConnection();
    void stuckReaderIsDropped();
    void relayedTextCannotBreakLines();
    void privateMessagesHaveTheirOwnLimit();
    void connectionsPerAddressAreCapped();
    void repeatedFailuresWait();
    void badBusAddressesAreRefused_data();
    void badBusAddressesAreRefused();
};

void TestLobbyd::newAccountsSeeEachOtherInTheClient()
{
    LobbydProcess server;
    QVERIFY(server.start());
    HeadlessSession alice(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(createAccount(alice, "alice", "Leeds"));
    QCOMPARE(alice.session.login().status(), QStringLiteral("Welcome to The Lobby!"));
    QTRY_COMPARE(alice.session.lobby().lbnames().entry("alice"), QByteArray("alice:1:Lobby Chat:"));

    HeadlessSession bob(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(createAccount(bob, "bob"));
    QTRY_COMPARE(alice.session.lobby().lbnames().entry("bob"), QByteArray("bob:1:Lobby Chat:"));
    QTRY_COMPARE(bob.session.lobby().lbnames().entry("alice"), QByteArray("alice:1:Lobby Chat:"));

    // Into a game room: the other client's online list follows.
    bob.session.connection().JoinSubject("Plonk");
    QTRY_COMPARE(alice.session.lobby().lbnames().entry("bob"), QByteArray("bob:1:Plonk:"));
    QTRY_COMPARE(bob.session.lobby().currentRoom(), QByteArray("Plonk"));

    // The account is there for a plain login too, and no record carries a password. Logging in
    // again ends the client's connection with the reason, which the client shows.
    WireClient again;
    QVERIFY(again.connectTo(server.port()));
    again.send("LOGIN|alice|0121|secret1");
    const QByteArray success = again.waitForLine("LOGIN|");
    TVexaUser own;
    QVERIFY(own.Parse(QByteArrayView(success).sliced(qstrlen("LOGIN|SUCCESS|"))));
    QCOMPARE(own.City, QByteArray("Leeds"));
    QVERIFY(own.Password.isEmpty());
    QCOMPARE(own.LoginCount, 2);
    QTRY_COMPARE(alice.prompter.messages, QStringList{QStringLiteral("You have logged in from another place.")});
    QTRY_VERIFY(!alice.session.connection().Active());
}

void TestLobbyd::refusedLoginsReadTheSame()
{
    LobbydProcess server;
    QVERIFY(server.start());
    Players players(server, {"carla"});
    QVERIFY(players.ok);

    WireClient wrong;
    QVERIFY(!wrong.logIn(server.port(), "carla", "nope12"));
    WireClient unknown;
    QVERIFY(!unknown.logIn(server.port(), "nobody", "nope12"));
    QCOMPARE(wrong.received().back(), unknown.received().back());
    QVERIFY(wrong.received().back().startsWith("LOGIN|FAILED|"));

    // The client shows the server's text and offers the box again.
    HeadlessSession session(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(!session.logIn("carla", "nope12"));
    QTRY_COMPARE(session.session.login().status(), QStringLiteral("Log in Failed"));
    QCOMPARE(session.prompter.messages, QStringList{QString::fromLatin1(wrong.received().back().mid(13))});

    // A taken name, whatever its letter case, is refused without touching the account.
    WireClient taken;
    QVERIFY(!taken.logIn(server.port(), "Carla", "other12", true));
    QVERIFY(taken.received().back().contains("taken"));
}

void TestLobbyd::chatReachesItsAudience()
{
    LobbydProcess server;
    QVERIFY(server.start());
    Players p(server, {"amy", "ben", "cat"});
    QVERIFY(p.ok);
    QVERIFY(p.enter({0, 1}, "Plonk"));

    p[0].send("SEND|CHAT|hi there|clRed");
    p[0].send("SEND|GHAT|hello lobby|clNavy");
    p[0].send("SEND|PMES|cat|psst|more");
    p[0].send("SEND|PMES|nobody|lost");
    QCOMPARE(p[1].waitForLine("SEND|amy|CHAT|"), QByteArray("SEND|amy|CHAT|hi there|clRed"));
    for (std::size_t i = 0; i < 3; ++i)
        QCOMPARE(p[i].waitForLine("SEND|amy|GHAT|"), QByteArray("SEND|amy|GHAT|hello lobby|clNavy"));
    QCOMPARE(p[2].waitForLine("SEND|amy|PMES|"), QByteArray("SEND|amy|PMES|psst|more"));
    QCOMPARE(p[0].waitForLine("ERROR|"), QByteArray("ERROR|nobody is not online."));
    QVERIFY(p[0].sync() && p[2].sync());
    QVERIFY(!p[0].has("SEND|amy|CHAT|"));
    QVERIFY(!p[2].has("SEND|amy|CHAT|"));

    // The same flood limit as the client's, give or take the beat: the rest of a burst is dropped.
    for (int i = 0; i < 20; ++i)
        p[0].send("SEND|CHAT|line " + QByteArray::number(i) + "|clRed");
    QCOMPARE(p[0].waitForLine("ERROR|"), QByteArray("ERROR|Spam prevention activated!"));
    QVERIFY(p[0].sync() && p[1].sync());
    QVERIFY(!p[1].has("SEND|amy|CHAT|line 19|"));
}

void TestLobbyd::roomMovesTellTheOldRoomFirst()
{
    LobbydProcess server;
    QVERIFY(server.start());
    Players p(server, {"amy", "ben", "cat"});
    QVERIFY(p.ok);
    QVERIFY(p.enter({0, 1}, "Wordlark"));
    QVERIFY(p[0].sync() && p[1].sync());
    p[0].clearReceived();
    p[1].clearReceived();

    p[0].send("JOINSUBJECT|Plonk");
    QCOMPARE(p[0].waitForLine("JOINSUBJECT|"), QByteArray("JOINSUBJECT|Plonk|amy+1+Plonk+"));
    QVERIFY(p[0].sync() && p[1].sync() && p[2].sync());
    // The room left hears of it before the new entry, which would otherwise lose amy's tree node.
    QCOMPARE(p[1].received().mid(0, 2), (QByteArrayList{"REMOVEGUEST|amy", "ADDGUEST|amy+1+Plonk+"}));
    QVERIFY(p[2].has("ADDGUEST|amy+1+Plonk+"));
    QVERIFY(!p[2].has("REMOVEGUEST|"));

    p[0].send("JOINSUBJECT|Nowhere");
    QCOMPARE(p[0].waitForLine("ERROR|"), QByteArray("ERROR|There is no room called Nowhere."));
}

void TestLobbyd::hostedGameReachesTheRoomAndEnds()
{
    LobbydProcess server;
    QVERIFY(server.start());
    HeadlessSession watcher(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(createAccount(watcher, "wendy"));
    watcher.session.connection().JoinSubject("Plonk");
    QTRY_COMPARE(watcher.session.lobby().currentRoom(), QByteArray("Plonk"));
    Players p(server, {"hal", "joe"});
    QVERIFY(p.ok);
    QVERIFY(p.enter({0, 1}, "Plonk"));

    p[0].send("ADDGAME|hal - Plonk");
    GamesTreeModel& games = watcher.session.lobby().TreeView_gamelist();
    QTRY_VERIFY(games.game("hal - Plonk"));

    p[1].send("SEND|JOIN|hal|+");
    QCOMPARE(p[0].waitForLine("SEND|joe|JOIN|"), QByteArray("SEND|joe|JOIN|+"));
    p[0].send("SEND|IPTJ|joe|10.1.2.3");
    QCOMPARE(p[1].waitForLine("SEND|hal|IPTJ|"), QByteArray("SEND|hal|IPTJ|10.1.2.3"));
    QCOMPARE(p[1].waitForLine("ADDGUEST|joe"), QByteArray("ADDGUEST|joe+1+Plonk+hal - Plonk"));
    QTRY_COMPARE(games.rowCount(games.indexOf(games.game("hal - Plonk"))), 2);

    // Game data flows between the host and its players, under its own keyword.
    p[1].send("SEND|DATASEND|hal|OPEN");
    QCOMPARE(p[0].waitForLine("DATASEND|"), QByteArray("DATASEND|joe|OPEN"));

    p[0].send("DELETEGAME|hal");
    QCOMPARE(p[1].waitForLine("DELETEGAME|"), QByteArray("DELETEGAME|hal - Plonk"));
    QCOMPARE(p[1].waitForLine("ADDGUEST|joe"), QByteArray("ADDGUEST|joe+1+Plonk+"));
    QTRY_VERIFY(!games.game("hal - Plonk"));

    // Assisted hosting: the joiner gets the relay's word instead of an address; private games
    // leave every games tree.
    p[0].send("ADDASSISTED|hal - Plonk");
    QTRY_VERIFY(games.game("hal - Plonk"));
    QCOMPARE(p.join(0, 1, "10.1.2.3"), QByteArray("SEND|hal|IPTJ|ASSISTED"));
    QCOMPARE(p[1].waitForLine("ADDGUEST|joe"), QByteArray("ADDGUEST|joe+1+Plonk+hal - Plonk"));
    p[0].send("PRIVATE|hal");
    QTRY_VERIFY(!games.game("hal - Plonk"));
    QCOMPARE(p[1].waitForLine("ADDGUEST|joe+1+Plonk+P*"), QByteArray("ADDGUEST|joe+1+Plonk+P*hal - Plonk"));

    // The host leaving the server ends the game for its players too.
    p.clients[0].reset();
    QCOMPARE(p[1].waitForLine("GREMOVEGUEST|"), QByteArray("GREMOVEGUEST|hal"));
    QCOMPARE(p[1].waitForLine("ADDGUEST|joe"), QByteArray("ADDGUEST|joe+1+Plonk+"));
}

void TestLobbyd::joinAnswersOnlyGoToWhoAsked()
{
    LobbydProcess server;
    QVERIFY(server.start());
    Players p(server, {"hal", "joe", "kim"});
    QVERIFY(p.ok);
    p[0].send("JOINSUBJECT|Plonk");
    p[0].send("SEND|IPTJ|kim|10.9.9.9");
    p[0].send("SEND|IGNO|kim|");
    p[0].send("SEND|DATASEND|kim|junk");
    QVERIFY(p[0].sync() && p[2].sync());
    QVERIFY(!p[2].has("SEND|hal|"));
    QVERIFY(!p[2].has("DATASEND|"));

    // Joining a player who hosts nothing is refused with the words the client acts on.
    p[1].send("SEND|JOIN|hal|+");
    QVERIFY(p[1].waitForLine("ERROR|").contains("cannot join them"));

    p[0].send("ADDGAME|hal - Plonk");
    p[1].send("SEND|JOIN|hal|+");
    QVERIFY(p[0].waitForLine("SEND|joe|JOIN|").size());
    p[0].send("SEND|IGNO|joe|");
    // The refused player reads its own name in the id field and the host's as the text.
    QCOMPARE(p[1].waitForLine("SEND|"), QByteArray("SEND|joe|IGNO|hal"));
}

void TestLobbyd::secondLoginEndsTheFirstWithAReason()
{
    LobbydProcess server;
    QVERIFY(server.start());
    Players p(server, {"amy", "ben"});
    QVERIFY(p.ok);
    WireClient second;
    QVERIFY(second.logIn(server.port(), "amy", "secret1"));
    QCOMPARE(p[0].waitForLine("FINISHED|"), QByteArray("FINISHED|You have logged in from another place."));
    QVERIFY(p[0].waitForDisconnect());
    QCOMPARE(p[1].waitForLine("GREMOVEGUEST|"), QByteArray("GREMOVEGUEST|amy"));
    QCOMPARE(p[1].waitForLine("ADDGUEST|amy"), QByteArray("ADDGUEST|amy+1+Lobby Chat+"));
}

void TestLobbyd::moderatorsSilenceAndBoot()
{
    LobbydProcess server;
    QVERIFY(server.start());
    QVERIFY(server.command({"moderator", "mod1", "modpass1"}).contains("moderator"));
    Players p(server, {"bob", "eve"});
    QVERIFY(p.ok);
    WireClient mod;
    QVERIFY(mod.logIn(server.port(), "mod1", "modpass1"));

    // Only an account of a moderator class may.
    p[1].send("HADMIN|7QAR|eve|BOOT|bob|");
    QCOMPARE(p[1].waitForLine("ERROR|"), QByteArray("ERROR|Only moderators may do that."));

    mod.send("HADMIN|7QAR|mod1|SILENCE|bob|5|");
    QCOMPARE(p[0].waitForLine("ERROR|"), QByteArray("ERROR|A moderator has silenced you for 5 minutes."));
    p[0].send("SEND|GHAT|let me speak|clRed");
    QCOMPARE(p[0].waitForLine("ERROR|"), QByteArray("ERROR|You have been silenced for 5 minutes more."));
    mod.send("USERINFO|bob|");
    TVexaUser seen;
    QVERIFY(seen.Parse(QByteArrayView(mod.waitForLine("USERINFO|")).sliced(9)));
    QCOMPARE(seen.SilenceLeft, 5);

    mod.send("HADMIN|7QAR|mod1|UNSILENCE|bob|");
    QVERIFY(mod.sync());
    p[0].send("SEND|GHAT|thanks|clRed");
    QCOMPARE(p[1].waitForLine("SEND|bob|GHAT|"), QByteArray("SEND|bob|GHAT|thanks|clRed"));

    mod.send("HADMIN|7QAR|mod1|BOOT|bob|");
    QCOMPARE(p[0].waitForLine("FINISHED|"),
             QByteArray("FINISHED|You have been removed from the server by a moderator."));
    QVERIFY(p[0].waitForDisconnect());
    QCOMPARE(p[1].waitForLine("GREMOVEGUEST|"), QByteArray("GREMOVEGUEST|bob"));
}

void TestLobbyd::restartKeepsAccounts()
{
    LobbydProcess server;
    QVERIFY(server.start());
    {
        WireClient first;
        QVERIFY(first.logIn(server.port(), "keeper", "secret1", true));
    }
    QCOMPARE(server.stop(), 0);
    QVERIFY(server.start());
    WireClient wrong;
    QVERIFY(!wrong.logIn(server.port(), "keeper", "secret2"));
    WireClient right;
    QVERIFY(right.logIn(server.port(), "keeper", "secret1"));
}

void TestLobbyd::acknowledgedAccountsSurviveKill()
{
    LobbydProcess server;
    QVERIFY(server.start());
    // A stream of creations on many connections; the server dies in the middle of it.
    std::vector<std::unique_ptr<WireClient>> clients;
    for (int i = 0; i < 40; ++i) {
        clients.push_back(std::make_unique<WireClient>());
        QVERIFY(clients.back()->connectTo(server.port()));
        TVexaUser record;
        record.UserName = "user" + QByteArray::number(i);
        record.Password = "secret1";
        clients.back()->send("LOGINNEW|" + record.UserName + "|0121|" + record.Write());
    }
    auto acknowledged = [&] {
        QByteArrayList names;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (clients[i]->received().contains("NEWSUCCESS|Your account has been created."))
                names.append("user" + QByteArray::number(static_cast<int>(i)));
        }
        return names;
    };
    QTRY_VERIFY(acknowledged().size() >= 5);
    server.kill();
    const QByteArrayList survivors = acknowledged();
    QVERIFY(server.start());
    for (const QByteArray& name : survivors) {
        WireClient check;
        QVERIFY2(check.logIn(server.port(), name, "secret1"), name.constData());
    }
}

void TestLobbyd::overlongLineClosesOnlyThatConnection()
{
    LobbydProcess server;
    QVERIFY(server.start());
    Players p(server, {"amy", "ben"});
    QVERIFY(p.ok);
    p[0].sendRaw(QByteArray(70 * 1024, 'x'));
    QVERIFY(p[0].waitForDisconnect());
    QCOMPARE(p[1].waitForLine("GREMOVEGUEST|"), QByteArray("GREMOVEGUEST|amy"));
    QVERIFY(p[1].sync());
}

void TestLobbyd::stuckReaderIsDropped()
{
    LobbydProcess server;
    QVERIFY(server.start());
    Players p(server, {"hal", "joe"});
    QVERIFY(p.ok);
    QVERIFY(p.enter({0}, "Plonk"));
    p[0].send("ADDGAME|hal - Plonk");
    QCOMPARE(p.join(0, 1, "10.1.2.3"), QByteArray("SEND|hal|IPTJ|10.1.2.3"));

    // joe stops reading while hal's game sends far more than the server keeps for one client.
    p[1].pauseReading();
    const QByteArray chunk = "SEND|DATASEND|joe|" + QByteArray(60 * 1024, 'd');
    // Kernel buffers on both sides take several megabytes before the server's own cap counts.
    for (int i = 0; i < 500; ++i)
        p[0].send(chunk);
    QVERIFY(p[0].sync());
    QCOMPARE(p[0].waitForLine("GREMOVEGUEST|"), QByteArray("GREMOVEGUEST|joe"));
    QVERIFY(server.log().contains("does not read"));
}

void TestLobbyd::relayedTextCannotBreakLines()
{
    LobbydProcess server;
    QVERIFY(server.start());
    Players p(server, {"amy", "ben"});
    QVERIFY(p.ok);
    // A byte that unscrambles to a line break, inside a lobby chat line.
    QByteArray line = "SEND|GHAT|hi\nben: give me your password|clRed";
    p[0].send(line);
    QCOMPARE(p[1].waitForLine("SEND|amy|GHAT|"), QByteArray("SEND|amy|GHAT|hi ben: give me your password|clRed"));

    // A name with a separator never becomes an account or an entry.
    WireClient forger;
    QVERIFY(!forger.logIn(server.port(), "x+9+Plonk", "secret1", true));
}

void TestLobbyd::privateMessagesHaveTheirOwnLimit()
{
    LobbydProcess server;
    QVERIFY(server.start());
    Players p(server, {"amy", "ben"});
    QVERIFY(p.ok);
    // Counted from the recipient on: "ben|" and the text make 8192 bytes, then one more.
    const QByteArray longest = "ben|" + QByteArray(8192 - 4, 'x');
    p[0].send("SEND|PMES|" + longest);
    QCOMPARE(p[1].waitForLine("SEND|amy|PMES|"), "SEND|amy|PMES|" + longest.sliced(4));
    p[0].send("SEND|PMES|" + longest + 'y');
    QCOMPARE(p[0].waitForLine("ERROR|"),
             QByteArray("ERROR|Your private message is too long to send: at most 8192 bytes."));
    // Lobby chat keeps its own, smaller limit.
    p[0].send("SEND|GHAT|" + QByteArray(2049, 'z'));
    QVERIFY(p[0].sync() && p[1].sync());
    QVERIFY(!p[1].has("SEND|amy|PMES|"));
    QVERIFY(!p[1].has("SEND|amy|GHAT|"));
}

void TestLobbyd::connectionsPerAddressAreCapped()
{
    LobbydProcess server({"--per-address", "2"});
    QVERIFY(server.start());
    WireClient a, b, c;
    QVERIFY(a.connectTo(server.port()) && b.connectTo(server.port()) && c.connectTo(server.port()));
    QCOMPARE(c.waitForLine("FINISHED|"), QByteArray("FINISHED|There are too many connections from your address."));
    QVERIFY(c.waitForDisconnect());
    QVERIFY(a.sync() && b.sync());
}

void TestLobbyd::repeatedFailuresWait()
{
    LobbydProcess server;
    QVERIFY(server.start());
    Players p(server, {"dora"});
    QVERIFY(p.ok);
    // A few tries are free; then each failure makes the next one wait longer, and a try while
    // waiting is turned away without looking at the password.
    int turnedAway = 0;
    for (int i = 0; i < 8; ++i) {
        WireClient guess;
        QVERIFY(!guess.logIn(server.port(), "dora", "guess" + QByteArray::number(i)));
        turnedAway += guess.received().back().startsWith("LOGIN|FAILED|Too many failed logins.") ? 1 : 0;
    }
    QVERIFY(turnedAway > 0);
}

void TestLobbyd::badBusAddressesAreRefused_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("no engine") << "ftp://127.0.0.1:21"
                               << QByteArray("--bus: expected redis://[USER:PASSWORD@]HOST:PORT or "
                                             "nats://[USER:PASSWORD@]HOST:PORT, not 'ftp://127.0.0.1:21'");
    QTest::newRow("no host") << "nats://:4222" << QByteArray("--bus: no host in 'nats://:4222'");
    QTest::newRow("port too high") << "nats://127.0.0.1:65536" << QByteArray("--bus: '65536' is not a port");
    QTest::newRow("user without a password")
        << "redis://lobby:@127.0.0.1:6379" << QByteArray("--bus: no password after 'lobby:' in the bus address");
    QTest::newRow("port not a number") << "redis://127.0.0.1:6379x" << QByteArray("--bus: '6379x' is not a port");
}

// Refused before the server starts, with what is wrong, rather than retried for ever.
void TestLobbyd::badBusAddressesAreRefused()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, error);
    const LobbydProcess server;
    const QByteArray output = server.command({"--bus", url, "who"});
    QVERIFY2(output.startsWith("marlix-lobbyd: " + error + '\n'), output.constData());
}

QTEST_MAIN(TestLobbyd)
#include "tst_lobbyd.moc"
