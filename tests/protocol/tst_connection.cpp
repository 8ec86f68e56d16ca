/*
 * Drives TVexaConnection in two ways: by feeding scrambled bytes straight into its receive path,
 * and over a real loopback socket to a scripted LoopbackLobbyServer. Client wires the connection
 * with EncryptIt in both directions, a CountingSocket underneath and an EventRecorder on the
 * events. Most tests therefore end by comparing the recorder's log or the lines the server
 * received. The tests cover framing at any split, keyword dispatch, subject and login state,
 * handlers that change their own slot, outgoing prefixes, error texts and codes, nested event
 * loops, write back-pressure, and the limits that drop a runaway peer.
 */
#include <memory>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include "CountingSocket.h"
#include "EventRecorder.h"
#include "protocol/SocketThread.h"
#include "protocol/VexaConnection.h"
#include "support/LoopbackLobbyServer.h"
#include "support/ScriptedPrompter.h"
#include "wire/EncryptIt.h"
#include "wire/LineFramer.h"

using namespace marlix;
using namespace marlix::test;

namespace {

// A connection as the main window sets it up: scrambled both ways, every event recorded.
struct Client
{
    // Members initialise in declaration order, so prompter exists before vexa takes its address,
    // and vexa before the recorder fills its slots. socket keeps a raw pointer to the socket whose
    // ownership passes to vexa.
    Client() : socket(new CountingSocket), vexa(std::unique_ptr<ClientSocket>(socket), &prompter), events(vexa)
    {
        // Using the same function in both directions relies on EncryptIt undoing itself;
        // scrambled() relies on the same.
        vexa.OnEncryptString = [](TVexaConnection*, QByteArray& line) { EncryptIt(line); };
        vexa.OnDecryptString = [](TVexaConnection*, QByteArray& line) { EncryptIt(line); };
    }

    // Succeeds only when the connection reports itself active and the server has accepted the
    // client; qWaitFor keeps the event loop turning while it waits.
    bool connectTo(LoopbackLobbyServer& server)
    {
        vexa.SetHost(server.host());
        vexa.SetPort(server.port());
        vexa.SetActive(true);
        return QTest::qWaitFor([this] { return vexa.Active(); }) && server.waitForClient();
    }

    // Feeds plain lines through the receive path as the scrambled stream the server would send.
    void receive(const QByteArray& plain) { vexa.ReceiveBytes(scrambled(plain)); }

    static QByteArray scrambled(QByteArray plain)
    {
        // LFs frame the stream; everything between them is scrambled.
        QByteArrayList lines = plain.split('\n');
        // Each piece is scrambled on its own and the LFs go back untouched, so an empty line stays
        // empty and a trailing LF still ends the stream.
        for (QByteArray& line : lines)
            EncryptIt(line);
        return lines.join('\n');
    }

    ScriptedPrompter prompter;
    CountingSocket* socket;
    TVexaConnection vexa;
    EventRecorder events;
};

// Builds a caret-separated user record with the given name first and pw second; the login tests
// read the Password back as pw.
QByteArray record(const char* name)
{
    return QByteArray(name) + "^pw^^^^^^^^^^3^^0^^W^0^0^1^^^^";
}

// Feeds line to a connection whose slot holds a handler that clears or replaces that very slot while
// it runs, and tells whether the handler was still alive after it did (its captures not destroyed).
template <typename Slot>
bool handlerOutlivesItsSlotChange(Slot TVexaConnection::*slot, const QByteArray& line, bool replace)
{
    // The socket is never opened and no prompter is given: ReceiveBytes alone drives the dispatch.
    TVexaConnection vexa(std::make_unique<TcpClientSocket>(), nullptr);
    // owned ends up only in the handler's captures, so watch expires exactly when the handler
    // object is destroyed.
    auto owned = std::make_shared<int>(1);
    const std::weak_ptr<int> watch = owned;
    bool aliveAfterChange = false;
    vexa.*
        slot = [slot, replace, watch, owned = std::move(owned), &aliveAfterChange](TVexaConnection* sender, auto&&...) {
        // Everything the handler needs after the change is on its stack: its captures may be gone.
        const std::weak_ptr<int> watched = watch;
        // The reference capture is reached through a local pointer, so the final write does not go
        // through the closure destroyed by the assignment.
        bool* alive = &aliveAfterChange;
        // In both branches the assignment destroys the old closure while the call is still running
        // inside it.
        if (replace)
            sender->*slot = [](TVexaConnection*, auto&&...) {};
        else
            sender->*slot = nullptr;
        *alive = !watched.expired();
    };
    vexa.ReceiveBytes(line + '\n');
    // Both conditions must hold: the handler still saw its captures after the change, and they
    // were released once it returned, so no copy was left behind.
    return aliveAfterChange && watch.expired();
}

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT
private slots:
    void framingOverAnySplit();
    void dispatch_data();
    void dispatch();
    void protocolState();
    void malformedLineDoesNotStopTheRead();
    void subjects_data();
    void subjects();
    void handlerChangesItsOwnSlot();
    void isIPAddress_data();
    void isIPAddress();

    void loginAndPingOverTheWire();
    void outgoingPrefixes();
    void hostAndPortFixedWhileActive();
    void lostConnectionRaisedOnce_data();
    void lostConnectionRaisedOnce();
    void ownCloseIsSilent();
    void closeInTheMiddleOfALine();
    void refusedConnectionShowsItsText();
    void errorTexts_data();
    void errorTexts();
    void socketErrorCodes_data();
    void socketErrorCodes();
    void activationDuringAnAttempt();
    void nestedEventLoopInAHandler();
    void joinSubjectSuppression();
    void burstLeavesInOrderWhileWritesAreRefused();
    void frameEndInTextCannotBreakFraming();
    void endlessLineDropsTheConnection();
    void peerThatStopsReadingIsDropped();
};

void TestConnection::framingOverAnySplit()
{
    // The \r\n line still logs Shout(two) because SHOUT takes only its first field. NEWS|tail has
    // no LF and stays buffered.
    const QByteArray stream = Client::scrambled("NEWS|one\n\nSHOUT|two|x\r\nGAMES|three\nNEWS|tail");
    const QStringList expected{"News(one)", "Shout(two)", "Games(three)"};
    // Every cut, from an empty first part to an empty second part, must give the same log.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        Client client;
        client.vexa.ReceiveBytes(stream.first(cut));
        client.vexa.ReceiveBytes(stream.sliced(cut));
        QCOMPARE(client.events.log, expected);
    }
    Client byteByByte;
    QStringList lines;
    byteByByte.vexa.OnStringRead = [&lines](TVexaConnection*, QByteArrayView line) {
        lines << QString::fromLatin1(line);
    };
    // One byte per call: the most splits a stream can have.
    for (char c : stream)
        byteByByte.vexa.ReceiveBytes(QByteArrayView(&c, 1));
    QCOMPARE(byteByByte.events.log, expected);
    // The CR stays part of the last field; the empty line is read and ignored.
    QCOMPARE(lines, (QStringList{"NEWS|one", "", "SHOUT|two|x\r", "GAMES|three"}));
    // The lone LF completes the buffered tail line.
    byteByByte.receive("\n");
    QCOMPARE(byteByByte.events.log.last(), QStringLiteral("News(tail)"));
}

void TestConnection::dispatch_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("events");
    auto row = [](const char* name, const QByteArray& line, const QStringList& events) {
        QTest::newRow(name) << line << events;
    };
    // The rows show which keywords pass the whole rest of the line on, bars included, and which
    // take only the first field.
    row("login success", "LOGIN|SUCCESS|" + record("bob"), {"LoginSuccess(bob)"});
    row("login refused", "LOGIN|BAD|Wrong password|x", {"LoginFailed(Wrong password|x)"});
    row("login refused without message", "LOGIN|BAD", {"LoginFailed()"});
    row("new account", "NEWSUCCESS|made|it", {"NewSuccess(made|it)"});
    // DATASEND takes the whole rest as its text and gives an empty sender id.
    row("datasend", "DATASEND|amy|OPEN", {"DatasendReceived(amy|OPEN,)"});
    row("chat", "SEND|amy|CHAT|hello|clBlack", {"ChatReceived(hello|clBlack,amy)"});
    row("lobby chat", "SEND|amy|GHAT|hi|$00FF0000", {"GhatReceived(hi|$00FF0000,amy)"});
    row("private message keeps its bars", "SEND|amy|PMES|a|b|c", {"PmesReceived(a|b|c,amy)"});
    row("invite", "SEND|amy|INVITE|Plonk", {"InviteReceived(Plonk,amy)"});
    row("address to join", "SEND|amy|IPTJ|10.0.0.1", {"IPTJReceived(10.0.0.1,amy)"});
    row("refusal", "SEND|amy|IGNO|bob", {"IGNOReceived(bob,amy)"});
    row("join request", "SEND|amy|JOIN|+", {"JOINReceived(+,amy)"});
    row("data", "SEND|amy|DATA|x", {"DataReceived(x,amy)"});
    row("unknown send kind", "SEND|amy|WHAT|x", {});
    row("ping raises nothing", "PING|", {});
    row("subjects end at an empty field", "SUBJECTS|Word||Dice", {"AddSubject(Word)"});
    row("add subject", "ADDSUBJECT|Plonk", {"AddSubject(Plonk)"});
    row("remove subject", "REMOVESUBJECT|Plonk", {"RemoveSubject(Plonk)"});
    // Each field after the subject name becomes one AddUser.
    row("join subject with entries", "JOINSUBJECT|Plonk|bob+1+Plonk+|amy++Plonk+amy - Plonk",
        {"JoinSubject(Plonk)", "AddUser(bob+1+Plonk+)", "AddUser(amy++Plonk+amy - Plonk)"});
    row("join subject alone", "JOINSUBJECT|Plonk", {"JoinSubject(Plonk)"});
    row("add guest takes the whole rest", "ADDGUEST|bob+1+x+|more", {"AddUser(bob+1+x+|more)"});
    row("add game takes the first field", "ADDGAME|amy - Plonk|x", {"AddGame(amy - Plonk)"});
    row("delete game", "DELETEGAME|amy|x", {"Deletegame(amy)"});
    row("remove guest", "REMOVEGUEST|bob", {"RemoveUser(bob)"});
    row("global remove guest", "GREMOVEGUEST|bob", {"GRemoveUser(bob)"});
    row("begin subject", "BEGINSUBJECT", {"BeginSubject()"});
    // Fields split on backticks. In the next row a single non-numeric field drops the event
    // entirely.
    row("server stats", "SERVERSTATS|7`2`3`4`5`6`1.5`2.5|x", {"ServerStatus(7,2.5)"});
    row("malformed server stats", "SERVERSTATS|7`x`3`4`5`6`1.5`2.5", {});
    row("renamed", "RENAMED|a|b", {"RenamedUser(a|b)"});
    row("user info", "USERINFO|" + record("amy") + "|x", {"UserInfo(amy)"});
    row("malformed user info", "USERINFO|amy^^^^^^^^^^^many^^0^", {});
    row("shout takes the first field", "SHOUT|hey all|x", {"Shout(hey all)"});
    row("news", "NEWS|12|a/r/b", {"News(12|a/r/b)"});
    row("games", "GAMES|game:Word:Plonk:1.0:/p.exe", {"Games(game:Word:Plonk:1.0:/p.exe)"});
    row("server error", "ERROR|cannot join them", {"ServerError(cannot join them)"});
    row("all users", "ALLUSERS|x", {"allusers(x)"});
    row("finished", "FINISHED|bye", {"finished(bye)"});
    row("croom", "CROOM|x", {"croom(x)"});
    row("lcroom", "LCROOM|x", {"Lcroom(x)"});
    row("custom", "CUSTOM|T|a|b", {"CustomMessage(T,a|b)"});
    row("keyword case matters", "news|x", {});
    row("unknown keyword", "HELLO|x", {});
    row("CR stays in the last field", "NEWS|x\r", {"News(x\r)"});
}

void TestConnection::dispatch()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, events);
    Client client;
    // The LF is added here, so the rows are written without one.
    client.receive(line + '\n');
    QCOMPARE(client.events.log, events);
}

void TestConnection::protocolState()
{
    Client client;
    TVexaConnection& vexa = client.vexa;
    // REMOVESUBJECT deletes Dice from its place and ADDSUBJECT appends, which gives Word, Card,
    // Plonk. Plonk is still listed once after JOINSUBJECT, which sets CurrentSubject.
    client.receive("SUBJECTS|Word|Dice|Card\nADDSUBJECT|Plonk\nREMOVESUBJECT|Dice\nJOINSUBJECT|Plonk|bob+1+Plonk+\n");
    QCOMPARE(vexa.Subjects().names(), (QByteArrayList{"Word", "Card", "Plonk"}));
    QCOMPARE(vexa.CurrentSubject(), QByteArray("Plonk"));
    QVERIFY(!vexa.LoggedIn());

    client.receive("LOGIN|SUCCESS|" + record("bob") + '\n');
    QVERIFY(vexa.LoggedIn());
    QVERIFY(vexa.CurrentUser());
    QCOMPARE(vexa.CurrentUser()->Password, QByteArray("pw"));

    // A profile of somebody else is handed on; a newer record of the user replaces CurrentUser.
    client.receive("USERINFO|amy^other^^^^^^^^^^1^^0^\n");
    QCOMPARE(vexa.CurrentUser()->Password, QByteArray("pw"));
    // A record carrying the logged-in user's name replaces CurrentUser's data.
    client.receive("USERINFO|bob^newpw^^^^^^^^^^1^^0^\n");
    QCOMPARE(vexa.CurrentUser()->Password, QByteArray("newpw"));
}

void TestConnection::malformedLineDoesNotStopTheRead()
{
    Client client;
    client.receive("USERINFO|amy^^^^^^^^^^^bad^^0^\nNEWS|after\n");
    QCOMPARE(client.events.log, QStringList{"News(after)"});
}

void TestConnection::subjects_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArrayList>("names");
    // Trace: SUBJECTS gives A,B,A; ADDSUBJECT appends A, giving A,B,A,A; REMOVESUBJECT takes the
    // first A, leaving B,A,A.
    QTest::newRow("the first equal entry goes")
        << QByteArray("SUBJECTS|A|B|A\nADDSUBJECT|A\nREMOVESUBJECT|A\n") << QByteArrayList{"B", "A", "A"};
    // The three adds give A,B,A. The removes take the first A, then the next, and the third finds
    // none. The last add then appends A after B.
    QTest::newRow("every copy, one at a time")
        << QByteArray("ADDSUBJECT|A\nADDSUBJECT|B\nADDSUBJECT|A\nREMOVESUBJECT|A\nREMOVESUBJECT|A\nREMOVESUBJECT|A\n"
                      "ADDSUBJECT|A\n")
        << QByteArrayList{"B", "A"};
    // Matching is exact and case-sensitive: a does not remove A.
    QTest::newRow("a name not there changes nothing")
        << QByteArray("SUBJECTS|A|B\nREMOVESUBJECT|C\nREMOVESUBJECT|a\n") << QByteArrayList{"A", "B"};
    QTest::newRow("SUBJECTS starts afresh")
        << QByteArray("ADDSUBJECT|A\nSUBJECTS|B\nREMOVESUBJECT|A\nADDSUBJECT|A\n") << QByteArrayList{"B", "A"};
    // The empty name is added and later removed like any other, which leaves A.
    QTest::newRow("an empty name is a name")
        << QByteArray("ADDSUBJECT|\nADDSUBJECT|A\nREMOVESUBJECT|\n") << QByteArrayList{"A"};
}

void TestConnection::subjects()
{
    QFETCH(QByteArray, lines);
    QFETCH(QByteArrayList, names);
    Client client;
    client.receive(lines);
    QCOMPARE(client.vexa.Subjects().names(), names);
    // The size must agree with the names, so no entries are hidden beyond those listed.
    QCOMPARE(client.vexa.Subjects().size(), names.size());
}

void TestConnection::handlerChangesItsOwnSlot()
{
    // Each slot is tried with its handler both cleared and replaced. OnDecryptString is among them
    // because it runs on every received line before dispatch.
    for (const bool replace : {false, true}) {
        QVERIFY(handlerOutlivesItsSlotChange(&TVexaConnection::OnNews, "NEWS|x", replace));
        QVERIFY(handlerOutlivesItsSlotChange(&TVexaConnection::OnChatReceived, "SEND|amy|CHAT|x", replace));
        QVERIFY(
            handlerOutlivesItsSlotChange(&TVexaConnection::OnLoginSuccess, "LOGIN|SUCCESS|" + record("bob"), replace));
        QVERIFY(handlerOutlivesItsSlotChange(&TVexaConnection::OnServerStatus, "SERVERSTATS|1`2`3`4`5`6`1`2", replace));
        QVERIFY(handlerOutlivesItsSlotChange(&TVexaConnection::OnBeginSubject, "BEGINSUBJECT", replace));
        QVERIFY(handlerOutlivesItsSlotChange(&TVexaConnection::OnDecryptString, "NEWS|x", replace));
    }
}

void TestConnection::isIPAddress_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("address");
    QTest::newRow("dotted quad") << QByteArray("127.0.0.1") << true;
    QTest::newRow("no range check") << QByteArray("999.1.1.1") << true;
    QTest::newRow("three parts") << QByteArray("10.0.1") << false;
    QTest::newRow("five parts") << QByteArray("1.2.3.4.5") << false;
    QTest::newRow("host name") << QByteArray("lobby1.marlix.example") << false;
    QTest::newRow("empty part") << QByteArray("1..3.4") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestConnection::isIPAddress()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, address);
    QCOMPARE(TVexaConnection::IsIPAddress(text), address);
}

void TestConnection::loginAndPingOverTheWire()
{
    LoopbackLobbyServer server;
    // These two lines are the server's scripted answer to the login line.
    server.respond("LOGIN|", {"LOGIN|SUCCESS|" + record("bob"), "JOINSUBJECT|Lobby Chat|bob+1+Lobby Chat+"});
    Client client;
    // Installing this replaces the recorder's Connected handler, so Connected() never appears in
    // this test's log.
    client.vexa.OnConnected = [](TVexaConnection* vexa) { vexa->Login("bob", "pw"); };
    QVERIFY(client.connectTo(server));

    // PING is answered before any login is confirmed.
    server.send("PING|");
    QVERIFY(!server.waitForLine("PING|").isEmpty());
    QCOMPARE(server.received().first(), QByteArray("LOGIN|bob|0121|pw"));
    QTRY_VERIFY(client.vexa.LoggedIn());
    // Three entries: the login, the subject join and the one user listed in it.
    QTRY_COMPARE(client.events.log.size(), 3);
    QCOMPARE(client.events.log,
             (QStringList{"LoginSuccess(bob)", "JoinSubject(Lobby Chat)", "AddUser(bob+1+Lobby Chat+)"}));
}

void TestConnection::outgoingPrefixes()
{
    LoopbackLobbyServer server;
    Client client;
    QVERIFY(client.connectTo(server));
    TVexaConnection& vexa = client.vexa;
    // The fed login sets CurrentUser, which SendUserUpdate needs for its name and record.
    client.receive("LOGIN|SUCCESS|" + record("bob") + '\n');
    vexa.LoginNew("amy", "amy^^");
    vexa.RequestUserInfo("amy");
    vexa.SendUserUpdate();
    vexa.SendChat("hi|clBlack");
    vexa.SendGhat("hi|clRed");
    vexa.SendPmes("amy|hello");
    vexa.SendDatasend("amy|OPEN");
    vexa.SendIPTJ("amy|10.0.0.2");
    vexa.SendIGNO("amy|");
    vexa.SendJoin("amy|+");
    vexa.SendInvite("amy|Plonk");
    vexa.SendAddGame("bob - Plonk");
    vexa.SendAddAssisted("bob - Plonk");
    vexa.SendDeleteGame("bob");
    vexa.SendPrivate("bob");
    vexa.SendAdmin("bob|SILENCE|amy|5|");
    // Most Send calls put SEND| and a kind before the text, while INVITE, ADDGAME, DELETEGAME and
    // PRIVATE go out under their own keyword; the text goes out as given, bars included.
    const QByteArrayList expected{"LOGINNEW|amy|0121|amy^^",
                                  "USERINFO|amy|",
                                  "USERUPDATE|bob|" + client.vexa.CurrentUser()->Write() + "|",
                                  "SEND|CHAT|hi|clBlack",
                                  "SEND|GHAT|hi|clRed",
                                  "SEND|PMES|amy|hello",
                                  "SEND|DATASEND|amy|OPEN",
                                  "SEND|IPTJ|amy|10.0.0.2",
                                  "SEND|IGNO|amy|",
                                  "SEND|JOIN|amy|+",
                                  "INVITE|amy|Plonk",
                                  "ADDGAME|bob - Plonk",
                                  "ADDASSISTED|bob - Plonk",
                                  "DELETEGAME|bob",
                                  "PRIVATE|bob",
                                  "HADMIN|7QAR|bob|SILENCE|amy|5|"};
    QVERIFY(server.waitForLines(int(expected.size())));
    QCOMPARE(server.received(), expected);
}

void TestConnection::hostAndPortFixedWhileActive()
{
    LoopbackLobbyServer server;
    Client client;
    QVERIFY(client.connectTo(server));
    // Changes made while active are ignored, so Host and Port still report the server's values.
    client.vexa.SetHost("10.9.9.9");
    client.vexa.SetPort(1);
    QCOMPARE(client.vexa.Host(), server.host());
    QCOMPARE(client.vexa.Port(), int(server.port()));
    // A host name is looked up; a dotted quad is given as the address.
    QCOMPARE(client.socket->address(), QStringLiteral("127.0.0.1"));
    QVERIFY(client.socket->host().isEmpty());
}

void TestConnection::lostConnectionRaisedOnce_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("orderly close") << false;
    QTest::newRow("reset") << true;
}

void TestConnection::lostConnectionRaisedOnce()
{
    QFETCH(bool, reset);
    LoopbackLobbyServer server;
    Client client;
    QVERIFY(client.connectTo(server));
    if (reset)
        server.resetClient();
    else
        server.closeClient();
    // Both an orderly close and a reset by the peer must lead to exactly one Disconnected event
    // and one lost-connection message.
    QTRY_VERIFY(!client.vexa.Active());
    QVERIFY(server.waitForClientGone());
    // One more pass of the event loop gives any late second notice a chance to arrive before the
    // events are counted.
    QCoreApplication::processEvents();
    QCOMPARE(client.events.log.count(QStringLiteral("Disconnected()")), 1);
    QCOMPARE(client.prompter.messages, QStringList{"Connection to Server has been lost."});
}

void TestConnection::ownCloseIsSilent()
{
    LoopbackLobbyServer server;
    Client client;
    QVERIFY(client.connectTo(server));
    client.receive("LOGIN|SUCCESS|" + record("bob") + '\n');
    // Closing from this side logs the user out and raises no Disconnected event.
    client.vexa.SetActive(false);
    QVERIFY(!client.vexa.Active());
    QVERIFY(!client.vexa.LoggedIn());
    QVERIFY(server.waitForClientGone());
    // Sending while inactive queues nothing, so PendingLines stays zero.
    client.vexa.SendChat("nobody hears this");
    QCOMPARE(client.events.log.count(QStringLiteral("Disconnected()")), 0);
    QCOMPARE(client.vexa.PendingLines(), std::size_t(0));
    // The same component connects again.
    QVERIFY(client.connectTo(server));
    QCOMPARE(server.connectionCount(), 2);
}

void TestConnection::closeInTheMiddleOfALine()
{
    LoopbackLobbyServer server;
    Client client;
    QVERIFY(client.connectTo(server));
    server.send("NEWS|whole");
    // The line goes out without its LF and the connection closes, leaving a partial line in the
    // framer.
    server.closeMidLine("NEWS|half");
    QTRY_VERIFY(!client.vexa.Active());
    // The half line never becomes an event.
    QCOMPARE(client.events.log, (QStringList{"Connected()", "News(whole)", "Disconnected()"}));
    // The half line of the old connection must not stick to the first line of the next one.
    QVERIFY(client.connectTo(server));
    server.send("NEWS|fresh");
    QTRY_COMPARE(client.events.log.last(), QStringLiteral("News(fresh)"));
}

void TestConnection::refusedConnectionShowsItsText()
{
    // Port 0 picks a free port; closing the listener at once leaves a port that refuses
    // connections.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const int port = closed.serverPort();
    closed.close();
    Client client;
    client.vexa.SetHost("127.0.0.1");
    client.vexa.SetPort(port);
    client.vexa.SetActive(true);
    QTRY_COMPARE(client.prompter.messages, QStringList{"Unable to Connect, Please try again later!"});
    QVERIFY(!client.vexa.Active());
    // A failed attempt raises neither Connected nor Disconnected.
    QVERIFY(client.events.log.isEmpty());
}

void TestConnection::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("consumed");
    QTest::newRow("refused") << 10061 << "Unable to Connect, Please try again later!" << true;
    QTest::newRow("timed out") << 10060 << "Unable to Connect, Please try again later!" << true;
    QTest::newRow("reset") << 10054 << "Connection to Server has been lost." << true;
    QTest::newRow("aborted") << 10053 << "Connection to Server has been lost." << true;
    // A code without a text of its own is shown by number and left unclaimed.
    QTest::newRow("other") << 10065 << "Error Code 10065" << false;
}

void TestConnection::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(bool, consumed);
    Client client;
    client.vexa.SetHost("127.0.0.1");
    // The socket's error handler is then called directly with each code. consumed tells whether
    // the connection claimed the error, and every code leaves exactly one message.
    client.vexa.SetActive(true);
    QCOMPARE(client.socket->onError(code), consumed);
    QCOMPARE(client.prompter.messages, QStringList{text});
}

void TestConnection::socketErrorCodes_data()
{
    QTest::addColumn<QAbstractSocket::SocketError>("error");
    QTest::addColumn<bool>("wasConnected");
    QTest::addColumn<int>("code");
    using E = QAbstractSocket;
    QTest::newRow("peer closed or reset: lost") << E::RemoteHostClosedError << true << 10054;
    QTest::newRow("refused") << E::ConnectionRefusedError << false << 10061;
    QTest::newRow("attempt timed out") << E::SocketTimeoutError << false << 10060;
    // The same NetworkError maps to one code during an attempt and another once connected, so
    // wasConnected decides between them.
    QTest::newRow("attempt found no route") << E::NetworkError << false << 10060;
    QTest::newRow("connection broke") << E::NetworkError << true << 10053;
    QTest::newRow("host not found") << E::HostNotFoundError << false << 11001;
    // An error without a mapping comes back as its own enum value.
    QTest::newRow("anything else") << E::SocketAccessError << false << int(E::SocketAccessError);
}

void TestConnection::socketErrorCodes()
{
    QFETCH(QAbstractSocket::SocketError, error);
    QFETCH(bool, wasConnected);
    QFETCH(int, code);
    QCOMPARE(TcpClientSocket::errorCode(error, wasConnected), code);
}

void TestConnection::activationDuringAnAttempt()
{
    LoopbackLobbyServer server;
    Client client;
    client.vexa.SetHost(server.host());
    client.vexa.SetPort(server.port());
    client.vexa.SetActive(true);
    // Still connecting: true again starts the attempt afresh, false is the current value and does nothing.
    client.vexa.SetActive(true);
    client.vexa.SetActive(false);
    // Active stays false until the socket reports the connection.
    QVERIFY(!client.vexa.Active());
    QTRY_VERIFY(client.vexa.Active());
    QVERIFY(server.waitForClient());
    client.vexa.SendChat("hi|clBlack");
    QVERIFY(!server.waitForLine("SEND|CHAT|hi").isEmpty());
    // Two activations still lead to a single Connected.
    QCOMPARE(client.events.log, QStringList{"Connected()"});
}

void TestConnection::nestedEventLoopInAHandler()
{
    LoopbackLobbyServer server;
    Client client;
    QVERIFY(client.connectTo(server));
    QStringList order;
    client.vexa.OnNews = [&](TVexaConnection*, QByteArrayView text) {
        order << "News(" + QString::fromLatin1(text) + ")";
        if (text != "modal")
            return;
        // A handler that shows a modal box: the event loop runs inside it while more lines arrive.
        server.send("NEWS|during");
        // qWaitFor runs the event loop, so new lines are dispatched while this handler is still on
        // the stack.
        QVERIFY(QTest::qWaitFor([&] { return order.contains("News(during)"); }));
        order << "closed(" + QString::fromLatin1(text) + ")";
    };
    server.send(QByteArrayList{"NEWS|modal", "NEWS|queued"});
    // Four entries: modal, then queued and during dispatched from inside the nested loop, then
    // closed. The queued line comes before the one sent later, which matches arrival order.
    QTRY_COMPARE(order.size(), 4);
    server.send("NEWS|after");
    QTRY_COMPARE(order.size(), 5);
    // Each line once, in arrival order; the text of the outer event stays valid across the nested loop.
    QCOMPARE(order, (QStringList{"News(modal)", "News(queued)", "News(during)", "closed(modal)", "News(after)"}));
}

void TestConnection::joinSubjectSuppression()
{
    LoopbackLobbyServer server;
    Client client;
    QVERIFY(client.connectTo(server));
    TVexaConnection& vexa = client.vexa;
    vexa.JoinSubject("Plonk");
    QVERIFY(!server.waitForLine("JOINSUBJECT|Plonk").isEmpty());
    server.send("JOINSUBJECT|Plonk");
    QTRY_COMPARE(vexa.CurrentSubject(), QByteArray("Plonk"));
    vexa.JoinSubject("Plonk"); // already there: nothing goes out
    vexa.JoinSubject("Lobby Chat");
    vexa.JoinSubject("Lobby Chat"); // not confirmed yet: asked again
    // Lines keep their order, so once this last request has arrived, every line sent before it has
    // arrived too.
    vexa.RequestUserInfo("end");
    QVERIFY(!server.waitForLine("USERINFO|end|").isEmpty());
    QCOMPARE(server.received(), (QByteArrayList{"JOINSUBJECT|Plonk", "JOINSUBJECT|Lobby Chat", "JOINSUBJECT|Lobby Chat",
                                                "USERINFO|end|"}));
}

void TestConnection::burstLeavesInOrderWhileWritesAreRefused()
{
    LoopbackLobbyServer server;
    Client client;
    QVERIFY(client.connectTo(server));
    server.pauseReading();
    QByteArrayList sent;
    for (int i = 0; i < 100; ++i) {
        // Each line is over 64 KiB, longer than the previous one and led by its index, so a
        // dropped, duplicated or reordered line shows up in the comparison.
        QByteArray text = QByteArray::number(i) + ':' + QByteArray(64 * 1024 + i, char('a' + i % 26));
        client.vexa.SendChat(text);
        sent << "SEND|CHAT|" + text;
    }
    // The peer does not read: the socket fills up and refuses, and lines wait in the queue.
    QVERIFY(QTest::qWaitFor([&] { return client.socket->refused > 0; }));
    QVERIFY(client.vexa.PendingLines() > 0);
    server.resumeReading();
    // About 6.5 MB in all must drain, hence the 30-second allowance.
    QVERIFY(server.waitForLines(100, 30000));
    QCOMPARE(server.received().size(), sent.size());
    for (int i = 0; i < sent.size(); ++i)
        QVERIFY2(server.received().at(i) == sent.at(i), qPrintable(QStringLiteral("line %1 differs").arg(i)));
    // Some sends were taken only in part, so the queue had to carry on from the middle of a line.
    QVERIFY(client.socket->partial > 0);
}

void TestConnection::frameEndInTextCannotBreakFraming()
{
    LoopbackLobbyServer server;
    Client client;
    QVERIFY(client.connectTo(server));
    // 0x1A scrambles to the frame end and is dropped; an LF scrambles to 0x1A and travels inside the line.
    client.vexa.SendChat(QByteArray("a\x1A"
                                    "b\nc|clBlack"));
    client.vexa.SendChat("next|clBlack");
    QVERIFY(server.waitForLines(2));
    QCOMPARE(server.received(), (QByteArrayList{"SEND|CHAT|ab\nc|clBlack", "SEND|CHAT|next|clBlack"}));
}

void TestConnection::endlessLineDropsTheConnection()
{
    LoopbackLobbyServer server;
    Client client;
    QVERIFY(client.connectTo(server));
    const QByteArray chunk(1024 * 1024, 'x');
    // floor(MaxLineBytes / 1 MiB) + 1 chunks always exceed MaxLineBytes, and none of them holds an
    // LF.
    for (int i = 0; i <= LineFramer::MaxLineBytes / chunk.size(); ++i)
        server.sendRaw(chunk);
    QTRY_VERIFY_WITH_TIMEOUT(!client.vexa.Active(), 30000);
    QVERIFY(server.waitForClientGone());
    // The oversized data raises no event; only the disconnect is logged.
    QCOMPARE(client.events.log, (QStringList{"Connected()", "Disconnected()"}));
}

void TestConnection::peerThatStopsReadingIsDropped()
{
    LoopbackLobbyServer server;
    Client client;
    QVERIFY(client.connectTo(server));
    server.pauseReading();
    // Every PING is answered; a server that never reads the answers must not grow the queue for ever.
    const int pings = TSocketThread::MaxQueuedBytes / TSocketThread::LineCost;
    QByteArray burst;
    for (int i = 0; i < pings; ++i)
        burst += "PING|\n";
    // All the pings arrive in one call. PendingLines stays below their count, so queuing stopped
    // before every answer was held.
    client.receive(burst);
    QVERIFY(client.vexa.PendingLines() < std::size_t(pings));
    QTRY_VERIFY(!client.vexa.Active());
    QCOMPARE(client.events.log, (QStringList{"Connected()", "Disconnected()"}));
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
