#include <csignal>

#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "platform/IniFile.h"
#include "platform/InstallRecords.h"
#include "support/FreePort.h"
#include "support/HeadlessSession.h"
#include "support/LobbydCluster.h"
#include "support/LobbydProcess.h"

using namespace marlix;
using namespace marlix::test;

namespace {

// How long a game program may take to start and reach its lobby: on a busy machine a process start
// can take seconds, and a wait that ends early fails a sound lobby.
constexpr int kProgramStartMs = 30'000;

// A lobby whose Plonk is the test game, logged in to the server and in the room Plonk.
struct Player : HeadlessSession
{
    Player(const LobbydProcess& server, GamePorts ports, int gameStartWaitMs = GameHosting::kGameStartWaitMs)
        : HeadlessSession(QStringLiteral("127.0.0.1"), server.port(), {}, ports, gameStartWaitMs)
    {
        // Recorded at the version the server's catalogue offers, so no update is asked for.
        IniFile records(InstallRecords(QFileInfo(session.settings().path()).path()).path());
        written = records.writeString("Plonk", "InstallPath", QByteArray(MARLIX_TEST_GAME)) &&
                  records.writeString("Plonk", "Version", "1.0");
    }

    bool enter(const QByteArray& name)
    {
        if (!written)
            return false;
        TVexaUser record;
        record.UserName = name;
        record.Password = "secret1";
        if (!logIn(name, record.Password, record))
            return false;
        session.connection().JoinSubject("Plonk");
        return QTest::qWaitFor([this] {
            return session.lobby().currentRoom() == "Plonk" && session.catalogue().downloadItem("get_Plonk");
        });
    }

    bool written = false;
};

bool holds(ChatLines& pane, const QString& text)
{
    for (qsizetype row = 0; row < pane.count(); ++row) {
        if (pane.lineText(row).contains(text))
            return true;
    }
    return false;
}

// amy, on the first server, hosts Plonk (with the relay or directly) and bob, on the last, is in the
// room to join it. Directly the joiner's game reaches the host's on the host's game port; relayed,
// the joiner's lobby listens for its own game on its game port, which must not be the host's.
struct Table
{
    Table(const std::vector<std::unique_ptr<LobbydProcess>>& servers, bool assisted,
          int gameStartWaitMs = GameHosting::kGameStartWaitMs)
        : hostGame(freeLoopbackPort()), amyPorts{freeLoopbackPort(), hostGame}, bobPorts{freeLoopbackPort(),
                                                                                         assisted ? freeLoopbackPort()
                                                                                                  : hostGame},
          amy(*servers.front(), amyPorts, gameStartWaitMs), bob(*servers.back(), bobPorts, gameStartWaitMs)
    {
        entered = amy.enter("amy") && bob.enter("bob");
        if (amy.session.hosting().assisted() != assisted)
            amy.session.hosting().LobbyAssistedHosting1Click();
    }

    // amy hosts; true once her game is in bob's games tree.
    bool host()
    {
        amy.session.hosting().button_hostClick("Plonk");
        return QTest::qWaitFor([this] { return bob.session.lobby().TreeView_gamelist().game("amy - Plonk"); },
                               kProgramStartMs);
    }

    void join()
    {
        bob.session.hosting().TreeView_gamelistMouseDown("amy - Plonk");
        bob.session.hosting().JoinGame1Click();
    }

    // What amy's lobby sent so far has reached bob's once a room chat line she sends now has: the
    // server keeps the order of her lines.
    bool settled()
    {
        const QByteArray mark = "settled " + QByteArray::number(++marks);
        amy.session.connection().SendChat(mark + "|clBlack");
        return QTest::qWaitFor(
            [&] { return holds(bob.session.chat().mainchat_gameroom(), QString::fromLatin1(mark)); });
    }

    // A game program given up on while "silent" ends when anything reaches its game port.
    static bool endSilentGame(quint16 port)
    {
        QTcpSocket poke;
        poke.connectToHost(QHostAddress::LocalHost, port);
        return QTest::qWaitFor([&poke] { return poke.state() == QAbstractSocket::UnconnectedState; }, kProgramStartMs);
    }

    // Whether the lobby is back where it started: the host button, no game named, nothing to cancel.
    static bool idle(Player& player)
    {
        const HostingView& view = player.session.hosting().view();
        return view.hostShown && view.ingame.isEmpty() && !view.cancelShown && !view.privateShown &&
               view.connectionImageShown && !player.session.relay().isListening();
    }

    quint16 hostGame;
    GamePorts amyPorts;
    GamePorts bobPorts;
    Player amy;
    Player bob;
    bool entered = false;
    int marks = 0;
};

} // namespace

// Two lobbies on one machine against the real server, each with its own presence port, host and
// join a game whose programs are the test game: directly, and through the relay; on one server,
// and with each lobby on its own server of a lobby of two.
class TestLobbydHosting : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void hostAndJoin_data();
    void hostAndJoin();
    void invitationJoins_data();
    void invitationJoins();
    void relayDeliversEveryByte_data();
    void relayDeliversEveryByte();
    void gameThatNeverArrives_data();
    void gameThatNeverArrives();
    void joinThatFails_data();
    void joinThatFails();
    void joinerToldOfTheEnd_data();
    void joinerToldOfTheEnd();

private:
    QStringList gameLog() const;
    // The process id the game program of the player wrote to the log when it stayed.
    qint64 stayingGame(const QString& name) const;
    // The servers for amy and for bob: one for both, or one each on a shared bus and database.
    std::vector<std::unique_ptr<LobbydProcess>> startLobby(bool twoProcesses);
    LobbydCluster m_cluster;
    QTemporaryDir m_logFolder;
    QString m_log;
};

void TestLobbydHosting::init()
{
    m_log = m_logFolder.filePath(QStringLiteral("games-%1.log").arg(QTest::currentDataTag()));
    qputenv("MARLIX_TEST_GAME_LOG", QFile::encodeName(m_log));
    qunsetenv("MARLIX_TEST_GAME_PLAN");
}

QStringList TestLobbydHosting::gameLog() const
{
    QFile log(m_log);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

qint64 TestLobbydHosting::stayingGame(const QString& name) const
{
    const QString prefix = name + QStringLiteral(" stays ");
    for (const QString& line : gameLog()) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).toLongLong();
    }
    return 0;
}

std::vector<std::unique_ptr<LobbydProcess>> TestLobbydHosting::startLobby(bool twoProcesses)
{
    if (twoProcesses)
        return m_cluster.start(2);
    std::vector<std::unique_ptr<LobbydProcess>> servers;
    servers.push_back(std::make_unique<LobbydProcess>());
    if (!servers.back()->start())
        servers.clear();
    return servers;
}

void TestLobbydHosting::hostAndJoin_data()
{
    QTest::addColumn<bool>("assisted");
    QTest::addColumn<bool>("twoProcesses");
    QTest::newRow("direct") << false << false;
    QTest::newRow("relayed") << true << false;
    QTest::newRow("direct, two servers") << false << true;
    QTest::newRow("relayed, two servers") << true << true;
}

void TestLobbydHosting::hostAndJoin()
{
    QFETCH(bool, assisted);
    QFETCH(bool, twoProcesses);
    if (const QString missing = twoProcesses ? LobbydCluster::missing() : QString(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    const auto servers = startLobby(twoProcesses);
    QVERIFY(!servers.empty());
    Table table(servers, assisted);
    QVERIFY(table.entered);
    Player& amy = table.amy;
    Player& bob = table.bob;

    GameHosting& hosting = amy.session.hosting();
    QVERIFY(table.host());
    QTRY_VERIFY_WITH_TIMEOUT(hosting.gameRunning(), kProgramStartMs);
    const QString address = localGameAddress();
    QCOMPARE(gameLog(), QStringList{QStringLiteral("amy %1 true e presence=%2 game=%3")
                                        .arg(address)
                                        .arg(table.amyPorts.presence)
                                        .arg(table.amyPorts.game)});
    QVERIFY(!hosting.view().hostShown);

    // The game shows in the other lobby's tree, which joins it.
    table.join();
    QTRY_COMPARE_WITH_TIMEOUT(gameLog().size(), 3, kProgramStartMs);
    const QStringList log = gameLog();
    QCOMPARE(log.at(1), QStringLiteral("bob %1 false e presence=%2 game=%3")
                            .arg(assisted ? QStringLiteral("127.0.0.1") : address)
                            .arg(table.bobPorts.presence)
                            .arg(table.bobPorts.game));
    // Every byte value came back whole, line feeds included, and both games ended.
    QCOMPARE(log.at(2), QStringLiteral("bob echo ok"));
    QTRY_VERIFY(!hosting.gameRunning());
    QTRY_VERIFY(!bob.session.hosting().gameRunning());
    // The ended game is withdrawn everywhere and both panels are idle again.
    QTRY_VERIFY(!bob.session.lobby().TreeView_gamelist().game("amy - Plonk"));
    QTRY_VERIFY(!amy.session.lobby().TreeView_gamelist().game("amy - Plonk"));
    for (Player* player : {&amy, &bob}) {
        QVERIFY(Table::idle(*player));
        QCOMPARE(player->prompter.messages, QStringList());
    }
}

void TestLobbydHosting::invitationJoins_data()
{
    QTest::addColumn<bool>("twoProcesses");
    QTest::newRow("one server") << false;
    QTest::newRow("two servers") << true;
}

void TestLobbydHosting::invitationJoins()
{
    QFETCH(bool, twoProcesses);
    if (const QString missing = twoProcesses ? LobbydCluster::missing() : QString(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    const auto servers = startLobby(twoProcesses);
    QVERIFY(!servers.empty());
    Table table(servers, false);
    QVERIFY(table.entered);
    Player& amy = table.amy;
    Player& bob = table.bob;
    OptionsState options = bob.session.options();
    options.setOn(OptionSwitch::AcceptInvites, true);
    bob.session.applyOptions(options);
    QVERIFY(table.host());
    QTRY_VERIFY_WITH_TIMEOUT(amy.session.hosting().gameRunning(), kProgramStartMs);
    QCOMPARE(amy.session.hosting().view().inviteGame, QByteArray("Plonk"));

    amy.session.invitations().inviteClick("bob", amy.session.hosting().view().inviteGame);
    const InvitationView& shown = bob.session.invitations().view();
    QTRY_VERIFY(shown.shown);
    QCOMPARE(shown.from, QByteArray("amy"));
    QCOMPARE(shown.game, QByteArray("Plonk"));
    bob.session.invitations().FlatButton2Click();
    QTRY_COMPARE_WITH_TIMEOUT(gameLog().size(), 3, kProgramStartMs);
    QCOMPARE(gameLog().at(2), QStringLiteral("bob echo ok"));
    QTRY_VERIFY(!amy.session.hosting().gameRunning());
    QTRY_COMPARE(amy.session.hosting().view().inviteGame, QByteArray());
}

void TestLobbydHosting::relayDeliversEveryByte_data()
{
    QTest::addColumn<QByteArray>("sender");
    QTest::addColumn<bool>("twoProcesses");
    QTest::newRow("host to joiner") << QByteArray("host") << false;
    QTest::newRow("joiner to host") << QByteArray("client") << false;
    QTest::newRow("host to joiner, two servers") << QByteArray("host") << true;
    QTest::newRow("joiner to host, two servers") << QByteArray("client") << true;
}

// A relayed game that writes much and closes at once: what it wrote reaches the other game whole
// before the end does.
void TestLobbydHosting::relayDeliversEveryByte()
{
    QFETCH(QByteArray, sender);
    QFETCH(bool, twoProcesses);
    if (const QString missing = twoProcesses ? LobbydCluster::missing() : QString(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    const auto servers = startLobby(twoProcesses);
    QVERIFY(!servers.empty());
    constexpr int size = 256 * 1024;
    qputenv("MARLIX_TEST_GAME_PLAN", "burst " + sender + ' ' + QByteArray::number(size));
    Table table(servers, true);
    QVERIFY(table.entered);
    QVERIFY(table.host());
    table.join();
    const QString receiver = sender == "host" ? QStringLiteral("bob") : QStringLiteral("amy");
    QTRY_VERIFY_WITH_TIMEOUT(gameLog().size() == 3, kProgramStartMs);
    QCOMPARE(gameLog().at(2), QStringLiteral("%1 got %2 bytes intact").arg(receiver).arg(size));
    QTRY_VERIFY(Table::idle(table.amy));
    QTRY_VERIFY(Table::idle(table.bob));
}

void TestLobbydHosting::gameThatNeverArrives_data()
{
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<int>("startWaitMs");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QStringList>("messages");
    // Seen at once, not after the wait: the test's own limit is shorter.
    QTest::newRow("program ends at once")
        << QByteArray("exit") << GameHosting::kGameStartWaitMs << false
        << QStringList{"The game did not start: its program ended before it reached the lobby. It is no longer "
                       "announced."};
    QTest::newRow("program never arrives")
        << QByteArray("silent") << 1000 << false
        << QStringList{"The game did not start: its program did not reach the lobby within 1 s. It is no longer "
                       "announced."};
    QTest::newRow("host cancels") << QByteArray("silent") << GameHosting::kGameStartWaitMs << true << QStringList();
}

// A hosted game whose program never reaches the lobby is given up and withdrawn, and the lobby
// says why (the user who cancelled knows).
void TestLobbydHosting::gameThatNeverArrives()
{
    QFETCH(QByteArray, plan);
    QFETCH(int, startWaitMs);
    QFETCH(bool, cancel);
    const auto servers = startLobby(false);
    QVERIFY(!servers.empty());
    qputenv("MARLIX_TEST_GAME_PLAN", plan);
    Table table(servers, false, startWaitMs);
    QVERIFY(table.entered);
    GameHosting& hosting = table.amy.session.hosting();
    hosting.button_hostClick("Plonk");
    QVERIFY(!hosting.view().hostShown);
    QVERIFY(hosting.view().cancelShown);
    if (cancel)
        hosting.cancelClick();
    QTRY_VERIFY_WITH_TIMEOUT(Table::idle(table.amy), kProgramStartMs - 5'000);
    QTEST(table.amy.prompter.messages, "messages");
    QVERIFY(table.settled());
    QVERIFY(!table.bob.session.lobby().TreeView_gamelist().game("amy - Plonk"));
    QVERIFY(!hosting.gameRunning());
    if (plan == "silent")
        QVERIFY(Table::endSilentGame(table.hostGame));
}

void TestLobbydHosting::joinThatFails_data()
{
    QTest::addColumn<bool>("ignored");
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused by the host") << true << QByteArray("amy - Plonk")
                                         << "amy is ignoring you, you are not allowed to join the game.";
    QTest::newRow("host not hosting") << false << QByteArray("carl - Plonk")
                                      << "carl is not hosting a game, so you cannot join them.";
}

// A join that cannot go on puts the joiner's panel back, the reason shown.
void TestLobbydHosting::joinThatFails()
{
    QFETCH(bool, ignored);
    QFETCH(QByteArray, entry);
    const auto servers = startLobby(false);
    QVERIFY(!servers.empty());
    // amy's game waits for nobody; it is ended at the close.
    qputenv("MARLIX_TEST_GAME_PLAN", "silent");
    Table table(servers, false);
    QVERIFY(table.entered);
    if (ignored)
        table.amy.session.lobby().listbox_ignored().add("bob");
    QVERIFY(table.host());
    GameHosting& joining = table.bob.session.hosting();
    joining.TreeView_gamelistMouseDown(entry);
    joining.JoinGame1Click();
    QVERIFY(!joining.view().hostShown);
    QVERIFY(joining.view().cancelShown);
    QTRY_VERIFY(Table::idle(table.bob));
    QTEST(table.bob.prompter.messages.value(0), "message");
    // Nothing was started for bob.
    QCOMPARE(gameLog().size(), 1);
    QVERIFY(Table::endSilentGame(table.hostGame));
}

void TestLobbydHosting::joinerToldOfTheEnd_data()
{
    QTest::addColumn<bool>("hostLeaves");
    QTest::addColumn<QString>("line");
    QTest::newRow("host's game ends") << false << "amy's game has ended.";
    QTest::newRow("host leaves the lobby") << true << "amy has left the lobby.";
}

// The joiner's lobby says how the host's game ended while his own program still runs, and is idle
// once that ends.
void TestLobbydHosting::joinerToldOfTheEnd()
{
    QFETCH(bool, hostLeaves);
    QFETCH(QString, line);
    const auto servers = startLobby(false);
    QVERIFY(!servers.empty());
    qputenv("MARLIX_TEST_GAME_PLAN", "stay");
    Table table(servers, false);
    QVERIFY(table.entered);
    QVERIFY(table.host());
    table.join();
    QTRY_VERIFY_WITH_TIMEOUT(stayingGame("amy") && stayingGame("bob"), kProgramStartMs);
    QTRY_VERIFY(table.bob.session.hosting().gameRunning());
    const qint64 amysGame = stayingGame("amy");
    const qint64 bobsGame = stayingGame("bob");
    if (hostLeaves)
        table.amy.session.connection().SetActive(false);
    else
        ::kill(static_cast<pid_t>(amysGame), SIGTERM);
    const HostingView& bobs = table.bob.session.hosting().view();
    QTRY_COMPARE(bobs.ingame, line);
    QVERIFY(holds(table.bob.session.chat().listbox_alerts(), line));
    QVERIFY(!bobs.hostShown);
    ::kill(static_cast<pid_t>(bobsGame), SIGTERM);
    QTRY_VERIFY(Table::idle(table.bob));
    if (hostLeaves)
        ::kill(static_cast<pid_t>(amysGame), SIGTERM);
}

QTEST_MAIN(TestLobbydHosting)
#include "tst_lobbyd_hosting.moc"
