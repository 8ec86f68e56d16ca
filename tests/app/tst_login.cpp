
/*
 * Drives the login box and the lobby session against the fixture's local server. It covers the
 * box's own limits and server choices, the LOGIN line built from its answers, and what is
 * remembered for the next box. It also covers how an empty id, an unresolvable host, a refused
 * connection, unwritable settings, a refused login, server texts and a lost connection are
 * handled. Answers to the box come from lobby.script in order, each box shown is recorded in
 * lobby.shown, and prompts go into lobby.prompter.messages. Most checks are therefore counts and
 * contents of those three.
 */
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "app/ui/ConnectionInfoForm.h"
#include "app/ui/lobbyform.h"
#include "platform/Cp1252.h"
#include "platform/IniFile.h"
#include "settings/SettingsStore.h"
#include "support/LobbyWindowFixture.h"

using namespace marlix;
using namespace marlix::test;

class TestLogin : public QObject
{
    Q_OBJECT
private slots:
    void loginBoxLimits();
    void loginBoxOffersServersWithTheirSwitch();
    void loginLine_data();
    void loginLine();
    void rememberedLogin_data();
    void rememberedLogin();
    void emptyUserIdDoesNotConnect();
    void settingsThatCannotBeWritten_data();
    void settingsThatCannotBeWritten();
    void unresolvableHostDoesNotConnect();
    void refusedConnection();
    void loginSuccess();
    void textOptionsReachTheViews();
    void refusedLoginThenLoginAgain_data();
    void refusedLoginThenLoginAgain();
    void boxAnsweredAfterAnEarlierAttemptGotThrough();
    void serverTexts_data();
    void serverTexts();
    void lostConnectionResetsOnce();
    void ownDisconnectIsNotALostConnection();
    void loginBoxAtStartAndOnActivation();
};

void TestLogin::loginBoxLimits()
{
    // The first argument is the server chosen at start; the list holds the built-in servers
    // offered next to it.
    TfrmConnectionInfo box(QStringLiteral("lobby1.example"), {QStringLiteral("lobby2.example"), "127.0.0.1"});
    QCOMPARE(box.windowTitle(), QStringLiteral("Marlix Lobby - Login"));
    auto* userId = box.findChild<QLineEdit*>(QStringLiteral("edtUserId"));
    auto* password = box.findChild<QLineEdit*>(QStringLiteral("edtPassword"));
    // The id takes at most 15 characters and the password at most 9; the typing check below relies
    // on the first limit.
    QCOMPARE(userId->maxLength(), 15);
    QCOMPARE(password->maxLength(), 9);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QVERIFY(box.findChild<QPushButton*>(QStringLiteral("BitBtn2"))->isDefault());
    QVERIFY(!box.findChild<QPushButton*>(QStringLiteral("button_close"))->isEnabled());
    QCOMPARE(box.hostAddress(), QStringLiteral("lobby1.example"));
    // Twenty letters are typed; only the first 15, up to o, are kept.
    QTest::keyClicks(userId, QStringLiteral("abcdefghijklmnopqrst"));
    QCOMPARE(box.userId(), QStringLiteral("abcdefghijklmno"));
    userId->clear();
    // The pipe and caret are dropped and the space stays, so the typed text comes back as abc d.
    QTest::keyClicks(userId, QStringLiteral("a|b^c d"));
    QCOMPARE(box.userId(), QStringLiteral("abc d"));
}

// The server group is shown; a server used before comes back with the switch it was used with,
// one of the built-in list leaves the switch as it is.
void TestLogin::loginBoxOffersServersWithTheirSwitch()
{
    TfrmConnectionInfo box(QStringLiteral("lobby1.example"), {QStringLiteral("lobby2.example")});
    // Recent servers, each with the TLS switch it was last used with. They come first in the combo
    // box, ahead of the built-in list.
    box.setRecentServers({{QStringLiteral("secure.example:9021"), true}, {QStringLiteral("plain.example"), false}});
    box.show();
    auto* address = box.findChild<QComboBox*>(QStringLiteral("edtHostAddress"));
    auto* tls = box.findChild<QCheckBox*>(QStringLiteral("checkbox_tls"));
    QVERIFY(address->isVisible() && tls->isVisible());
    QCOMPARE(box.hostAddress(), QStringLiteral("lobby1.example"));
    // Item order is the two recent servers at 0 and 1, then the built-in lobby2.example at 2.
    QCOMPARE(address->itemText(0), QStringLiteral("secure.example:9021"));
    QCOMPARE(address->itemText(2), QStringLiteral("lobby2.example"));

    // setCurrentIndex does not emit activated, so each choice is emitted by hand. Index 0 (secure)
    // turns TLS on. Index 2 (built-in) leaves it on. Index 1 (plain) turns it off.
    for (const auto& [index, on] : {std::pair{0, true}, std::pair{2, true}, std::pair{1, false}}) {
        address->setCurrentIndex(index);
        emit address->activated(index);
        QCOMPARE(box.tls(), on);
    }
    // The last choice, index 1, decides the address.
    QCOMPARE(box.hostAddress(), QStringLiteral("plain.example"));
}

void TestLogin::loginLine_data()
{
    // Filled like the step's newAccountRecord in loginLine, so record.Write() produces the same
    // tail the client sends after LOGINNEW.
    TVexaUser record;
    record.UserName = "newbie";
    record.Email = "newbie@example.org";
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("newAccount");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("returning player") << "bob"
                                      << "secret" << false << QByteArray("LOGIN|bob|0121|secret");
    QTest::newRow("longest id and password unchanged")
        << "abcdefghijklmno"
        << "123456789" << false << QByteArray("LOGIN|abcdefghijklmno|0121|123456789");
    // é is sent as the single Windows-1252 byte 0xE9, not as UTF-8.
    QTest::newRow("accented name in Windows-1252")
        << QStringLiteral("Ren\u00e9") << "pw" << false << QByteArray("LOGIN|Ren\xe9|0121|pw");
    QTest::newRow("new account") << "newbie"
                                 << "pw" << true << "LOGINNEW|newbie|0121|" + record.Write();
}

void TestLogin::loginLine()
{
    QFETCH(QString, userId);
    QFETCH(QString, password);
    QFETCH(bool, newAccount);
    QFETCH(QByteArray, line);
    Lobby lobby;
    // The scripted answer the login box takes when showloginbox runs below.
    LoginStep step{userId, password};
    step.newAccount = newAccount;
    step.newAccountRecord.UserName = "newbie";
    step.newAccountRecord.Email = "newbie@example.org";
    lobby.script.push_back(step);
    lobby.window->session().login().showloginbox();
    // The status line reports the attempt before any server reply.
    QCOMPARE(lobby.status(), QStringLiteral("Connecting..."));
    QCOMPARE(lobby.server.waitForLine("LOGIN"), line);
    // The session's own name is the id as it went on the wire, the second field of the line.
    QCOMPARE(lobby.window->session().login().ownName(), line.split('|').at(1));
}

void TestLogin::rememberedLogin_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("passwordShownNextTime");
    QTest::newRow("saved") << true << "s3cr\u00e9t";
    QTest::newRow("not saved") << false << "";
}

void TestLogin::rememberedLogin()
{
    QFETCH(bool, save);
    QFETCH(QString, passwordShownNextTime);
    Lobby lobby;
    // The third value is the box's save-password tick.
    lobby.script.push_back({QStringLiteral("carol"), QStringLiteral("s3cr\u00e9t"), save});
    lobby.window->session().login().showloginbox();
    lobby.server.waitForLine("LOGIN");
    const RememberedLogin stored = SettingsStore(lobby.folders()).readLogin();
    QCOMPARE(stored.name, QByteArray("carol"));
    QCOMPARE(stored.save, save);
    // The password is stored as Windows-1252 bytes; it is stored empty when saving was not ticked.
    QCOMPARE(fromCp1252(stored.password), passwordShownNextTime);

    // The next box shows what was remembered.
    lobby.window->session().button_disconnectClick();
    lobby.window->session().login().showloginbox();
    QCOMPARE(lobby.shown.size(), 2);
    QCOMPARE(lobby.shown.back().userId, QStringLiteral("carol"));
    QCOMPARE(lobby.shown.back().password, passwordShownNextTime);
    QCOMPARE(lobby.shown.back().save, save);
}

void TestLogin::emptyUserIdDoesNotConnect()
{
    Lobby lobby;
    lobby.script.push_back({QString(), QStringLiteral("pw")});
    lobby.window->session().login().showloginbox();
    // The box's answer is rejected with a message before any connection or status text.
    QCOMPARE(lobby.prompter.messages, QStringList{"You must enter in a user id."});
    QCOMPARE(lobby.status(), QString());
    // No client reaches the server within 200 ms, and no Name is written to the settings file.
    QVERIFY(!lobby.server.waitForClient(200));
    QVERIFY(!IniFile(lobby.window->session().settings().path()).value("Setting", "Name"));
}

void TestLogin::settingsThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("folderIsAFile"); // else the settings file is a folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("the settings folder is a file") << true << "Not a directory";
    QTest::newRow("the settings file is a folder") << false << "is a directory";
}

void TestLogin::settingsThatCannotBeWritten()
{
    QFETCH(bool, folderIsAFile);
    QFETCH(QString, reason);
    Lobby lobby;
    LobbySession& session = lobby.window->session();
    const QString path = session.settings().path();
    const QString folder = QFileInfo(path).path();
    // Removes the settings folder, then either puts a plain file where the folder was or a
    // directory where the settings file goes. Later writes then fail with the operating system
    // reason given in the row.
    const auto block = [&] {
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(folderIsAFile ? QFile(folder).open(QIODevice::WriteOnly) : QDir().mkpath(path));
    };
    block();

    // The login goes on; the box says which file cannot be written and why.
    QVERIFY(lobby.logIn("bob"));
    // Exactly one message: the first failed write is reported, and the login is not stopped by it.
    QCOMPARE(lobby.prompter.messages.size(), 1);
    const QString box = lobby.prompter.messages.front();
    QVERIFY2(box.contains(QDir::toNativeSeparators(path)) && box.contains(reason), qPrintable(box));

    // Later writes fail without a box each, and what they held stays in force for the run.
    QSignalSpy optionsHidden(&session.optionsController(), &OptionsController::hideWanted);
    // The options panel still closes, once, although its settings cannot be saved.
    session.optionsController().button_doneClick();
    QCOMPARE(optionsHidden.count(), 1);
    session.button_disconnectClick();
    QVERIFY(lobby.logIn("bob"));
    QCOMPARE(lobby.shown.last().userId, QStringLiteral("bob"));
    lobby.window->show();
    // Closing the window writes settings once more; the message count must stay at one.
    QVERIFY(lobby.window->close());
    QCOMPARE(lobby.prompter.messages.size(), 1);

    // The next write that works saves what was kept; a failure after it is told again.
    QVERIFY(QFile::remove(folder) || QDir(folder).removeRecursively());
    QVERIFY(QDir().mkpath(folder));
    session.optionsController().button_doneClick();
    // The first write that works also stores the login name kept in memory since the failures,
    // without a new message.
    QCOMPARE(SettingsStore(lobby.folders()).readLogin().name, QByteArray("bob"));
    QCOMPARE(lobby.prompter.messages.size(), 1);
    // Blocked again after a success, the next failure is reported: the count goes from 1 to 2.
    block();
    session.optionsController().button_doneClick();
    QCOMPARE(lobby.prompter.messages.size(), 2);
}

void TestLogin::unresolvableHostDoesNotConnect()
{
    // An empty server address resolves to nothing; the connection must not fall back to the host
    // it used before.
    Lobby lobby{{}, QString()};
    // Points the connection at the live fake server beforehand. A fallback to the old host would
    // then reach it and be caught by waitForClient below.
    lobby.window->session().connection().SetHost(lobby.server.host());
    lobby.script.push_back({QStringLiteral("bob"), QStringLiteral("pw")});
    lobby.window->session().login().showloginbox();
    QTRY_COMPARE(lobby.prompter.messages, QStringList{"Unable to Connect, Please try again later!"});
    QCOMPARE(lobby.status(), QStringLiteral("Unable to Connect, Please try again later!"));
    QVERIFY(!lobby.server.waitForClient(200));
}

void TestLogin::refusedConnection()
{
    // Takes a free local port and closes the listener, so the connect attempt below is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    Lobby lobby{{}, QStringLiteral("127.0.0.1"), port};
    lobby.script.push_back({QStringLiteral("bob"), QStringLiteral("pw")});
    lobby.window->session().login().showloginbox();
    QTRY_COMPARE(lobby.prompter.messages, QStringList{"Unable to Connect, Please try again later!"});
    // The status line says how the attempt ended, not that it is still under way.
    QCOMPARE(lobby.status(), QStringLiteral("Unable to Connect, Please try again later!"));
    QVERIFY(lobby.find<QPushButton>("button_connect")->isEnabled());
    QCOMPARE(lobby.shown.size(), 1);
    // The attempt is over: activating the window offers the login box again.
    lobby.window->FormActivate();
    QCOMPARE(lobby.shown.size(), 2);
}

void TestLogin::loginSuccess()
{
    Lobby lobby;
    // Opens the alerts and ignore list panels before login; the stacks must still show the games
    // and lobby lists after it.
    lobby.find<QAbstractButton>("button_alerts")->click();
    lobby.find<QAbstractButton>("button_ignorelist")->click();
    // One favourite is written under Favs while Setting/Favs says 0; the list must still hold that
    // one entry after login.
    QVERIFY(IniFile(lobby.window->session().settings().path()).writeString("Favs", "0", "Word Race"));
    QVERIFY(IniFile(lobby.window->session().settings().path()).writeInteger("Setting", "Favs", 0));
    QVERIFY(lobby.logIn());
    QVERIFY(!lobby.find<QPushButton>("button_connect")->isEnabled());
    QVERIFY(lobby.find<QPushButton>("button_disconnect")->isEnabled());
    QVERIFY(lobby.find<QPushButton>("button_download")->isEnabled());
    QVERIFY(!lobby.find<QAction>("Connect1")->isEnabled());
    QVERIFY(lobby.find<QAction>("Disconnect1")->isEnabled());
    QCOMPARE(lobby.find<QStackedWidget>("stack_top")->currentWidget()->objectName(), QStringLiteral("panel_gameslist"));
    QCOMPARE(lobby.find<QStackedWidget>("stack_bottom")->currentWidget()->objectName(),
             QStringLiteral("panel_lobbylist"));
    QVERIFY(!lobby.find<QWidget>("image_select")->isHidden());
    // The session's periodic timer only runs once logged in.
    QVERIFY(lobby.find<QTimer>("Timer1")->isActive());
    QCOMPARE(lobby.find<QListView>("listbox_favs")->model()->rowCount(), 1);
    QVERIFY(lobby.prompter.messages.isEmpty());
}

void TestLogin::textOptionsReachTheViews()
{
    Lobby lobby;
    // The list's size before login, to show that an unreadable Boxtextsize leaves it unchanged.
    const int listSize = lobby.find<QWidget>("lbnames")->font().pointSize();
    IniFile ini(lobby.window->session().settings().path());
    QVERIFY(ini.writeString("Setting", "Textfont", "DejaVu Serif"));
    QVERIFY(ini.writeString("Setting", "Textsize", "13"));
    // Not a number, so the list font size must stay as it was.
    QVERIFY(ini.writeString("Setting", "Boxtextsize", "abc"));
    QVERIFY(lobby.logIn());
    for (const char* view : {"mainchat_gameroom", "tourneychat", "listbox_friends", "lbsubjects", "lbnames",
                             "listbox_gameroom", "TreeView_gamelist", "memo_news", "listbox_alerts"})
        QCOMPARE(lobby.find<QWidget>(view)->font().family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(lobby.find<QWidget>("mainchat_gameroom")->font().pointSize(), 13);
    QCOMPARE(lobby.find<QWidget>("tourneychat")->font().pointSize(), 13);
    // "abc" is no size: the lists keep theirs.
    QCOMPARE(lobby.find<QWidget>("lbnames")->font().pointSize(), listSize);
    // The text font reaches the chat and list views only, not the status label.
    QVERIFY(lobby.find<QWidget>("label_status")->font().family() != QStringLiteral("DejaVu Serif"));
}

void TestLogin::refusedLoginThenLoginAgain_data()
{
    QTest::addColumn<QByteArray>("refusal");
    QTest::addColumn<QString>("shown");
    QTest::newRow("the server's text") << QByteArray("LOGIN|FAILED|Wrong password, try again.")
                                       << QStringLiteral("Wrong password, try again.");
    // A refusal without text, or with an empty text, shows the client's own fallback message.
    QTest::newRow("no text") << QByteArray("LOGIN|FAILED") << QStringLiteral("The server refused the login.");
    QTest::newRow("an empty text") << QByteArray("LOGIN|FAILED|") << QStringLiteral("The server refused the login.");
}

void TestLogin::refusedLoginThenLoginAgain()
{
    QFETCH(QByteArray, refusal);
    QFETCH(QString, shown);
    Lobby lobby;
    int attempts = 0;
    // The first LOGIN gets the row's refusal and every later one a success for bob. attempts is
    // shared by reference, so its count survives between calls.
    lobby.server.respond("LOGIN|", [&attempts, refusal](const QByteArray&) {
        TVexaUser user;
        user.UserName = "bob";
        return ++attempts == 1 ? QByteArrayList{refusal} : QByteArrayList{"LOGIN|SUCCESS|" + user.Write()};
    });
    // Two scripted answers: the refused password first, then the one that works on the box shown
    // after the refusal.
    lobby.script.push_back({QStringLiteral("bob"), QStringLiteral("wrong"), false});
    lobby.script.push_back({QStringLiteral("bob"), QStringLiteral("right"), false});
    lobby.window->session().login().showloginbox();
    QTRY_COMPARE(lobby.status(), QStringLiteral("Welcome to The Lobby!"));
    QCOMPARE(lobby.prompter.messages, QStringList{shown});
    // The box came back with the remembered name, over the failure in the status line.
    QCOMPARE(lobby.shown.size(), 2);
    QCOMPARE(lobby.shown.back().userId, QStringLiteral("bob"));
    QCOMPARE(lobby.shown.back().status, QStringLiteral("Log in Failed"));
    // The refused attempt closed its connection, so the second login comes over a new one.
    QCOMPARE(lobby.server.connectionCount(), 2);
    QByteArrayList logins;
    for (const QByteArray& line : lobby.server.received()) {
        if (line.startsWith("LOGIN|"))
            logins.append(line);
    }
    QCOMPARE(logins, (QByteArrayList{"LOGIN|bob|0121|wrong", "LOGIN|bob|0121|right"}));
    // The refused login was closed by the client: no lost-connection handling.
    QCOMPARE(lobby.lostConnections, 0);
}

void TestLogin::boxAnsweredAfterAnEarlierAttemptGotThrough()
{
    Lobby lobby;
    // A saved friend; the friend list must be filled from it once bob's login succeeds.
    lobby.saveFriends({"carla"});
    TVexaUser user;
    user.UserName = "bob";
    lobby.server.respond("LOGIN|", {"LOGIN|SUCCESS|" + user.Write()});
    lobby.script.push_back({QStringLiteral("bob"), QStringLiteral("pw")});
    lobby.window->session().login().showloginbox();
    // Connect again while the first attempt is on its way; that attempt logs in while the box is open.
    lobby.whileBoxOpen = [&lobby] {
        QVERIFY(QTest::qWaitFor([&lobby] { return lobby.status() == QLatin1String("Welcome to The Lobby!"); }));
    };
    lobby.script.push_back({QStringLiteral("carol"), QStringLiteral("other")});
    // Opens a second box scripted with carol. Its answer must not replace bob's login, start a
    // second connection or overwrite the saved name.
    lobby.window->session().login().button_connectClick();
    QCOMPARE(lobby.shown.size(), 2);
    QCOMPARE(lobby.status(), QStringLiteral("Welcome to The Lobby!"));
    QCOMPARE(lobby.window->session().login().ownName(), QByteArray("bob"));
    QCOMPARE(SettingsStore(lobby.folders()).readLogin().name, QByteArray("bob"));
    // The friend list shows the saved friend once bob's login completes.
    QCOMPARE(lobby.state().listbox_friends().entries(), QByteArrayList{"1carla"});
    QVERIFY(lobby.window->session().connection().Active());
    QCOMPARE(lobby.server.connectionCount(), 1);
}

void TestLogin::serverTexts_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("hostShown");
    QTest::newRow("server error") << QByteArray("ERROR|That room is full.") << "That room is full." << false;
    QTest::newRow("cannot join them, any case") << QByteArray("ERROR|Players Cannot Join Them: check your router")
                                                << "Players Cannot Join Them: check your router" << true;
    QTest::newRow("Windows-1252 text") << QByteArray("ERROR|Caf\xe9 closed") << QStringLiteral("Caf\u00e9 closed")
                                       << false;
    QTest::newRow("finished") << QByteArray("FINISHED|The tournament is over.") << "The tournament is over." << false;
}

void TestLogin::serverTexts()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, message);
    QFETCH(bool, hostShown);
    Lobby lobby;
    QVERIFY(lobby.logIn());
    // Hidden first, so that their state afterwards comes only from the server text.
    lobby.find<QWidget>("button_host")->hide();
    lobby.find<QWidget>("image_connection")->hide();
    lobby.server.send(line);
    QTRY_COMPARE(lobby.prompter.messages, QStringList{message});
    // A server text shows a message but leaves the status line and the connection as they were.
    QCOMPARE(lobby.status(), QStringLiteral("Welcome to The Lobby!"));
    QCOMPARE(!lobby.find<QWidget>("button_host")->isHidden(), hostShown);
    QCOMPARE(!lobby.find<QWidget>("image_connection")->isHidden(), hostShown);
    QVERIFY(lobby.window->session().connection().Active());
}

void TestLogin::lostConnectionResetsOnce()
{
    Lobby lobby;
    QVERIFY(lobby.logIn());
    // Fills the chat, tournament chat, typed line, game label and two panels, so the reset below
    // has something to clear in each.
    lobby.window->session().chat().addlinetochat(QStringLiteral("hello"), Qt::black);
    lobby.window->session().news().addlinetotchat(QStringLiteral("cup tonight"), Qt::black);
    lobby.find<QLineEdit>("mychat_gameroom")->setText(QStringLiteral("half typed"));
    lobby.find<QLabel>("label_ingame")->setText(QStringLiteral("In a game"));
    lobby.find<QWidget>("panel_gameroom")->show();
    lobby.find<QWidget>("panel_news")->show();

    // The reset as it stays when the client is not to log in again by itself.
    lobby.window->session().optionsController().switchClick(OptionSwitch::Reconnect);
    // The server side drops the connection, which the client must treat as lost.
    lobby.server.resetClient();
    QTRY_COMPARE(lobby.status(), QStringLiteral("You are Disconnected."));
    QCOMPARE(lobby.prompter.messages, QStringList{"Connection to Server has been lost."});
    // The lost-connection handling runs exactly once for one drop, and again not at all for the
    // later fresh login.
    QCOMPARE(lobby.lostConnections, 1);
    QVERIFY(lobby.find<QPushButton>("button_connect")->isEnabled());
    QVERIFY(!lobby.find<QPushButton>("button_disconnect")->isEnabled());
    QVERIFY(lobby.paneText("mainchat_gameroom").isEmpty());
    QVERIFY(lobby.paneText("tourneychat").isEmpty());
    QVERIFY(lobby.find<QLineEdit>("mychat_gameroom")->text().isEmpty());
    QVERIFY(lobby.find<QLabel>("label_ingame")->text().isEmpty());
    QVERIFY(lobby.find<QWidget>("panel_gameroom")->isHidden());
    QVERIFY(lobby.find<QWidget>("panel_news")->isHidden());

    // Log in again without restarting.
    lobby.server.clearReceived();
    QVERIFY(lobby.logIn());
    QCOMPARE(lobby.lostConnections, 1);
}

void TestLogin::ownDisconnectIsNotALostConnection()
{
    Lobby lobby;
    QVERIFY(lobby.logIn());
    lobby.find<QPushButton>("button_disconnect")->click();
    QCOMPARE(lobby.status(), QStringLiteral("You are Disconnected."));
    // The client's own disconnect closes the socket, yet neither lostConnections nor any message
    // is raised.
    QVERIFY(lobby.server.waitForClientGone());
    QVERIFY(!lobby.window->session().connection().Active());
    QVERIFY(lobby.find<QAction>("Connect1")->isEnabled());
    QCOMPARE(lobby.lostConnections, 0);
    QVERIFY(lobby.prompter.messages.isEmpty());
}

void TestLogin::loginBoxAtStartAndOnActivation()
{
    Lobby lobby;
    int nestedBoxes = 0;
    // Activates the window while a box is already open; any box this adds is counted as nested,
    // and there must be none.
    lobby.whileBoxOpen = [&] {
        const qsizetype before = lobby.shown.size();
        lobby.window->FormActivate();
        nestedBoxes += int(lobby.shown.size() - before);
    };
    lobby.window->show();
    // Showing the window brings up exactly one login box.
    QTRY_COMPARE(lobby.shown.size(), 1);
    QCOMPARE(nestedBoxes, 0);
    QVERIFY(!lobby.window->session().login().loginBoxOpen());

    // Activated again while not connected: the box once more.
    lobby.window->FormActivate();
    QCOMPARE(lobby.shown.size(), 2);

    // Activated while connected: nothing.
    lobby.whileBoxOpen = nullptr;
    QVERIFY(lobby.logIn());
    const qsizetype boxes = lobby.shown.size();
    // While connected, activation must not show a box; the count stays as it was.
    lobby.window->FormActivate();
    QCOMPARE(lobby.shown.size(), boxes);
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
