/*
 * Exercises GameHosting and the Invitations helper. GameHosting is the lobby logic that announces
 * hosted games and joins others' games, checks install and update state before either, and starts
 * the game program or a relay. It also follows a running game through a local presence socket. The
 * Lobby fixture supplies every HostingPorts callback as a lambda that either records a request as
 * a line in a string list or answers from a plain field the test sets beforehand. Each test flips
 * fields, calls one entry point and compares the recordings. The static helpers hostMode,
 * splitEntry and ingameText are checked with data-driven rows.
 */
#include <memory>

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include "games/GameHosting.h"
#include "games/Invitations.h"
#include "support/ScriptedPrompter.h"

using namespace marlix;
using namespace marlix::test;

namespace {

// The lobby around hosting, recorded: every send as one line, every started program, the settings
// and lines written, with the answers the test sets.
struct Lobby
{
    ScriptedPrompter prompter;
    // Every send, recorded as "VERB text" or "VERB to text".
    QStringList sent;
    QStringList started;
    QStringList lines;
    // Each room written as the hosting setting; an empty string records a cleared setting.
    QStringList hostingSetting;
    QStringList relays;
    QStringList assistSetting;
    // Answers the ports give: server connection, game installed, program starts, automatic updates
    // on, another game holding the lock.
    bool connected = true;
    bool installed = true;
    bool startable = true;
    bool automatic = false;
    bool lockHeld = false;
    // Returned by updateState and overwritten by setUpdateState; the rows use 0 for current, 1 for
    // older and 2 for unrecorded.
    int state = 0;
    QStringList downloads;
    std::unique_ptr<GameHosting> hosting;

    explicit Lobby(quint16 presencePort = 0)
    {
        // record builds a one-argument sender logging "VERB text", and recordTo a two-argument one
        // logging "VERB to text", so each recorded line reads like the command with its target.
        const auto record = [this](const char* what) {
            return [this, what](QByteArrayView text) {
                sent << QString::fromLatin1(what) + QLatin1Char(' ') + QString::fromLatin1(text);
            };
        };
        const auto recordTo = [this](const char* what) {
            return [this, what](QByteArrayView to, QByteArrayView text) {
                sent << QStringLiteral("%1 %2 %3")
                            .arg(QLatin1String(what), QString::fromLatin1(to), QString::fromLatin1(text));
            };
        };
        HostingPorts ports;
        ports.isConnected = [this] { return connected; };
        ports.ownName = [] { return QByteArray("amy"); };
        ports.sendAddGame = record("ADDGAME");
        ports.sendAddAssisted = record("ADDASSISTED");
        ports.sendDeleteGame = record("DELETEGAME");
        ports.sendPrivate = record("PRIVATE");
        ports.sendJoin = recordTo("JOIN");
        ports.sendIptj = recordTo("IPTJ");
        ports.sendIgno = recordTo("IGNO");
        ports.prompter = &prompter;
        // Reports the game as installed at /games/<base> while installed is true; otherwise
        // program is left untouched.
        ports.checkregistry = [this](const QByteArray& base, QString& program) {
            if (installed)
                program = QStringLiteral("/games/") + QString::fromLatin1(base);
            return installed;
        };
        ports.updateState = [this](const QByteArray&) { return state; };
        ports.setUpdateState = [this](const QByteArray&, int to) { state = to; };
        // autoupdate always reports a started download and logs "auto <base>", while downloadpopup
        // logs "popup <base>", so tests can tell the two download routes apart.
        ports.autoupdate = [this](const QByteArray& base) {
            downloads << "auto " + QString::fromLatin1(base);
            return true;
        };
        ports.downloadpopup = [this](const QByteArray& base) { downloads << "popup " + QString::fromLatin1(base); };
        ports.automaticUpdates = [this] { return automatic; };
        ports.isIgnored = [](QByteArrayView name) { return name == "troll"; };
        ports.writeAssistSetting = [this](QByteArrayView value) { assistSetting << QString::fromLatin1(value); };
        ports.addlinetoalerts = [this](const QString& line, const QColor& colour) {
            // colour.name() gives the #rrggbb form, so each recorded line ends with its colour.
            lines << line + QLatin1Char(' ') + colour.name();
        };
        ports.writeHostingSetting = [this](const QString& room) { hostingSetting << room; };
        ports.gameLockHeld = [this] { return lockHeld; };
        ports.localAddress = [] { return QStringLiteral("192.0.2.7"); };
        ports.startGame = [this](const QString& program, const QStringList& arguments) {
            started << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
            return startable;
        };
        ports.startRelay = [this](const QByteArray& host) {
            relays << QString::fromLatin1(host);
            return true;
        };
        ports.stopRelay = [this] { relays << QStringLiteral("stop"); };
        ports.endRelay = [this] { relays << QStringLiteral("end"); };
        // The callback runs at once, inside this call, so code waiting for the relay to finish
        // carries on synchronously.
        ports.finishRelay = [this](const std::function<void()>& ended) {
            relays << QStringLiteral("finish");
            ended();
        };
        // Built last, after every port is filled in, because the ports are passed in whole.
        hosting = std::make_unique<GameHosting>(ports, presencePort);
        // Direct hosting unless a test turns the switch.
        hosting->loadAssist("false");
    }
};

} // namespace

class TestHosting : public QObject
{
    Q_OBJECT
private slots:
    void hostMode_data();
    void hostMode();
    void splitEntry_data();
    void splitEntry();
    void ingameText_data();
    void ingameText();
    void updateGate_data();
    void updateGate();
    void automaticUpdateGoesOn_data();
    void automaticUpdateGoesOn();
    void hosting();
    void hostingRefused_data();
    void hostingRefused();
    void joining();
    void joinRefused_data();
    void joinRefused();
    void answersToAJoin();
    void gameThatDoesNotStart();
    void presenceFollowsTheGame();
    void assistSwitch();
    void restoreSocket();
    void invitations_data();
    void invitations();
};

void TestHosting::hostMode_data()
{
    QTest::addColumn<QByteArray>("room");
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<char>("mode");
    // A plain room is its own base with mode 'e'; ADULT prefixes give 'a', SLOW suffixes give 's',
    // and ladder suffixes give 't', and the ladder wins over the ADULT prefix.
    QTest::newRow("plain") << QByteArray("Plonk") << QByteArray("Plonk") << 'e';
    QTest::newRow("adult") << QByteArray("ADULTQuorvane") << QByteArray("Quorvane") << 'a';
    QTest::newRow("slow") << QByteArray("DiceRoomSLOW") << QByteArray("DiceRoom") << 's';
    QTest::newRow("adult ladder") << QByteArray("ADULTXZEDLADDER") << QByteArray("X") << 't';
    QTest::newRow("other ladder") << QByteArray("BridgeZUVIZIDO2") << QByteArray("Bridge") << 't';
}

void TestHosting::hostMode()
{
    QFETCH(QByteArray, room);
    const GameHosting::Mode mode = GameHosting::hostMode(room);
    QTEST(mode.base, "base");
    QTEST(mode.mode, "mode");
}

void TestHosting::splitEntry_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("room");
    // A well-formed entry splits at " - " into host and room; the next rows pin down what comes
    // back for a dash inside the name or no dash at all.
    QTest::newRow("entry") << QByteArray("bob - DiceRoomZEDLADDER") << QByteArray("bob")
                           << QByteArray("DiceRoomZEDLADDER");
    QTest::newRow("dash in the name") << QByteArray("a-b - X") << QByteArray() << QByteArray(" - X");
    QTest::newRow("no dash") << QByteArray("bob") << QByteArray() << QByteArray();
}

void TestHosting::splitEntry()
{
    QFETCH(QByteArray, entry);
    const auto [host, room] = GameHosting::splitEntry(entry);
    QTEST(host, "host");
    QTEST(room, "room");
}

void TestHosting::ingameText_data()
{
    QTest::addColumn<QByteArray>("room");
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<QString>("text");
    // The article is chosen from the base, not the room: an uppercase vowel and a leading blank
    // get "an", while a lowercase vowel gets "a".
    QTest::newRow("vowel") << QByteArray("Omaha") << QByteArray("Omaha") << "You are in an Omaha Game";
    QTest::newRow("consonant") << QByteArray("Plonk") << QByteArray("Plonk") << "You are in a Plonk Game";
    QTest::newRow("the base decides") << QByteArray("ADULTOmaha") << QByteArray("Omaha")
                                      << "You are in an ADULTOmaha Game";
    QTest::newRow("blank") << QByteArray(" x") << QByteArray(" x") << "You are in an  x Game";
    QTest::newRow("small vowel") << QByteArray("omaha") << QByteArray("omaha") << "You are in a omaha Game";
}

void TestHosting::ingameText()
{
    QFETCH(QByteArray, room);
    QFETCH(QByteArray, base);
    QTEST(GameHosting::ingameText(room, base), "text");
}

void TestHosting::updateGate_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QStringList>("downloads");
    QTest::addColumn<bool>("hosts");
    const QString wise =
        QStringLiteral("Plonk has been updated. It would be wise of you update. Would you like to now?");
    const QString now = QStringLiteral("Plonk has been updated. Update now to prevent errors. Update now?");
    // State 0 hosts without asking. States 1 and 2 ask different questions: Yes opens the download
    // popup and stops hosting, while No hosts anyway. Automatic mode skips the question, downloads
    // via autoupdate and stops hosting.
    QTest::newRow("current") << 0 << false << false << QStringList() << QStringList() << true;
    QTest::newRow("older, asked, yes") << 1 << false << true << QStringList{wise} << QStringList{"popup Plonk"}
                                       << false;
    QTest::newRow("older, asked, no") << 1 << false << false << QStringList{wise} << QStringList() << true;
    QTest::newRow("older, automatic") << 1 << true << false << QStringList() << QStringList{"auto Plonk"} << false;
    QTest::newRow("unrecorded, asked, yes")
        << 2 << false << true << QStringList{now} << QStringList{"popup Plonk"} << false;
    QTest::newRow("unrecorded, asked, no") << 2 << false << false << QStringList{now} << QStringList() << true;
    QTest::newRow("unrecorded, automatic") << 2 << true << true << QStringList() << QStringList{"auto Plonk"} << false;
}

void TestHosting::updateGate()
{
    QFETCH(int, state);
    QFETCH(bool, automatic);
    QFETCH(bool, answer);
    QFETCH(bool, hosts);
    Lobby lobby;
    lobby.state = state;
    lobby.automatic = automatic;
    lobby.prompter.yesNoAnswers = {answer};
    lobby.hosting->button_hostClick("Plonk");
    QTEST(lobby.prompter.questions, "questions");
    QTEST(lobby.downloads, "downloads");
    // Every row ends with the state reset to 0, whether the player updated, declined or the update
    // ran on its own.
    QCOMPARE(lobby.state, 0);
    QCOMPARE(lobby.sent.contains(QStringLiteral("ADDGAME amy - Plonk")), hosts);
    // Hosting launches the game program exactly once.
    QCOMPARE(lobby.started.size(), hosts ? 1 : 0);
}

void TestHosting::automaticUpdateGoesOn_data()
{
    QTest::addColumn<bool>("join");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QString>("sent");
    const QStringList notInstalled{"Plonk not installed. Download Now?"};
    // Automatic mode downloads without asking for an installed game, but a first install still
    // asks first; either way the original host or join request goes out once the download
    // succeeds.
    QTest::newRow("host, update") << false << true << QStringList() << "ADDGAME amy - Plonk";
    QTest::newRow("host, first install") << false << false << notInstalled << "ADDGAME amy - Plonk";
    QTest::newRow("join, update") << true << true << QStringList() << "JOIN bob +";
    QTest::newRow("join, first install") << true << false << notInstalled << "JOIN bob +";
}

void TestHosting::automaticUpdateGoesOn()
{
    QFETCH(bool, join);
    QFETCH(bool, installed);
    QFETCH(QStringList, questions);
    QFETCH(QString, sent);
    Lobby lobby;
    QVERIFY(lobby.hosting->startPresence());
    lobby.automatic = true;
    lobby.installed = installed;
    // One Yes for each of the two asks below, used by the first-install rows that ask before
    // downloading.
    lobby.prompter.yesNoAnswers = {true, true};
    const auto ask = [&] {
        // State 1 marks an installed game behind the catalogue and 2 a game not yet recorded,
        // matching the installed flag of each row.
        lobby.state = installed ? 1 : 2;
        if (join)
            lobby.hosting->joinit("bob - Plonk");
        else
            lobby.hosting->button_hostClick("Plonk");
    };
    ask();
    QCOMPARE(lobby.prompter.questions, questions);
    QCOMPARE(lobby.downloads, QStringList{"auto Plonk"});
    // A failed install ends the wait; the player asks again.
    lobby.hosting->downloadEnded("Plonk", false);
    QVERIFY(lobby.sent.isEmpty());
    ask();
    // The second ask starts a second download instead of being absorbed by the failed one.
    QCOMPARE(lobby.downloads.size(), 2);
    // Installed, even at a version older than the catalogue's: the road goes on once, and only for
    // the game it waited for.
    lobby.installed = true;
    lobby.state = 1;
    // A download ending for another game does not release the wait.
    lobby.hosting->downloadEnded("Rollick", true);
    QVERIFY(lobby.sent.isEmpty());
    lobby.hosting->downloadEnded("Plonk", true);
    QCOMPARE(lobby.sent, QStringList{sent});
    QCOMPARE(lobby.downloads.size(), 2);
    // A repeated success for the same game sends nothing more, since the first one already cleared
    // the wait.
    lobby.hosting->downloadEnded("Plonk", true);
    QCOMPARE(lobby.sent.size(), 1);
}

void TestHosting::hosting()
{
    for (const bool assisted : {false, true}) {
        Lobby lobby;
        // Any stored value but "false" turns assisted hosting on (see assistSwitch), so the loop
        // covers both ADDASSISTED and ADDGAME.
        lobby.hosting->loadAssist(assisted ? "" : "false");
        QSignalSpy changed(lobby.hosting.get(), &GameHosting::viewChanged);
        lobby.hosting->button_hostClick("ADULTQuorvane");
        QCOMPARE(lobby.sent,
                 QStringList{(assisted ? "ADDASSISTED" : "ADDGAME") + QStringLiteral(" amy - ADULTQuorvane")});
        // The program comes from the base; its arguments are the own name, the fixture's local
        // address, "true" and the mode letter, whereas joining() shows "false" and the host's
        // address.
        QCOMPARE(lobby.started, QStringList{"/games/Quorvane amy 192.0.2.7 true a"});
        QCOMPARE(lobby.hostingSetting, QStringList{"ADULTQuorvane"});
        // "a", not "an", because the article follows the base, which starts with a consonant.
        QCOMPARE(lobby.lines, QStringList{"Hosted a ADULTQuorvane Game. #0000ff"});
        const HostingView& view = lobby.hosting->view();
        QVERIFY(!view.hostShown);
        QVERIFY(view.privateShown);
        QCOMPARE(view.ingame, QStringLiteral("You are in a ADULTQuorvane Game"));
        // The invite caption and invite game use the base, not the room name.
        QCOMPARE(view.inviteCaption, QStringLiteral("Invite to Join Quorvane"));
        QCOMPARE(view.inviteGame, QByteArray("Quorvane"));
        QVERIFY(!changed.isEmpty());
        // A private click sends PRIVATE with the own name and hides the private button.
        lobby.hosting->button_privateClick();
        QCOMPARE(lobby.sent.last(), QStringLiteral("PRIVATE amy"));
        QVERIFY(!lobby.hosting->view().privateShown);
    }
}

void TestHosting::hostingRefused_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("lockHeld");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QStringList>("downloads");
    // Not connected refuses silently; a held game lock refuses with a message; a missing game asks
    // and, on Yes, opens the download popup.
    QTest::newRow("not connected") << false << false << true << QStringList() << QStringList() << QStringList();
    QTest::newRow("a game runs") << true << true << true
                                 << QStringList{"You can not host a game while playing another Marlix Software Game."}
                                 << QStringList() << QStringList();
    QTest::newRow("not installed") << true << false << false << QStringList()
                                   << QStringList{"Plonk not installed. Download Now?"} << QStringList{"popup Plonk"};
}

void TestHosting::hostingRefused()
{
    Lobby lobby;
    QFETCH(bool, connected);
    QFETCH(bool, lockHeld);
    QFETCH(bool, installed);
    lobby.connected = connected;
    lobby.lockHeld = lockHeld;
    lobby.installed = installed;
    lobby.state = 2;
    lobby.prompter.yesNoAnswers = {true};
    lobby.hosting->button_hostClick("PlonkSLOW");
    QTEST(lobby.prompter.messages, "messages");
    QTEST(lobby.prompter.questions, "questions");
    QTEST(lobby.downloads, "downloads");
    QVERIFY(lobby.sent.isEmpty());
    QVERIFY(lobby.started.isEmpty());
    // Whatever the refusal, the host panel stays shown.
    QVERIFY(lobby.hosting->view().hostShown);
    // A not-installed game's state is cleared: the download takes care of it.
    QCOMPARE(lobby.state, installed ? 2 : 0);
}

void TestHosting::joining()
{
    Lobby lobby;
    QVERIFY(lobby.hosting->startPresence());
    // A press on no game offers nothing to join; a press on a game does.
    lobby.hosting->TreeView_gamelistMouseDown({});
    QCOMPARE(lobby.hosting->TreeView_gamelistContextPopup(), std::nullopt);
    lobby.hosting->TreeView_gamelistDblClick("bob - DiceRoomZEDLADDER");
    QVERIFY(lobby.sent.isEmpty());
    lobby.hosting->TreeView_gamelistMouseDown("bob - DiceRoomZEDLADDER");
    QCOMPARE(lobby.hosting->TreeView_gamelistContextPopup(), QStringLiteral("Join bob - DiceRoomZEDLADDER"));
    lobby.hosting->JoinGame1Click();
    // The join goes to the host taken from the entry, and the hosting setting is written empty
    // because a joiner hosts no room.
    QCOMPARE(lobby.sent, QStringList{"JOIN bob +"});
    QCOMPARE(lobby.lines, QStringList{"Joined a bob Game. #0000ff"});
    QCOMPARE(lobby.hosting->view().ingame, QStringLiteral("You are in: bob"));
    QVERIFY(!lobby.hosting->view().hostShown);
    QCOMPARE(lobby.hostingSetting, QStringList{QString()});
    // Only the host asked answers, once; a stranger's address starts nothing.
    lobby.hosting->vexaIPTJReceived("203.0.113.9", "mallory");
    QVERIFY(lobby.started.isEmpty());
    lobby.hosting->vexaIPTJReceived("198.51.100.4", "bob");
    // The program is picked from the room's base, with the host's address from the reply and
    // "false" as the third argument.
    QCOMPARE(lobby.started, QStringList{"/games/DiceRoom amy 198.51.100.4 false e"});
    lobby.hosting->vexaIPTJReceived("198.51.100.4", "bob");
    QCOMPARE(lobby.started.size(), 1);
    // A relayed game: the relay starts toward the host, the game connects to this lobby.
    lobby.hosting->joinit("bob - Plonk");
    // "ASSISTED" instead of an address starts a relay toward the host and points the game at the
    // loopback address, hiding the connection image meanwhile.
    lobby.hosting->vexaIPTJReceived("ASSISTED", "bob");
    QCOMPARE(lobby.relays, QStringList{"bob"});
    QCOMPARE(lobby.started.last(), QStringLiteral("/games/Plonk amy 127.0.0.1 false e"));
    QVERIFY(!lobby.hosting->view().connectionImageShown);
    // The server says the host is gone: the panel comes back.
    lobby.hosting->serverError(QStringLiteral("bob is not hosting a game, so you CANNOT JOIN THEM."));
    QVERIFY(lobby.hosting->view().hostShown);
    QVERIFY(lobby.hosting->view().connectionImageShown);
    QVERIFY(lobby.hosting->view().ingame.isEmpty());
    // Ending the join also ends the relay.
    QCOMPARE(lobby.relays.last(), QStringLiteral("end"));
}

void TestHosting::assistSwitch()
{
    Lobby lobby;
    // Each stored value is loaded and then toggled twice; every click writes the new value, so the
    // log holds the opposite value followed by the original.
    for (const QByteArray& stored : {QByteArray("true"), QByteArray("false"), QByteArray(), QByteArray("junk")}) {
        lobby.hosting->loadAssist(stored);
        const bool on = lobby.hosting->assisted();
        QCOMPARE(on, stored != "false");
        lobby.assistSetting.clear();
        lobby.hosting->LobbyAssistedHosting1Click();
        QCOMPARE(lobby.hosting->assisted(), !on);
        lobby.hosting->LobbyAssistedHosting1Click();
        QCOMPARE(lobby.hosting->assisted(), on);
        QCOMPARE(lobby.assistSetting, (on ? QStringList{"false", "true"} : QStringList{"true", "false"}));
    }
}

void TestHosting::restoreSocket()
{
    // Before any login an ended game leaves the listener off, so the lobby takes a game to be
    // running until the player restores it.
    Lobby lobby;
    QVERIFY(lobby.hosting->startPresence());
    QTcpSocket game;
    // A connection on the presence port marks a game as running.
    game.connectToHost(QHostAddress::LocalHost, lobby.hosting->presencePort());
    QTRY_VERIFY(lobby.hosting->gameRunning());
    game.disconnectFromHost();
    // The disconnect brings the host panel back, yet gameRunning stays true and no DELETEGAME goes
    // out.
    QTRY_VERIFY(lobby.hosting->view().hostShown);
    QVERIFY(lobby.hosting->gameRunning());
    QVERIFY(lobby.sent.isEmpty());
    // Restoring clears the running flag and stops the relay.
    lobby.hosting->RestoreSockets1Click();
    QVERIFY(!lobby.hosting->gameRunning());
    QCOMPARE(lobby.relays.last(), QStringLiteral("stop"));
}

void TestHosting::joinRefused_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QStringList>("downloads");
    const QString adult =
        QStringLiteral("This is an Adult Room, You must be over 18 to join. Proceed to log into the Game?");
    // Each row stops the join before JOIN is sent: an entry with no room, the adult confirmation,
    // or a game not installed; no row starts a download.
    QTest::newRow("no room") << QByteArray("bob") << true << false << QStringList() << QStringList();
    QTest::newRow("adult, declined") << QByteArray("bob - ADULTQuorvane") << true << false << QStringList{adult}
                                     << QStringList();
    QTest::newRow("not installed, asked") << QByteArray("bob - Plonk") << false << false
                                          << QStringList{"Plonk not installed. Download Now?"} << QStringList();
    // "Automatic Updates" keeps installed games current; a game new to this machine is asked for.
    QTest::newRow("not installed, automatic") << QByteArray("bob - PlonkSLOW") << false << true
                                              << QStringList{"Plonk not installed. Download Now?"} << QStringList();
}

void TestHosting::joinRefused()
{
    Lobby lobby;
    QFETCH(QByteArray, entry);
    QFETCH(bool, installed);
    QFETCH(bool, automatic);
    lobby.installed = installed;
    lobby.automatic = automatic;
    QVERIFY(lobby.hosting->startPresence());
    lobby.hosting->TreeView_gamelistMouseDown(entry);
    lobby.hosting->JoinGame1Click();
    QTEST(lobby.prompter.questions, "questions");
    QTEST(lobby.downloads, "downloads");
    QVERIFY(lobby.sent.isEmpty());
    // A join that stopped (for a download, or a No) leaves the lobby idle.
    QVERIFY(lobby.hosting->view().hostShown);
    // The cancel button is not left shown.
    QVERIFY(!lobby.hosting->view().cancelShown);
}

void TestHosting::answersToAJoin()
{
    Lobby lobby;
    lobby.hosting->vexaJOINReceived("Troll");
    // Join requests are answered in arrival order: IGNO with an empty trailing text for the first
    // name, IPTJ carrying the local address for the second.
    lobby.hosting->vexaJOINReceived("bob");
    QCOMPARE(lobby.sent, (QStringList{"IGNO Troll ", "IPTJ bob 192.0.2.7"}));
}

void TestHosting::gameThatDoesNotStart()
{
    Lobby lobby;
    lobby.startable = false;
    lobby.hosting->button_hostClick("Plonk");
    // The message names the program path that failed to start.
    QCOMPARE(lobby.prompter.messages, QStringList{"The game could not be started: \"/games/Plonk\" is missing or "
                                                  "cannot be run. It is no longer announced."});
    // Nobody is left waiting for a game that is not there.
    QCOMPARE(lobby.sent, (QStringList{"ADDGAME amy - Plonk", "DELETEGAME amy"}));
    QVERIFY(lobby.hosting->view().hostShown);
    QVERIFY(!lobby.hosting->view().privateShown);
    QVERIFY(lobby.hosting->view().ingame.isEmpty());
    QCOMPARE(lobby.hostingSetting.last(), QString());
    // The failure leaves the hosting switch as the user set it: the next game goes direct again.
    QVERIFY(!lobby.hosting->assisted());
    lobby.startable = true;
    lobby.hosting->button_hostClick("Plonk");
    QCOMPARE(lobby.sent.last(), QStringLiteral("ADDGAME amy - Plonk"));
    // Neither attempt writes an assist setting.
    QVERIFY(lobby.assistSetting.isEmpty());
}

void TestHosting::presenceFollowsTheGame()
{
    Lobby lobby;
    // Unlike restoreSocket, this run counts as logged in, so the game's disconnect ends the
    // hosting: DELETEGAME is sent, the view resets and the relay is finished.
    lobby.hosting->setLoggedInThisRun();
    QVERIFY(lobby.hosting->startPresence());
    lobby.hosting->button_hostClick("Plonk");
    QTcpSocket game;
    game.connectToHost(QHostAddress::LocalHost, lobby.hosting->presencePort());
    QTRY_VERIFY(lobby.hosting->gameRunning());
    // While the game runs, joining another is refused.
    lobby.hosting->joinit("bob - Plonk");
    // The join is refused with a message while the presence socket reports a running game.
    QCOMPARE(lobby.prompter.messages,
             QStringList{"You can not join a game while playing another Marlix Software Game."});
    QSignalSpy changed(lobby.hosting.get(), &GameHosting::viewChanged);
    game.disconnectFromHost();
    QTRY_VERIFY(!lobby.hosting->gameRunning());
    QCOMPARE(lobby.sent.last(), QStringLiteral("DELETEGAME amy"));
    const HostingView& view = lobby.hosting->view();
    QVERIFY(view.hostShown);
    QVERIFY(!view.privateShown);
    QVERIFY(view.ingame.isEmpty());
    // With no game, the invite caption falls back to its default and the invite game is empty.
    QCOMPARE(view.inviteCaption, QStringLiteral("Invite to Join.."));
    QVERIFY(view.inviteGame.isEmpty());
    QCOMPARE(lobby.relays.last(), QStringLiteral("finish"));
    QVERIFY(!changed.isEmpty());
}

void TestHosting::invitations_data()
{
    QTest::addColumn<bool>("gameRunning");
    QTest::addColumn<bool>("accepting");
    QTest::addColumn<bool>("shown");
    QTest::newRow("idle and accepting") << false << true << true;
    QTest::newRow("in a game") << true << true << false;
    QTest::newRow("not accepting") << false << false << false;
}

void TestHosting::invitations()
{
    QFETCH(bool, gameRunning);
    QFETCH(bool, accepting);
    QFETCH(bool, shown);
    QStringList sent;
    QStringList joined;
    // The four callbacks, in order: the sender, the game-running check, the accepting check, and
    // the join action, which receives an entry in "from - game" form.
    Invitations invitations({[&sent](QByteArrayView text) { sent << QString::fromLatin1(text); },
                             [gameRunning] { return gameRunning; }, [accepting] { return accepting; },
                             [&joined](const QByteArray& entry) { joined << QString::fromLatin1(entry); }});
    // An item without a game sends nothing.
    invitations.inviteClick("bob", {});
    invitations.inviteClick("bob", "Plonk");
    // An invitation is sent as "to|game".
    QCOMPARE(sent, QStringList{"bob|Plonk"});
    invitations.vexaInviteReceived("Chess", "cy");
    // A newer invitation overwrites the one shown.
    invitations.vexaInviteReceived("Plonk", "dee");
    // An invitation is shown only when no game is running and invitations are accepted.
    QCOMPARE(invitations.view().shown, shown);
    if (shown)
        QCOMPARE(invitations.view().from + invitations.view().game, QByteArray("deePlonk"));
    // The button joins the shown invitation and hides it; when none is shown, nothing is joined.
    invitations.FlatButton2Click();
    QVERIFY(!invitations.view().shown);
    QCOMPARE(joined, shown ? QStringList{"dee - Plonk"} : QStringList());
}

QTEST_GUILESS_MAIN(TestHosting)
#include "tst_hosting.moc"
