
/*
 * Checks the main lobby window through the Lobby fixture, which builds a Tlobby from the saved
 * values it is given and connects it to a test server. Static checks look up controls, menus and
 * panels by object name. Layout checks feed saved values in, show the window, and compare the
 * geometry and splitter sizes it settles on or writes back at close. Protocol checks log in, push
 * lines such as JOINSUBJECT and ADDGUEST through lobby.server.send, and wait with QTRY_ for lists,
 * labels and panes to follow, because the window reacts from its event loop. The last tests drive
 * WidgetPrompter's modal boxes from a zero-delay timer that runs inside the box's own loop.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "app/ui/ConnectionInfoForm.h"
#include "app/ui/WidgetPrompter.h"
#include "app/ui/lobbyform.h"
#include "lobby/ui/ChatInput.h"
#include "lobby/ui/LobbyListView.h"
#include "lobby/ui/LobbyTreeView.h"
#include "platform/IniFile.h"
#include "platform/InstallRecords.h"
#include "platform/NamedLock.h"
#include "settings/SettingsStore.h"
#include "support/LobbyWindowFixture.h"

using namespace marlix;
using namespace marlix::test;

// Every slot that needs the window builds its own Lobby, so neither saved settings nor server
// state carry over from one test to the next.
class TestLobbyForm : public QObject
{
    Q_OBJECT
private slots:
    // The sound requests are checked by their log lines, whatever the machine's logging rules say.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("marlix.sound.debug=true")); }
    void namedControls_data();
    void namedControls();
    void menus_data();
    void menus();
    void tabButtonsSwitchPanels_data();
    void tabButtonsSwitchPanels();
    void welcomePanel();
    void boundsAtShow_data();
    void boundsAtShow();
    void layoutWrittenAtClose();
    void splitterDragStopsAtMinimum_data();
    void splitterDragStopsAtMinimum();
    void closeKeepsSavedMessageWindowPositions();
    void holdsLobbyLock();
    void joinSubjectFillsOnlineList();
    void friendArrival();
    void gameRoom_data();
    void gameRoom();
    void alertBoxAndLabel();
    void joinFromTheGamesTree();
    void lostConnectionEmptiesLobby();
    void playerMenuStoresList_data();
    void playerMenuStoresList();
    void widgetPrompterAnswers_data();
    void widgetPrompterAnswers();
    void boxesShowTextAsText();
    void riskyQuestionDefaultsToNo();
    void chatInputWhileDisconnected();
};

// One row per control: its object name and a class it must inherit. inherits() walks the
// meta-object chain, so a subclass passes too. Custom classes are written with their namespace,
// because that is how className() reports them.
void TestLobbyForm::namedControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("type");
    const QList<QPair<const char*, const char*>> controls{
        {"button_connect", "QPushButton"},
        {"button_disconnect", "QPushButton"},
        {"button_download", "QPushButton"},
        {"button_help", "QPushButton"},
        {"button_mail", "QToolButton"},
        {"panel_main", "QWidget"},
        {"Splitter1", "QSplitter"},
        {"Splitter2", "QSplitter"},
        {"panel_leftside1", "QWidget"},
        {"panel_top", "QWidget"},
        {"panel_bottom", "QWidget"},
        {"button_gameslist", "QToolButton"},
        {"button_tourney", "QToolButton"},
        {"button_alerts", "QToolButton"},
        {"panel_gameslist", "QWidget"},
        {"lbsubjects", "marlix::ui::LobbyTreeView"},
        {"panel_tourney", "QWidget"},
        {"tourneychat", "marlix::ui::ChatView"},
        {"panel_alerts", "QWidget"},
        {"listbox_alerts", "marlix::ui::ChatView"},
        {"mychat", "marlix::ui::ChatInput"},
        {"button_lobbylist", "QToolButton"},
        {"button_Friendslist", "QToolButton"},
        {"button_ignorelist", "QToolButton"},
        {"panel_lobbylist", "QWidget"},
        {"lbnames", "marlix::ui::LobbyListView"},
        {"panel_friendslist", "QWidget"},
        {"listbox_friends", "marlix::ui::LobbyListView"},
        {"panel_ignorelist", "QWidget"},
        {"listbox_ignored", "marlix::ui::LobbyListView"},
        {"panel_rightside", "QWidget"},
        {"label_status", "QLabel"},
        {"label_ingame", "QLabel"},
        {"panel_game", "QWidget"},
        {"image_select", "QLabel"},
        {"panel_news", "QWidget"},
        {"memo_news", "marlix::ui::ChatView"},
        {"panel_gameroom", "QWidget"},
        {"label_gamename", "QLabel"},
        {"label_playerslist", "QLabel"},
        {"label_friendslist", "QLabel"},
        {"label_ignorelist", "QLabel"},
        {"label_gamelist", "QLabel"},
        {"label_games", "QLabel"},
        {"memo_empty", "QWidget"},
        {"button_leavegameroom", "QPushButton"},
        {"button_ladder", "QPushButton"},
        {"checkbox_alert", "QCheckBox"},
        {"Label6", "QLabel"},
        {"mainchat_gameroom", "marlix::ui::ChatView"},
        {"mychat_gameroom", "marlix::ui::ChatInput"},
        {"listbox_gameroom", "marlix::ui::LobbyListView"},
        {"TreeView_gamelist", "marlix::ui::LobbyTreeView"},
        {"button_host", "QPushButton"},
        {"image_connection", "marlix::ui::SwitchButton"},
        {"button_private", "QPushButton"},
        {"button_cannothost", "QPushButton"},
        {"panel_hosting", "QFrame"},
        {"button_Hosting", "QPushButton"},
        {"image_roomimage", "QLabel"},
        {"panel_create", "QWidget"},
        {"panel_beginning", "QWidget"},
        {"memo_beginning", "QTextBrowser"},
        {"Memo1", "QListView"},
        {"listbox_messages", "QListView"},
        {"listbox_messagefrom", "QListView"},
        {"listbox_favs", "QListView"},
        {"MainMenu1", "QMenuBar"},
        {"Timer1", "QTimer"},
    };
    // The row name is the control name, so a failing row says which control is missing or has the
    // wrong type.
    for (const auto& [name, type] : controls)
        QTest::newRow(name) << QString::fromLatin1(name) << QByteArray(type);
}

void TestLobbyForm::namedControls()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, type);
    Lobby lobby;
    // The title check runs in every row, because each row builds a fresh window.
    QCOMPARE(lobby.window->windowTitle(), QStringLiteral("The Lobby"));
    // findChildren searches recursively. It also reaches into owned secondary windows and picks up
    // non-widget children such as the QTimer "Timer1" and the menu bar's actions.
    QList<QObject*> found = lobby.window->findChildren<QObject*>(name);
    // The secondary windows the main window owns have controls of the same names in them.
    found.removeIf([&lobby](QObject* object) {
        // Only widgets that sit in another top-level window are dropped. Non-widgets give null
        // from qobject_cast and stay, so "Timer1" is still counted.
        const auto* widget = qobject_cast<QWidget*>(object);
        return widget && widget->window() != lobby.window.get();
    });
    // Exactly one match. Two controls of the same name inside the main window fail here, as does a
    // missing one.
    QCOMPARE(found.size(), 1);
    // On failure the message is the class actually found, for example "QFrame" where a QPushButton
    // was expected.
    QVERIFY2(found.front()->inherits(type.constData()), found.front()->metaObject()->className());
}

void TestLobbyForm::menus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("shortcuts");
    // A separator is an action with empty text and no shortcut, so it shows up as "" in both
    // lists. The lists line up entry by entry: File has seven entries, two of them separators.
    QTest::newRow("File")
        << "File" << QStringList{"Connect", "Disconnect", "", "View Welcoming Message", "Learn More About Ladder Games",
                                 "",        "Exit"}
        << QStringList{"", "", "", "", "", "", ""};
    QTest::newRow("Options") << "Options"
                             << QStringList{"Settings",
                                            "",
                                            "Clear Game Lobby Chat",
                                            "Turn Off Game Lobby Chat",
                                            "Turn Off Private Messages",
                                            "",
                                            "View Private Message Log",
                                            "View Alert List",
                                            "",
                                            "Lobby Assisted Hosting"}
                             << QStringList{"Ctrl+W", "", "Ctrl+G", "", "", "", "", "", "", ""};
    QTest::newRow("Help") << "Help" << QStringList{"Help", "Restore Socket", "", "About"}
                          << QStringList{"F1", "", "", ""};
}

void TestLobbyForm::menus()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    QFETCH(QStringList, shortcuts);
    Lobby lobby;
    QMenu* found = nullptr;
    // The menu is matched by its title text among the menu bar's actions. If two titles matched,
    // the later one would be kept.
    for (QAction* action : lobby.window->menuBar()->actions()) {
        if (action->text() == menu)
            found = action->menu();
    }
    QVERIFY(found);
    QStringList texts;
    QStringList keys;
    for (QAction* action : found->actions()) {
        texts.append(action->text());
        // An action with no shortcut gives an empty string, which keeps the shortcut list as long
        // as the item list.
        keys.append(action->shortcut().toString());
    }
    // Comparing whole lists checks order and count, not only that each item exists.
    QCOMPARE(texts, items);
    QCOMPARE(keys, shortcuts);
}

void TestLobbyForm::tabButtonsSwitchPanels_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("stack");
    QTest::addColumn<QString>("panel");
    QTest::newRow("tourney") << "button_tourney"
                             << "stack_top"
                             << "panel_tourney";
    QTest::newRow("alerts") << "button_alerts"
                            << "stack_top"
                            << "panel_alerts";
    QTest::newRow("friends") << "button_Friendslist"
                             << "stack_bottom"
                             << "panel_friendslist";
    QTest::newRow("ignored") << "button_ignorelist"
                             << "stack_bottom"
                             << "panel_ignorelist";
}

void TestLobbyForm::tabButtonsSwitchPanels()
{
    QFETCH(QString, button);
    QFETCH(QString, stack);
    QFETCH(QString, panel);
    Lobby lobby;
    auto* panels = lobby.window->findChild<QStackedWidget*>(stack);
    // Precondition: the target panel must not already be showing, or the click would prove
    // nothing.
    QVERIFY(panels->currentWidget()->objectName() != panel);
    lobby.window->findChild<QAbstractButton*>(button)->click();
    QCOMPARE(panels->currentWidget()->objectName(), panel);
    // The tab button also stays checked afterwards, marking the panel now in front.
    QVERIFY(lobby.window->findChild<QAbstractButton*>(button)->isChecked());
}

void TestLobbyForm::welcomePanel()
{
    Lobby lobby;
    lobby.window->show();
    auto* welcome = lobby.find<QWidget>("panel_beginning");
    // No name remembered: the first visit is welcomed when the login box opens.
    QTRY_COMPARE(lobby.shown.size(), 1);
    QVERIFY(welcome->isVisible());
    // The welcome panel's own close button hides it.
    lobby.window->findChild<QPushButton*>(QStringLiteral("button_closewelcome"))->click();
    QVERIFY(!welcome->isVisible());
    // The File menu's "View Welcoming Message" action brings the panel back after it was closed.
    lobby.window->findChild<QAction*>(QStringLiteral("ViewWelcomingMessage1"))->trigger();
    QVERIFY(welcome->isVisible());
}

void TestLobbyForm::boundsAtShow_data()
{
    QTest::addColumn<SavedValues>("saved");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<int>("panelTop");
    QTest::addColumn<int>("panelLeftside1");
    // The off-screen rows depend on the real primary screen, so their expected bounds come from
    // startingBounds for that same screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // With nothing saved, the window opens at the built-in frame (3, 2, 772, 561), with panel_top
    // 258 high and panel_leftside1 232 wide.
    QTest::newRow("nothing saved") << SavedValues{} << QRect(3, 2, 772, 561) << 258 << 232;
    QTest::newRow("saved on screen") << SavedValues{{"Left", 10},    {"Top", 20},        {"Width", 780},
                                                    {"Height", 570}, {"panel_top", 150}, {"panel_leftside1", 300}}
                                     << QRect(10, 20, 780, 570) << 150 << 300;
    // Left is set to the screen width minus 100, so most of the window would lie past the right
    // edge. The saved position is dropped for the starting bounds, and the panes keep their
    // defaults.
    QTest::newRow("saved partly off screen")
        << SavedValues{{"Left", screen.width() - 100}, {"Top", 20}} << startingBounds(screen) << 258 << 232;
    // Coordinates near the int limit are rejected in the same way and also give the starting
    // bounds.
    QTest::newRow("saved far beyond any screen")
        << SavedValues{{"Left", 2147483000}, {"Top", 2147483000}} << startingBounds(screen) << 258 << 232;
    // A saved panel_top of 20 is raised to 77, the upper pane's minimum also used by the splitter
    // drag test. The left side's 100 is raised to 232.
    QTest::newRow("panes below their minimum")
        << SavedValues{{"panel_top", 20}, {"panel_leftside1", 100}} << QRect(3, 2, 772, 561) << 77 << 232;
    // A saved width of 5000 cannot fit. The left side is cut to 436, which leaves panel_rightside
    // at least kMinPanelRightsideWidth, as checked below.
    QTest::newRow("left side wider than the window leaves the right side its minimum")
        << SavedValues{{"panel_leftside1", 5000}} << QRect(3, 2, 772, 561) << 258 << 436;
}

void TestLobbyForm::boundsAtShow()
{
    QFETCH(SavedValues, saved);
    QFETCH(QRect, bounds);
    QFETCH(int, panelTop);
    QFETCH(int, panelLeftside1);
    Lobby lobby{saved};
    Tlobby& window = *lobby.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The smallest client area wins over a starting size below it.
    const QSize frame = window.frameGeometry().size() - window.size();
    // The expected frame keeps the saved top-left corner. Its client size is the saved frame size
    // minus the window border, grown to minimumSize where smaller, with the border then added
    // back. A saved height whose client part is below the minimum therefore comes out taller.
    QCOMPARE(window.frameGeometry(),
             QRect(bounds.topLeft(), (bounds.size() - frame).expandedTo(window.minimumSize()) + frame));
    // The pane sizes are read after the window is exposed, once the splitters have applied the
    // saved or clamped values.
    QCOMPARE(lobby.find<QWidget>("panel_top")->height(), panelTop);
    QCOMPARE(lobby.find<QWidget>("panel_leftside1")->width(), panelLeftside1);
    QVERIFY(lobby.find<QWidget>("panel_rightside")->width() >= kMinPanelRightsideWidth);
}

void TestLobbyForm::layoutWrittenAtClose()
{
    // A saved height of 300 is below the smallest client area. panel_top and panel_createtop are
    // saved to check that close writes them back as they were.
    Lobby lobby{{{"Height", 300}, {"panel_top", 140}, {"panel_createtop", 60}}};
    lobby.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(lobby.window.get()));
    // Too low a window is raised to the smallest client area at once.
    QVERIFY(lobby.window->centralWidget()->height() >= kMinClientHeight);
    // Moving and resizing after showing makes sure close writes the current state rather than
    // echoing the saved values.
    lobby.window->move(40, 30);
    auto* splitter = lobby.window->findChild<QSplitter*>(QStringLiteral("Splitter1"));
    // The left side gets exactly 260. The right side gets the rest of the splitter width after the
    // handle.
    splitter->setSizes({260, splitter->width() - splitter->handleWidth() - 260});
    lobby.window->close();

    // A new SettingsStore on the fixture's folders reads back what the window wrote when it
    // closed.
    const WindowLayout written = SettingsStore(lobby.folders()).RestoreFormPositionGlobal();
    QCOMPARE(written.bounds(), lobby.window->frameGeometry());
    QCOMPARE(QPoint(written.left, written.top), QPoint(40, 30));
    // The stored height is the raised one, not the 300 that was loaded.
    QVERIFY(written.height > 300);
    QCOMPARE(written.panelTop, 140);
    QCOMPARE(written.panelLeftside1, 260);
    QCOMPARE(written.panelCreateTop, 60);
    // No panel_createleft value was saved; 19 is the value the window is expected to write for it.
    QCOMPARE(written.panelCreateLeft, 19);
}

void TestLobbyForm::splitterDragStopsAtMinimum_data()
{
    QTest::addColumn<QString>("splitter");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<QString>("pane");
    QTest::addColumn<int>("minimum");
    // A 2000-pixel drag is far larger than any pane, so only the minimum can stop it. The upper
    // pane stops at 77 and the lower at 60. Splitter2 is dragged vertically and Splitter1
    // horizontally.
    QTest::newRow("upper left pane") << "Splitter2" << QPoint(0, -2000) << "panel_top" << 77;
    QTest::newRow("lower left pane") << "Splitter2" << QPoint(0, 2000) << "panel_bottom" << 60;
    // Dragging Splitter1 left squeezes panel_leftside1 to 232. Dragging it right squeezes
    // panel_rightside to 320.
    QTest::newRow("left side") << "Splitter1" << QPoint(-2000, 0) << "panel_leftside1" << 232;
    QTest::newRow("right side") << "Splitter1" << QPoint(2000, 0) << "panel_rightside" << 320;
}

void TestLobbyForm::splitterDragStopsAtMinimum()
{
    QFETCH(QString, splitter);
    QFETCH(QPoint, drag);
    QFETCH(QString, pane);
    QFETCH(int, minimum);
    Lobby lobby;
    lobby.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(lobby.window.get()));
    auto* split = lobby.window->findChild<QSplitter*>(splitter);
    auto* dragged = lobby.window->findChild<QWidget*>(pane);
    const bool vertical = split->orientation() == Qt::Vertical;
    // The size that counts is along the splitter's axis: height in the vertical splitter, width in
    // the horizontal one.
    const auto paneSize = [vertical, dragged] { return vertical ? dragged->height() : dragged->width(); };
    // Both panes well above their minimum, so the drag has room to go wrong.
    const int room = (vertical ? split->height() : split->width()) - split->handleWidth();
    // The room is split in half, with any odd pixel going to the second pane. For example, room
    // 501 gives sizes 250 and 251.
    split->setSizes({room / 2, room - room / 2});
    QVERIFY(paneSize() > minimum);
    // Index 1 is the handle between the first and second widgets. In QSplitter the handle at index
    // 0 is always hidden.
    QWidget* handle = split->handle(1);
    const QPoint grip = handle->rect().center();
    // Press, move and release are all in the handle's own coordinates. The release lands at the
    // grip point plus the drag offset.
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + drag);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + drag);
    // The pane ends at its minimum exactly, neither past it nor short of it.
    QCOMPARE(paneSize(), minimum);
}

void TestLobbyForm::closeKeepsSavedMessageWindowPositions()
{
    // The window is closed without ever being shown. The private message window positions loaded
    // from settings must still be written back unchanged.
    Lobby lobby{{{"Pmtotop", 400}, {"Pmfromleft", 17}}};
    lobby.window->close();
    // The values are read back through loadinifile into pmPositions: Pmtotop becomes toTop and
    // Pmfromleft becomes fromLeft.
    const PmPositions positions = SettingsStore(lobby.folders()).loadinifile().pmPositions;
    QCOMPARE(positions.toTop, 400);
    QCOMPARE(positions.fromLeft, 17);
}

void TestLobbyForm::holdsLobbyLock()
{
    // Before any window exists, no process holds the "lobby" lock. Otherwise the checks below
    // could pass because of some other holder.
    QVERIFY(!NamedLock::isHeldAnywhere(QStringLiteral("lobby")));
    {
        Lobby lobby;
        // Building the fixture is enough to take the lock; the window does not need to be shown.
        QVERIFY(NamedLock::isHeldAnywhere(QStringLiteral("lobby")));
        // A second copy of the program starts all the same.
        Lobby second;
        QVERIFY(second.window->findChild<QPushButton*>(QStringLiteral("button_connect"))->isEnabled());
    }
    // Once both fixtures are destroyed at the end of the block, the lock is free again.
    QVERIFY(!NamedLock::isHeldAnywhere(QStringLiteral("lobby")));
}

void TestLobbyForm::joinSubjectFillsOnlineList()
{
    Lobby lobby;
    QVERIFY(lobby.logIn("me"));
    QCOMPARE(lobby.text("label_playerslist"), QStringLiteral("Players Online(0)"));
    // Each player entry after the room name is separated by '|', with its fields separated by '+'.
    // The client itself, "me", is one of the three entries, so the count reads 3.
    lobby.server.send("JOINSUBJECT|Lobby Chat|amy+3+Lobby Chat+|bob+7+Plonk+|me+1+Lobby Chat+");
    QTRY_COMPARE(lobby.text("label_playerslist"), QStringLiteral("Players Online(3)"));
    QTRY_COMPARE(lobby.rows("lbnames"), 3);
    const QModelIndex first = lobby.find<ui::LobbyListView>("lbnames")->model()->index(0, 0);
    // The row text is the entry with '+' turned into ':', so "amy+3+Lobby Chat+" becomes
    // "amy:3:Lobby Chat:".
    QCOMPARE(first.data(SortedNodeModel::TextRole).toByteArray(), QByteArray("amy:3:Lobby Chat:"));
    // The status line shows one of the LobbyState::Greetings strings; which one is not fixed.
    QVERIFY(QStringList(std::begin(LobbyState::Greetings), std::end(LobbyState::Greetings)).contains(lobby.status()));
    QVERIFY(lobby.find<QWidget>("panel_gameroom")->isHidden());
    // The players who are there when the client enters arrive silently.
    QVERIFY(lobby.paneText("listbox_alerts").isEmpty());
}

void TestLobbyForm::friendArrival()
{
    Lobby lobby;
    lobby.saveFriends({"carla", "zed"});
    QVERIFY(lobby.logIn("me"));
    const FriendsListModel& friends = lobby.state().listbox_friends();
    // Saved friends are listed in their saved order, each prefixed with "1" before any of them has
    // been seen online.
    QCOMPARE(friends.entries(), (QByteArrayList{"1carla", "1zed"}));
    QCOMPARE(lobby.text("label_friendslist"), QStringLiteral("Friends List(2)"));
    lobby.server.send("JOINSUBJECT|Lobby Chat|amy+3+Lobby Chat+");
    QTRY_COMPARE(lobby.rows("lbnames"), 1);
    // The housekeeping timer ends the quiet period of entering the room.
    QVERIFY(lobby.state().joining());
    QTRY_VERIFY(!lobby.state().joining());

    // The sound request is logged as a debug line, which initTestCase enables.
    // QTest::ignoreMessage both hides the line and fails the test if it is never logged.
    QTest::ignoreMessage(QtDebugMsg, "play friends");
    lobby.server.send("ADDGUEST|carla+4+Plonk+");
    // Carla's entry turns from "1carla" to "0carla" once she arrives, while zed's entry and the
    // list order stay as they were.
    QTRY_COMPARE(friends.entries(), (QByteArrayList{"0carla", "1zed"}));
    QTRY_COMPARE(lobby.paneText("listbox_alerts"), QStringLiteral("carla has connected."));
    // The arrival line in the alerts pane is the first line there and is drawn in kBlue.
    QCOMPARE(lobby.find<ui::ChatView>("listbox_alerts")->lines()->line(0).colour, kBlue);
    // The count goes from 1 to 2 as carla joins amy.
    QTRY_COMPARE(lobby.text("label_playerslist"), QStringLiteral("Players Online(2)"));
}

void TestLobbyForm::gameRoom_data()
{
    QTest::addColumn<QByteArray>("room");
    QTest::addColumn<bool>("ladder");
    QTest::addColumn<QString>("roomChat");
    QTest::newRow("game room") << QByteArray("Plonk") << false << "You joined the Plonk Game Lobby. Enjoy the Game!";
    // A room name ending in ZEDLADDER is treated as a ladder room. It shows the ladder button, and
    // its room chat opens with the ladder notice instead of the usual greeting.
    QTest::newRow("ladder room") << QByteArray("PlonkZEDLADDER") << true
                                 << "Ladder Leagues are a separate entity from Marlix Lobby. If you have any problems "
                                    "or questions about Ladder Leagues please visit the Ladder's website or contact a "
                                    "Ladder Admin.";
    // A name with markup in it is shown with its tags as literal characters, as the expected chat
    // line shows.
    QTest::newRow("room named in markup")
        << QByteArray("<i>Dice</i>") << false << "You joined the <i>Dice</i> Game Lobby. Enjoy the Game!";
}

void TestLobbyForm::gameRoom()
{
    QFETCH(QByteArray, room);
    QFETCH(bool, ladder);
    QFETCH(QString, roomChat);
    // Room names arrive as Latin-1 bytes; the labels are compared against the same decoding.
    const QString roomText = QString::fromLatin1(room);
    Lobby lobby;
    lobby.window->show();
    // A first visit: the welcome is up when the player enters a room.
    QTRY_COMPARE(lobby.shown.size(), 1);
    QVERIFY(lobby.logIn("me"));
    auto* welcome = lobby.find<QWidget>("panel_beginning");
    QVERIFY(welcome->isVisible());
    lobby.addRoom(room, 7);
    // Amy's entry has a fourth field, "amy - <room>", and bob's is empty. That gives two players
    // in the room and one row in TreeView_gamelist.
    lobby.server.send("JOINSUBJECT|" + room + "|amy+12+" + room + "+amy - " + room + "|bob+7+" + room + "+");

    auto* panel = lobby.find<QWidget>("panel_gameroom");
    QTRY_VERIFY(panel->isVisible());
    // The widget at the panel's centre must be the panel or one of its children, so the room panel
    // is really in front and not covered by a sibling.
    QWidget* inFront = panel->parentWidget()->childAt(panel->geometry().center());
    QVERIFY(inFront == panel || panel->isAncestorOf(inFront));
    QCOMPARE(lobby.text("label_gamename"), roomText);
    QCOMPARE(lobby.status(), "You are in the " + roomText + " Lobby");
    QCOMPARE(lobby.text("label_games"), roomText + " Games");
    // Read as it came: a name is never markup.
    for (const char* label : {"label_gamename", "label_status", "label_games"})
        QCOMPARE(QAccessible::queryAccessibleInterface(lobby.find<QLabel>(label))->text(QAccessible::Name),
                 lobby.text(label));
    // The ladder button follows the row: it is shown only for the ladder room.
    QCOMPARE(lobby.find<QWidget>("button_ladder")->isVisible(), ladder);
    // Entering a room sets a room picture. The lost-connection test checks that it is cleared
    // again.
    QVERIFY(!lobby.find<QLabel>("image_roomimage")->pixmap().isNull());
    QTRY_COMPARE(lobby.text("label_gamelist"), QStringLiteral("Players in Lobby(2)"));
    QTRY_COMPARE(lobby.rows("listbox_gameroom"), 2);
    QTRY_COMPARE(lobby.rows("TreeView_gamelist"), 1);
    // With a game listed, the games tree is shown and the empty placeholder is hidden.
    QVERIFY(lobby.find<QWidget>("TreeView_gamelist")->isVisible());
    QVERIFY(!lobby.find<QWidget>("memo_empty")->isVisible());
    // The room chat holds exactly one line: the greeting, or the ladder notice for ladder rooms.
    QCOMPARE(lobby.paneText("mainchat_gameroom"), roomChat);
    QCOMPARE(lobby.paneText("listbox_alerts"), "Entered " + roomText + " Lobby.");
    // The room's node opens to show who is in it.
    auto* tree = lobby.find<ui::LobbyTreeView>("lbsubjects");
    // The room's node is looked up in the lbsubjects model and mapped to the index the tree view
    // uses.
    const QModelIndex node = lobby.state().lbsubjects().indexOf(lobby.state().lbsubjects().roomNode(room));
    QVERIFY(tree->isExpanded(node));
    QTRY_COMPARE(tree->model()->rowCount(node), 2);

    // Clearing the lines received so far means waitForLine only sees the request the leave button
    // sends.
    lobby.server.clearReceived();
    lobby.find<QPushButton>("button_leavegameroom")->click();
    // Leaving asks to join "Lobby Chat". The client does not switch rooms by itself.
    QCOMPARE(lobby.server.waitForLine("JOINSUBJECT"), QByteArray("JOINSUBJECT|Lobby Chat"));
    // The server's own JOINSUBJECT reply is what moves the client back, so the panel only hides
    // after this line.
    lobby.server.send("JOINSUBJECT|Lobby Chat");
    QTRY_VERIFY(!panel->isVisible());
    QVERIFY(QStringList(std::begin(LobbyState::Greetings), std::end(LobbyState::Greetings)).contains(lobby.status()));
    // The welcome the player left open is there again.
    QVERIFY(welcome->isVisible());
}

void TestLobbyForm::alertBoxAndLabel()
{
    Lobby lobby;
    lobby.window->show();
    QTRY_COMPARE(lobby.shown.size(), 1);
    QVERIFY(lobby.logIn("me"));
    lobby.server.send("JOINSUBJECT|Plonk");
    QTRY_VERIFY(lobby.find<QWidget>("panel_gameroom")->isVisible());
    auto* box = lobby.find<QCheckBox>("checkbox_alert");
    auto* label = lobby.find<QLabel>("Label6");
    QCOMPARE(label->text(), QStringLiteral("ALERT"));
    for (QWidget* control : {static_cast<QWidget*>(box), static_cast<QWidget*>(label)})
        QCOMPARE(control->toolTip(), QStringLiteral("Alert Me When a Player Enters this Lobby"));
    const EntryAlerts& alerts = lobby.state().entryAlerts();

    // A real mouse click on the box adds the current room to the entry alerts.
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
    // The alert list holds room names, here just "Plonk".
    QCOMPARE(alerts.rooms(), QByteArrayList{"Plonk"});
    // The label takes the box as it stands.
    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(box->isChecked());
    QCOMPARE(alerts.rooms(), QByteArrayList{"Plonk"});
    // A second click on the box removes the room again, leaving the list empty.
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(alerts.rooms(), QByteArrayList{});

    // Entering a watched room ticks the box.
    QTest::mouseClick(box, Qt::LeftButton);
    // Back in Lobby Chat the box is unticked, because that room is not watched.
    lobby.server.send("JOINSUBJECT|Lobby Chat");
    QTRY_VERIFY(!lobby.find<QWidget>("panel_gameroom")->isVisible());
    QVERIFY(!box->isChecked());
    lobby.server.send("JOINSUBJECT|Plonk");
    QTRY_VERIFY(lobby.find<QWidget>("panel_gameroom")->isVisible());
    // Plonk is still on the alert list, so re-entering it ticks the box without a click.
    QVERIFY(box->isChecked());

    // A screen reader's toggle is the user's as well, for the box and for the hosting switch.
    QAccessible::queryAccessibleInterface(box)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // The accessibility toggle both unticks the box and removes Plonk from the alerts, just as a
    // click would.
    QVERIFY(!box->isChecked());
    QCOMPARE(alerts.rooms(), QByteArrayList{});
    auto* hostingSwitch = lobby.find<QAbstractButton>("image_connection");
    // The hosting switch starts in step with the session's assisted-hosting state, whatever that
    // state is.
    const bool assisted = lobby.window->session().hosting().assisted();
    QCOMPARE(hostingSwitch->isChecked(), assisted);
    QAccessible::queryAccessibleInterface(hostingSwitch)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    // One toggle flips the session state and the switch together.
    QCOMPARE(lobby.window->session().hosting().assisted(), !assisted);
    QCOMPARE(hostingSwitch->isChecked(), !assisted);
}

void TestLobbyForm::joinFromTheGamesTree()
{
    // A presence listener of its own: a game is running wherever another program holds the port.
    Lobby lobby({}, QStringLiteral("127.0.0.1"), 0, GamePorts{0, 0});
    // Showing the window makes the games tree visible after the room is entered, so visualRect
    // gives a real point to click.
    lobby.window->show();
    QVERIFY(lobby.logIn("me"));
    lobby.addRoom("Plonk", 7);
    lobby.server.send("JOINSUBJECT|Plonk|carla+4+Plonk+carla - Plonk|me+1+Plonk+");
    QTRY_COMPARE(lobby.rows("TreeView_gamelist"), 1);
    auto* tree = lobby.find<ui::LobbyTreeView>("TreeView_gamelist");
    QTRY_VERIFY(tree->isVisible());
    const QPoint game = tree->visualRect(tree->model()->index(0, 0)).center();
    // The right-button press makes the game's row current. The context-menu event sent at the same
    // point then asks for the menu.
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, game);
    QContextMenuEvent request(QContextMenuEvent::Mouse, game, tree->viewport()->mapToGlobal(game));
    QApplication::sendEvent(tree->viewport(), &request);

    auto* menu = lobby.find<QMenu>("popup_joingame");
    QTRY_VERIFY(menu->isVisible());
    auto* join = lobby.find<QAction>("JoinGame1");
    // The join item names the game taken from carla's fourth field, "carla - Plonk".
    QCOMPARE(join->text(), QStringLiteral("Join carla - Plonk"));
    menu->hide();
    auto* host = lobby.find<QWidget>("button_host");
    auto* cancel = lobby.find<QPushButton>("button_cancelgame");
    QVERIFY(host->isVisible());
    QVERIFY(!cancel->isVisible());
    // Not installed: the join stops for the download, and the lobby stays idle.
    join->trigger();
    // The host button stays visible and no cancel button appears, because the game is not
    // installed.
    QVERIFY(host->isVisible());
    // Installed: on the road to carla's table there is no hosting meanwhile, and a way back.
    IniFile records(InstallRecords(QFileInfo(lobby.window->session().settings().path()).path()).path());
    // Recording this test program's own path as Plonk's InstallPath in the install records makes
    // the game count as installed. encodeName gives the path in the local file-name encoding.
    QVERIFY(records.writeString("Plonk", "InstallPath", QFile::encodeName(QCoreApplication::applicationFilePath())));
    join->trigger();
    // While joining, hosting is hidden and the cancel button is offered.
    QVERIFY(!host->isVisible());
    QVERIFY(cancel->isVisible());
    cancel->click();
    QVERIFY(host->isVisible());
    QVERIFY(!cancel->isVisible());
}

void TestLobbyForm::lostConnectionEmptiesLobby()
{
    Lobby lobby;
    lobby.saveFriends({"carla"});
    QVERIFY(lobby.logIn("me"));
    lobby.addRoom("Plonk", 7);
    lobby.server.send("JOINSUBJECT|Plonk|carla+4+Plonk+carla - Plonk|amy+3+Plonk+|me+1+Plonk+");
    QTRY_COMPARE(lobby.rows("TreeView_gamelist"), 1);
    QTRY_COMPARE(lobby.rows("lbnames"), 3);
    QCOMPARE(lobby.rows("listbox_gameroom"), 3);
    QCOMPARE(lobby.state().listbox_friends().entries(), QByteArrayList{"0carla"});

    // The reset as it stays when the client is not to log in again by itself.
    lobby.window->session().optionsController().switchClick(OptionSwitch::Reconnect);
    // The server closes its side of the connection; the client finds out on its own.
    lobby.server.closeClient();
    QTRY_COMPARE(lobby.status(), QStringLiteral("You are Disconnected."));
    // All four player and room views are emptied, not just hidden. The failure message names the
    // view that still has rows.
    for (const char* view : {"lbnames", "listbox_gameroom", "lbsubjects", "TreeView_gamelist"})
        QVERIFY2(lobby.rows(view) == 0, view);
    QTRY_COMPARE(lobby.text("label_playerslist"), QStringLiteral("Players Online(0)"));
    QVERIFY(lobby.find<QWidget>("panel_gameroom")->isHidden());
    QVERIFY(lobby.find<QLabel>("image_roomimage")->pixmap().isNull());
    QVERIFY(lobby.paneText("mainchat_gameroom").isEmpty());
    // Friends stay as they were last seen, until the server lists them again.
    QCOMPARE(lobby.state().listbox_friends().entries(), QByteArrayList{"0carla"});
    // The friends label still counts carla, matching the list kept from before the disconnect.
    QCOMPARE(lobby.text("label_friendslist"), QStringLiteral("Friends List(1)"));
}

void TestLobbyForm::playerMenuStoresList_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("labelText");
    // Adding a friend stores the name as shown, "Dave".
    QTest::newRow("add friend") << "AddFriend1" << QByteArray("Friends") << QByteArray("Dave") << "label_friendslist"
                                << "Friends List(1)";
    // Ignoring stores the name in lower case, "dave". Each choice updates its own list label to a
    // count of 1.
    QTest::newRow("ignore") << "Ignore1" << QByteArray("Ignored") << QByteArray("dave") << "label_ignorelist"
                            << "Ignored List(1)";
}

void TestLobbyForm::playerMenuStoresList()
{
    QFETCH(QString, item);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, stored);
    QFETCH(QString, label);
    QFETCH(QString, labelText);
    Lobby lobby;
    lobby.window->show();
    QTRY_COMPARE(lobby.shown.size(), 1);
    QVERIFY(lobby.logIn("me"));
    lobby.server.send("JOINSUBJECT|Lobby Chat|Dave+3+Lobby Chat+|me+1+Lobby Chat+");
    auto* list = lobby.find<ui::LobbyListView>("lbnames");
    QTRY_COMPARE(list->model()->rowCount(), 2);

    // A right-click on Dave's row, as the window system delivers it: the press, then the menu.
    const QPoint dave = list->visualRect(list->model()->index(0, 0)).center();
    // The press comes first, so the row under the point is current when the menu asks which player
    // was clicked.
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, dave);
    // The signal is emitted directly, as the window system would after a right-click. The menu
    // then opens as the active popup, which is how it is found.
    emit list->customContextMenuRequested(dave);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    auto* action = menu->findChild<QAction*>(item);
    QVERIFY(action && action->isEnabled());
    action->trigger();
    // The popup is closed so it does not stay grabbed for the rest of the test.
    menu->close();

    IniFile ini(lobby.window->session().settings().path());
    // The settings file is read straight after the action: the "Setting" section's entry for the
    // list reads "0", and the list's own key "0" holds the stored name.
    QCOMPARE(ini.readString("Setting", section), QByteArray("0"));
    QCOMPARE(ini.readString(section, "0"), stored);
    QCOMPARE(lobby.window->findChild<QLabel*>(label)->text(), labelText);
}

void TestLobbyForm::widgetPrompterAnswers_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("press");
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << QMessageBox::Yes << true;
    QTest::newRow("no") << QMessageBox::No << false;
}

void TestLobbyForm::widgetPrompterAnswers()
{
    QFETCH(QMessageBox::StandardButton, press);
    QFETCH(bool, answer);
    QWidget parent;
    WidgetPrompter prompter(&parent);
    QString asked;
    // The box is real; the press comes from inside its own event loop.
    QTimer::singleShot(0, [&] {
        // This lambda runs inside askYesNo's modal loop, so the active modal widget is the
        // prompter's box.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        asked = box->text();
        // Clicking the chosen button ends the box's loop, and askYesNo returns.
        box->button(press)->click();
    });
    // Yes must give true and No false; the box's text must be the question as asked.
    QCOMPARE(prompter.askYesNo(QStringLiteral("Leave the room?")), answer);
    QCOMPARE(asked, QStringLiteral("Leave the room?"));
}

void TestLobbyForm::boxesShowTextAsText()
{
    QWidget parent;
    parent.setWindowTitle(QStringLiteral("Private Message to bob"));
    WidgetPrompter prompter(&parent);
    // Markup that would read as a warning with a link if rendered. The box must show it as plain
    // characters.
    const QString hostile = QStringLiteral("<h1 style='color:red'>Your account is suspended</h1>"
                                           "<a href='http://x.example/'>verify password here</a>");
    QString title;
    QString read;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        title = box->windowTitle();
        // What a reader of the box meets: the text as it came, markup and all.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        // The label's accessible name is what a screen reader reads. A label rendering rich text
        // would drop the tags here.
        read = QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
        box->button(QMessageBox::Ok)->click();
    });
    prompter.showMessage(QStringLiteral("MARLIX-Announcement: ") + hostile);
    // The box uses the fixed program title, not the parent window's "Private Message to bob".
    QCOMPARE(title, QStringLiteral("Marlix Software Lobby"));
    QCOMPARE(read, QStringLiteral("MARLIX-Announcement: ") + hostile);
}

void TestLobbyForm::riskyQuestionDefaultsToNo()
{
    QWidget parent;
    WidgetPrompter prompter(&parent);
    bool defaultNo = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        defaultNo = box->defaultButton() == box->button(QMessageBox::No);
        // Return presses the default button, so a reflexive key press answers No.
        QTest::keyClick(box, Qt::Key_Return);
    });
    // The question is about opening a program, and the box must answer no unless the user chooses
    // yes.
    QVERIFY(!prompter.askYesNoDefaultNo(QStringLiteral("Open file:///usr/bin/xterm?")));
    QVERIFY(defaultNo);
}

void TestLobbyForm::chatInputWhileDisconnected()
{
    Lobby lobby;
    auto* input = lobby.find<ui::ChatInput>("mychat");
    // The prompt text is the input's actual content, not a placeholder, so it has to be emptied
    // before anything typed can show.
    QCOMPARE(input->text(), QStringLiteral("<Enter Chat Here>"));
    QTest::keyClicks(input, QStringLiteral("hi"));
    // The first key empties the input; no character gets in while the connection is down.
    QCOMPARE(input->text(), QString());
    // Each key while disconnected shows "Not connected!" once: "hi" is two keys, so two messages.
    QCOMPARE(lobby.prompter.messages, QStringList(2, QStringLiteral("Not connected!")));
}

QTEST_MAIN(TestLobbyForm)
#include "tst_lobbyform.moc"
