#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/CommandLine.h"
#include "app/LobbySession.h"
#include "app/SiteAddress.h"
#include "platform/IniFile.h"
#include "support/LoopbackSession.h"

using namespace marlix;
using namespace marlix::test;

namespace {

LoginAnswer answer(const QString& userId, const QString& password,
                   const QString& hostAddress = QStringLiteral("127.0.0.1"))
{
    LoginAnswer given;
    given.userId = userId;
    given.password = password;
    given.hostAddress = hostAddress;
    return given;
}

using Session = LoopbackSession;

} // namespace

class TestSession : public QObject
{
    Q_OBJECT
private slots:
    void loginStartsTheLobby();
    void favouritesAnswerTheRoomMenu();
    void silentServerEndsTheAttempt();
    void charactersOutsideTheWireCharacterSet_data();
    void charactersOutsideTheWireCharacterSet();
    void rememberedNameObeysTheBoxRule();
    void lostConnectionEmptiesOnceAndKeepsTheStatus();
    void housekeepingTickWhileConnected();
    void logsInAgainOverTheWire();
    void lobbyChatNodeJoinsOverTheWire();
    void ipv6AddressAsTyped();
    void serverAddress_data();
    void serverAddress();
    void commandLine_data();
    void commandLine();
    void siteAddress_data();
    void siteAddress();
};

void TestSession::loginStartsTheLobby()
{
    Session s;
    QVERIFY(SettingsStore(s.folders()).saveFriends({"1carla"}));
    QSignalSpy enabled(&s.session.login(), &LoginController::connectionStateChanged);
    QVERIFY(s.logIn("bob"));
    QCOMPARE(s.server.waitForLine("LOGIN"), QByteArray("LOGIN|bob|0121|pw"));
    QCOMPARE(s.session.login().status(), QStringLiteral("Welcome to The Lobby!"));
    QCOMPARE(enabled.size(), 1);
    QCOMPARE(enabled.front().front().toBool(), true);
    QVERIFY(s.session.timer().isActive());
    QCOMPARE(s.session.timer().objectName(), QStringLiteral("Timer1"));
    QCOMPARE(s.session.lobby().listbox_friends().entries(), QByteArrayList{"1carla"});
    QCOMPARE(s.session.login().ownName(), QByteArray("bob"));
    QVERIFY(s.prompter.messages.isEmpty());
}

void TestSession::favouritesAnswerTheRoomMenu()
{
    Session s;
    QVERIFY(SettingsStore(s.folders()).saveFavs({"Plonk"}));
    QVERIFY(s.logIn("bob"));
    RoomsTreeModel& tree = s.session.lobby().lbsubjects();
    RoomsTreeModel::Node* dice = tree.addCategory("Dice Games");
    tree.addRoom(dice, "Plonk", 7);
    tree.addRoom(dice, "Yatzy", 8);
    LobbyState& lobby = s.session.lobby();
    QCOMPARE(lobby.lbsubjectsContextPopup(tree.indexOf(tree.roomNode("Plonk"))).favsCaption,
             QStringLiteral("Remove from Favorite Games List"));
    QCOMPARE(lobby.lbsubjectsContextPopup(tree.indexOf(tree.roomNode("Yatzy"))).favsCaption,
             QStringLiteral("Move to Favorite Games List"));
}

void TestSession::silentServerEndsTheAttempt()
{
    Session s;
    s.session.login().setLoginTimeout(100);
    s.answers.push_back(answer(QStringLiteral("bob"), QStringLiteral("pw")));
    s.session.login().showloginbox();
    QVERIFY(s.server.waitForLine("LOGIN").startsWith("LOGIN|bob|"));
    QTRY_COMPARE(s.prompter.messages, QStringList{"Unable to Connect, Please try again later!"});
    QVERIFY(!s.session.connection().Active());
    QCOMPARE(s.session.login().status(), QStringLiteral("Unable to Connect, Please try again later!"));
    QVERIFY(s.server.waitForClientGone());
    // The attempt is over: the login box works again.
    s.answers.push_back(answer(QStringLiteral("bob"), QStringLiteral("pw")));
    s.session.login().FormActivate();
    QCOMPARE(s.shown.size(), 2);
    QVERIFY(s.server.waitForClient());
    QCOMPARE(s.server.connectionCount(), 2);
}

void TestSession::charactersOutsideTheWireCharacterSet_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("refused");
    QTest::newRow("user id") << QStringLiteral("\u0141ukasz") << "pw" << QStringLiteral("\u0141");
    QTest::newRow("password") << "goodman" << QStringLiteral("good\u0436") << QStringLiteral("\u0436");
    QTest::newRow("outside the basic plane") << QStringLiteral("ace\U0001F600") << "pw" << QStringLiteral("\U0001F600");
}

void TestSession::charactersOutsideTheWireCharacterSet()
{
    QFETCH(QString, userId);
    QFETCH(QString, password);
    QFETCH(QString, refused);
    Session s;
    s.answers.push_back(answer(userId, password));
    s.answers.push_back(answer(QStringLiteral("lukasz"), QStringLiteral("pw")));
    s.session.login().showloginbox();
    QCOMPARE(s.prompter.messages.size(), 1);
    QVERIFY2(s.prompter.messages.front().contains(QLatin1Char('"') + refused + QLatin1Char('"')),
             qPrintable(s.prompter.messages.front()));
    // The box comes back with what was typed, so it can be mended.
    QCOMPARE(s.shown.size(), 2);
    QCOMPARE(s.shown.back().userId, userId);
    QCOMPARE(s.shown.back().password, password);
    QCOMPARE(s.server.waitForLine("LOGIN"), QByteArray("LOGIN|lukasz|0121|pw"));
    QCOMPARE(SettingsStore(s.folders()).readLogin().name, QByteArray("lukasz"));
}

void TestSession::rememberedNameObeysTheBoxRule()
{
    Session s;
    const QString path = s.session.settings().path();
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Setting]\nName=b|o^b\x01y\x1f\n");
    file.close();
    s.session.login().showloginbox();
    QCOMPARE(s.shown.size(), 1);
    QCOMPARE(s.shown.front().userId, QStringLiteral("boby"));
}

void TestSession::lostConnectionEmptiesOnceAndKeepsTheStatus()
{
    Session s;
    QVERIFY(s.logIn("me"));
    s.server.send("JOINSUBJECT|Plonk|amy+3+Plonk+|me+1+Plonk+");
    QTRY_COMPARE(s.session.lobby().lbnames().count(), 2);
    QSignalSpy lost(&s.session, &LobbySession::connectionLost);
    QSignalSpy closed(&s.session, &LobbySession::connectionClosed);
    s.server.closeClient();
    QVERIFY(closed.wait());
    QCOMPARE(lost.size(), 1);
    QCOMPARE(closed.size(), 1);
    QCOMPARE(s.session.lobby().lbnames().count(), 0);
    QVERIFY(s.session.lobby().currentRoom().isEmpty());
    // The lobby's reset comes first: the status line says where the connection stands.
    QCOMPARE(s.session.login().status(),
             QStringLiteral("Connection to Server has been lost. Logging in again in 2 seconds..."));
    // The client logs in again by itself: no box stops the user.
    QVERIFY(s.prompter.messages.isEmpty());
    QVERIFY(s.session.timer().isActive());
}

void TestSession::housekeepingTickWhileConnected()
{
    Session s;
    QVERIFY(s.logIn("me"));
    // The test gives the ticks itself.
    s.session.timer().stop();
    s.server.send("JOINSUBJECT|Plonk|amy+3+Plonk+|me+1+Plonk+");
    QTRY_COMPARE(s.session.lobby().lbnames().count(), 2);
    QVERIFY(s.session.lobby().joining());
    for (int i = 0; i < 15; ++i)
        s.session.chat().mychat_gameroomKeyPress(QLatin1Char('\r'), QStringLiteral("hi"));
    QCOMPARE(s.session.chat().floodCount(), 15);

    s.session.tick();
    QVERIFY(!s.session.lobby().joining());
    for (int i = 1; i < ChatController::FloodDecayTicks; ++i)
        s.session.tick();
    QCOMPARE(s.session.chat().floodCount(), 15 - ChatController::FloodDecay);

    // Without a connection the ticks count nothing.
    s.server.closeClient();
    QTRY_VERIFY(!s.session.connection().Active());
    for (int i = 0; i < 2 * ChatController::FloodDecayTicks; ++i)
        s.session.tick();
    QCOMPARE(s.session.chat().floodCount(), 15 - ChatController::FloodDecay);
}

void TestSession::logsInAgainOverTheWire()
{
    Session s;
    QVERIFY(s.logIn("me"));
    QCOMPARE(s.server.waitForLine("LOGIN|"), QByteArray("LOGIN|me|0121|pw"));
    s.server.clearReceived();
    s.server.closeClient();
    QTRY_VERIFY(s.session.login().reconnecting());
    // The clock is the test's: no waiting for the real delay.
    QSignalSpy loggedIn(&s.session, &LobbySession::loggedIn);
    s.session.login().reconnectTimerFired();
    QVERIFY(loggedIn.wait());
    QCOMPARE(s.server.waitForLine("LOGIN|"), QByteArray("LOGIN|me|0121|pw"));
    QCOMPARE(s.session.login().status(), QStringLiteral("Welcome to The Lobby!"));
    QVERIFY(!s.session.login().reconnecting());
}

void TestSession::lobbyChatNodeJoinsOverTheWire()
{
    Session s;
    QVERIFY(s.logIn("me"));
    RoomsTreeModel& tree = s.session.lobby().lbsubjects();
    RoomsTreeModel::Node* misc = tree.addCategory("Misc Games");
    tree.addRoom(misc, "[Lobby Chat]", 2);
    tree.addRoom(misc, "Plonk", 7);
    const LobbyState& state = s.session.lobby();
    s.server.send("JOINSUBJECT|Plonk|amy+1+Plonk+");
    QTRY_VERIFY(state.roomView().panelVisible);

    s.session.lobby().lbsubjectsDblClick(tree.indexOf(tree.FindSubjectTreeNode("[Lobby Chat]")));
    QCOMPARE(s.server.waitForLine("JOINSUBJECT|"), QByteArray("JOINSUBJECT|Lobby Chat"));
    s.server.send("JOINSUBJECT|Lobby Chat|amy+1+Lobby Chat+");
    QTRY_VERIFY(!state.roomView().panelVisible);
    QCOMPARE(state.currentRoom(), QByteArray("Lobby Chat"));
    QCOMPARE(s.session.lobby().lbnames().entry("amy"), QByteArray("amy:1:Lobby Chat:"));
}

void TestSession::ipv6AddressAsTyped()
{
    Session s(QHostAddress::LocalHostIPv6);
    s.answers.push_back(answer(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("::1")));
    s.session.login().showloginbox();
    QCOMPARE(s.server.waitForLine("LOGIN"), QByteArray("LOGIN|bob|0121|pw"));
    QVERIFY(s.prompter.messages.isEmpty());
}

void TestSession::serverAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("host only") << "lobby.example.org" << true << "lobby.example.org" << 9020;
    QTest::newRow("host and port") << "127.0.0.1:4000" << true << "127.0.0.1" << 4000;
    QTest::newRow("port zero") << "127.0.0.1:0" << false << "" << 0;
    QTest::newRow("port too big") << "127.0.0.1:65536" << false << "" << 0;
    QTest::newRow("port not a number") << "127.0.0.1:abc" << false << "" << 0;
    QTest::newRow("port with a sign") << "lobby.example.org:+80" << false << "" << 0;
    QTest::newRow("port with a blank") << "lobby.example.org: 80" << false << "" << 0;
    QTest::newRow("no host") << ":4000" << false << "" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
    QTest::newRow("IPv6 alone") << "::1" << true << "::1" << 9020;
    QTest::newRow("IPv6 in brackets") << "[::1]" << true << "::1" << 9020;
    QTest::newRow("IPv6 in brackets with port") << "[::1]:9021" << true << "::1" << 9021;
    QTest::newRow("IPv6 with a bad port") << "[::1]:0" << false << "" << 0;
    QTest::newRow("brackets around a name") << "[lobby]:9021" << false << "" << 0;
    QTest::newRow("bracket left open") << "[::1:9021" << false << "" << 0;
    QTest::newRow("text after the brackets") << "[::1]x" << false << "" << 0;
    QTest::newRow("colons that are no address") << "a:b:c" << false << "" << 0;
}

void TestSession::serverAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, host);
    QFETCH(int, port);
    const std::optional<ServerAddress> address = parseServerAddress(text, LobbyConfig::DefaultPort);
    QCOMPARE(address.has_value(), valid);
    if (valid) {
        QCOMPARE(address->host, host);
        QCOMPARE(address->port, port);
    }
}

void TestSession::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("run");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("errorStart");
    QTest::newRow("nothing") << QStringList{} << true << 0 << ""
                             << "";
    QTest::newRow("server") << QStringList{"--server", "[::1]:9021"} << true << 0 << "::1"
                            << "";
    QTest::newRow("window system options pass") << QStringList{"-platform", "offscreen", "-reverse"} << true << 0 << ""
                                                << "";
    QTest::newRow("help") << QStringList{"--help"} << false << 0 << ""
                          << "";
    QTest::newRow("version") << QStringList{"--version"} << false << 0 << ""
                             << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << false << 2 << ""
                                    << "marlix-lobby: Unknown option 'bogus'.";
    QTest::newRow("bad server") << QStringList{"--server", "lobby:+80"} << false << 2 << ""
                                << "marlix-lobby: --server wants";
    QTest::newRow("server without value") << QStringList{"--server"} << false << 2 << ""
                                          << "marlix-lobby: Missing value after '--server'.";
    QTest::newRow("stray argument") << QStringList{"lobby.example.org"} << false << 2 << ""
                                    << "marlix-lobby: unexpected argument";
    QTest::newRow("site") << QStringList{"--site", "http://127.0.0.1:8080/games"} << true << 0 << ""
                          << "";
    QTest::newRow("bad site") << QStringList{"--site", "file:///etc/"} << false << 2 << ""
                              << "marlix-lobby: --site wants";
    QTest::newRow("game ports") << QStringList{"--presence-port", "9002", "--game-port", "7773"} << true << 0 << ""
                                << "";
    QTest::newRow("port 0") << QStringList{"--presence-port", "0"} << false << 2 << ""
                            << "marlix-lobby: --presence-port wants a port";
    QTest::newRow("port too big") << QStringList{"--game-port", "65536"} << false << 2 << ""
                                  << "marlix-lobby: --game-port wants a port";
}

void TestSession::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, run);
    QFETCH(int, exitCode);
    QFETCH(QString, host);
    QFETCH(QString, errorStart);
    QCoreApplication::setApplicationName(QStringLiteral("marlix-lobby"));
    const CommandLine line = parseCommandLine(QStringList{"marlix-lobby"} + arguments, LobbyConfig::DefaultPort);
    QCOMPARE(line.run, run);
    QCOMPARE(line.exitCode, exitCode);
    QCOMPARE(line.server ? line.server->host : QString(), host);
    if (QTest::currentDataTag() == QLatin1String("game ports")) {
        QCOMPARE(line.presencePort, std::optional<quint16>(9002));
        QCOMPARE(line.gamePort, std::optional<quint16>(7773));
    }
    QVERIFY2(errorStart.isEmpty() ? line.error.isEmpty() : line.error.startsWith(errorStart), qPrintable(line.error));
    // Help and version print to standard output and end well.
    QCOMPARE(!line.output.isEmpty(), !run && exitCode == 0);
}

void TestSession::siteAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("site"); // empty when refused
    QTest::newRow("closing slash added") << "https://games.example.org/lobby"
                                         << "https://games.example.org/lobby/";
    QTest::newRow("host alone") << "http://127.0.0.1:8080"
                                << "http://127.0.0.1:8080/";
    QTest::newRow("kept as given") << "https://games.example.org/"
                                   << "https://games.example.org/";
    QTest::newRow("other scheme") << "ftp://games.example.org/"
                                  << "";
    QTest::newRow("file") << "file:///srv/games/"
                          << "";
    QTest::newRow("no host") << "https:///games/"
                             << "";
    QTest::newRow("query") << "https://games.example.org/?a=1"
                           << "";
    QTest::newRow("fragment") << "https://games.example.org/#x"
                              << "";
    QTest::newRow("user") << "https://me@games.example.org/"
                          << "";
    QTest::newRow("not an address") << "games"
                                    << "";
}

void TestSession::siteAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, site);
    const std::optional<QUrl> parsed = parseSiteAddress(text);
    QCOMPARE(parsed ? parsed->toString() : QString(), site);
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
