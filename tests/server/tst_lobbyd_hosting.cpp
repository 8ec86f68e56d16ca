#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "platform/IniFile.h"
#include "platform/InstallRecords.h"
#include "support/HeadlessSession.h"
#include "support/LobbydCluster.h"
#include "support/LobbydProcess.h"

using namespace marlix;
using namespace marlix::test;

namespace {

// A port nobody listens on right now.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A lobby whose Plonk is the test game, logged in to the server and in the room Plonk.
struct Player : HeadlessSession
{
    Player(const LobbydProcess& server, GamePorts ports)
        : HeadlessSession(QStringLiteral("127.0.0.1"), server.port(), {}, ports)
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

private:
    QStringList gameLog() const;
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
}

QStringList TestLobbydHosting::gameLog() const
{
    QFile log(m_log);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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
    // Directly the joiner's game reaches the host's on the host's game port; relayed, the joiner's
    // lobby listens for its own game on its game port, which must not be the host's.
    const quint16 hostGame = freePort();
    const GamePorts amyPorts{freePort(), hostGame};
    const GamePorts bobPorts{freePort(), assisted ? freePort() : hostGame};
    Player amy(*servers.front(), amyPorts);
    Player bob(*servers.back(), bobPorts);
    QVERIFY(amy.enter("amy"));
    QVERIFY(bob.enter("bob"));
    if (amy.session.hosting().assisted() != assisted)
        amy.session.hosting().LobbyAssistedHosting1Click();

    GameHosting& hosting = amy.session.hosting();
    hosting.button_hostClick("Plonk");
    QTRY_VERIFY(hosting.gameRunning());
    const QString address = localGameAddress();
    QCOMPARE(gameLog(), QStringList{QStringLiteral("amy %1 true e presence=%2 game=%3")
                                        .arg(address)
                                        .arg(amyPorts.presence)
                                        .arg(amyPorts.game)});
    QVERIFY(!hosting.view().hostShown);

    // The game shows in the other lobby's tree, which joins it.
    GamesTreeModel& bobsGames = bob.session.lobby().TreeView_gamelist();
    QTRY_VERIFY(bobsGames.game("amy - Plonk"));
    bob.session.hosting().TreeView_gamelistMouseDown("amy - Plonk");
    bob.session.hosting().JoinGame1Click();
    QTRY_COMPARE(gameLog().size(), 3);
    const QStringList log = gameLog();
    QCOMPARE(log.at(1), QStringLiteral("bob %1 false e presence=%2 game=%3")
                            .arg(assisted ? QStringLiteral("127.0.0.1") : address)
                            .arg(bobPorts.presence)
                            .arg(bobPorts.game));
    // Every byte value came back whole, line feeds included, and both games ended.
    QCOMPARE(log.at(2), QStringLiteral("bob echo ok"));
    QTRY_VERIFY(!hosting.gameRunning());
    QTRY_VERIFY(!bob.session.hosting().gameRunning());
    // The ended game is withdrawn everywhere and both panels are idle again.
    QTRY_VERIFY(!bobsGames.game("amy - Plonk"));
    QTRY_VERIFY(!amy.session.lobby().TreeView_gamelist().game("amy - Plonk"));
    for (Player* player : {&amy, &bob}) {
        QVERIFY(player->session.hosting().view().hostShown);
        QVERIFY(player->session.hosting().view().ingame.isEmpty());
        QVERIFY(!player->session.relay().isListening());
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
    const quint16 game = freePort();
    Player amy(*servers.front(), GamePorts{freePort(), game});
    Player bob(*servers.back(), GamePorts{freePort(), game});
    QVERIFY(amy.enter("amy"));
    QVERIFY(bob.enter("bob"));
    OptionsState options = bob.session.options();
    options.setOn(OptionSwitch::AcceptInvites, true);
    bob.session.applyOptions(options);
    amy.session.hosting().loadAssist("false");
    amy.session.hosting().button_hostClick("Plonk");
    QTRY_VERIFY(amy.session.hosting().gameRunning());
    QCOMPARE(amy.session.hosting().view().inviteGame, QByteArray("Plonk"));

    amy.session.invitations().inviteClick("bob", amy.session.hosting().view().inviteGame);
    const InvitationView& shown = bob.session.invitations().view();
    QTRY_VERIFY(shown.shown);
    QCOMPARE(shown.from, QByteArray("amy"));
    QCOMPARE(shown.game, QByteArray("Plonk"));
    bob.session.invitations().FlatButton2Click();
    QTRY_COMPARE(gameLog().size(), 3);
    QCOMPARE(gameLog().at(2), QStringLiteral("bob echo ok"));
    QTRY_VERIFY(!amy.session.hosting().gameRunning());
    QTRY_COMPARE(amy.session.hosting().view().inviteGame, QByteArray());
}

QTEST_MAIN(TestLobbydHosting)
#include "tst_lobbyd_hosting.moc"
