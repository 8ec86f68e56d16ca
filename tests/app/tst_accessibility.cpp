/*
 * Checks that what a screen reader is given matches what the lobby shows, by running the
 * accessibility walker over real windows and reading Qt's accessible interfaces directly. The
 * first two tests pin the walker itself on hand-built widgets with known faults; the rest build
 * lobby windows and expect no faults, or expect given roles, names and row texts. The Lobby
 * fixture shows the main window against a loopback server, logs in through a login box it also
 * walks, and enter() then pushes one room's player list into the session so the lists have rows to
 * read.
 */
#include <memory>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPushButton>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "app/ui/ConnectionInfoForm.h"
#include "app/ui/UserInfoForm.h"
#include "app/ui/VexaUserInfoDialog.h"
#include "app/ui/WidgetPrompter.h"
#include "app/ui/chatlogform.h"
#include "app/ui/lobbyform.h"
#include "app/ui/privatemessagefromform.h"
#include "app/ui/privatemessagetoform.h"
#include "art/IconLists.h"
#include "lobby/EntryAlerts.h"
#include "lobby/ui/ChatView.h"
#include "lobby/ui/EntryAlertWindows.h"
#include "settings/SettingsStore.h"
#include "support/AccessibilityWalk.h"
#include "support/LobbyRecorder.h"
#include "support/LoopbackLobbyServer.h"
#include "support/ScriptedPrompter.h"

using namespace marlix;
using namespace marlix::test;

namespace {

template <typename W> W* named(W* widget, const char* name)
{
    // Setting the object name inline lets each widget be created, named and added in one
    // expression; the name is what a fault line starts with.
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The main window shown against a loopback lobby, with its settings in a temporary folder holding
// two friends and one ignored player. The login box is walked when it opens, then either cancelled
// or filled in as "me".
class Lobby
{
public:
    explicit Lobby(bool logIn)
    {
        // Settings go into the temporary folder before the window exists, so the window loads
        // these friends and the ignored player when it starts.
        const SettingsFolders folders{dir.filePath(QStringLiteral("appdata")), dir.filePath(QStringLiteral("program"))};
        SettingsStore store(folders);
        store.getinifile();
        if (!store.saveFriends({"1amy", "1zed"}) || !store.saveIgnored({"dave"}))
            qFatal("The test cannot write its settings file");
        TVexaUser me;
        me.UserName = "me";
        // The LOGIN reply carries a record for "me" built with Write, so it has all 22 fields and
        // passes Parse.
        server.respond("LOGIN|", {"LOGIN|SUCCESS|" + me.Write()});
        LobbyConfig config;
        config.serverHost = QStringLiteral("127.0.0.1");
        config.serverPort = server.port();
        config.settingsFolders = folders;
        // The runner replaces the modal run of the login box: it counts boxes, walks the box while
        // it is open and then cancels it or fills it in as "me".
        window = std::make_unique<Tlobby>(config, &prompter, [this, logIn](TfrmConnectionInfo& box) {
            ++loginBoxes;
            loginBoxFaults += accessibilityFaults(&box);
            if (!logIn)
                return QDialog::Rejected;
            box.setUserId(QStringLiteral("me"));
            box.setPassword(QStringLiteral("pw"));
            return QDialog::Accepted;
        });
    }

    template <typename T> T* find(const char* name) const { return window->findChild<T*>(QLatin1String(name)); }

    // Waits for the welcome, then enters the room, where amy (an online friend hosting a game in
    // Plonk), bob (in Plonk), cy (in the main lobby) and me are. Plonk stands in the rooms tree.
    bool enter(const QByteArray& room)
    {
        auto* status = find<QLabel>("label_status");
        // The welcome text in the status label is the sign that the login reply has been handled.
        if (!QTest::qWaitFor([status] { return status->text() == QLatin1String("Welcome to The Lobby!"); }))
            return false;
        LobbyState& lobby = window->session().lobby();
        RoomsTreeModel& tree = lobby.lbsubjects();
        // The room is added by hand because the loopback server sends no room list.
        tree.addRoom(tree.addCategory("Dice Games"), "Plonk", 7);
        // Each player entry is name+level+room+game; amy's game, "amy - Plonk", is what the game
        // list and room list later read.
        server.send("JOINSUBJECT|" + room + "|amy+12+Plonk+amy - Plonk|bob+7+Plonk+|cy+3+Lobby Chat+|me+1+" + room +
                    "+");
        // Four names mean the JOINSUBJECT line has been taken in.
        if (!QTest::qWaitFor([&lobby] { return lobby.lbnames().count() == 4; }))
            return false;
        // The views show what has arrived once the lists have merged it.
        for (SortedNodeModel* list : std::initializer_list<SortedNodeModel*>{
                 &lobby.lbnames(), &lobby.listbox_gameroom(), &tree, &lobby.TreeView_gamelist()})
            list->flush();
        return true;
    }

    // The folder is declared first so it exists before the constructor body uses it and is removed
    // only after the window and server are gone; the window, declared last, is destroyed before
    // the prompter it holds.
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    LoopbackLobbyServer server;
    int loginBoxes = 0;
    QStringList loginBoxFaults;
    std::unique_ptr<Tlobby> window;
};

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void walkerListsFaults();
    void walkerTakesDialogsAndWindows_data();
    void walkerTakesDialogsAndWindows();
    void everyControlNamed_data();
    void everyControlNamed();
    void tabsReadAsPageTabs();
    void rowsReadAsShown_data();
    void rowsReadAsShown();
    void profileWindowNamed_data();
    void profileWindowNamed();
    void messageWindowsNamed();
    void chatPanesReadAsText_data();
    void chatPanesReadAsText();
    void announcementFormNamed();
    void gameWindowsNamed();
    void alertWindowsNamed();
    void messageBoxesNamed_data();
    void messageBoxesNamed();
};

void TestAccessibility::walkerListsFaults()
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Plain"));
    // Each control below shows one case: the ones named, labelled by the form, given checkable
    // state or left empty give no fault, and the rest give one each.
    auto* form = new QFormLayout(named(&window, "window"));
    form->addRow(named(new QPushButton, "bareButton"));
    form->addRow(named(new QPushButton(QStringLiteral("OK")), "captionedButton"));
    form->addRow(named(new QLineEdit, "bareEdit"));
    form->addRow(QStringLiteral("Name:"), named(new QLineEdit, "labelledEdit"));
    auto* combo = named(new QComboBox, "labelledCombo");
    combo->setEditable(true);
    form->addRow(QStringLiteral("Server:"), combo);
    // On Linux a combo box is named by its text whatever its accessible name: only a label names it.
    auto* valueOnly = named(new QComboBox, "valueOnlyCombo");
    valueOnly->addItem(QStringLiteral("8"));
    valueOnly->setAccessibleName(QStringLiteral("Size"));
    form->addRow(valueOnly);
    form->addRow(named(new QTextBrowser, "barePane"));
    auto* picture = named(new QLabel, "barePicture");
    picture->setPixmap(QPixmap(8, 8));
    form->addRow(picture);
    form->addRow(named(new QLabel, "emptyLabel"));
    auto* hidden = named(new QListView, "hiddenList");
    // The walker walks hidden controls too, so a nameless hidden list is still reported.
    hidden->hide();
    form->addRow(hidden);
    auto* list = named(new QListView, "namedList");
    list->setAccessibleName(QStringLiteral("Players"));
    // The empty second row is what gives the nameless ListItem #1; row 0, "amy", passes.
    list->setModel(new QStringListModel({QStringLiteral("amy"), QString()}, list));
    form->addRow(list);
    auto* saidSwitch = named(new QPushButton(QStringLiteral("Sound")), "saidSwitch");
    // A plain button whose state is given only in its description is flagged; the checkable one
    // next to it is not.
    saidSwitch->setAccessibleDescription(QStringLiteral("Off"));
    form->addRow(saidSwitch);
    auto* realSwitch = named(new QPushButton(QStringLiteral("Alert")), "realSwitch");
    realSwitch->setCheckable(true);
    form->addRow(realSwitch);
    form->addRow(named(new QCheckBox(QStringLiteral("Save")), "checkBox"));

    QStringList faults = accessibilityFaults(&window);
    // Sorting makes the comparison independent of the order the walker visits controls in.
    faults.sort();
    QCOMPARE(faults,
             (QStringList{"bareButton (Button): no name", "bareEdit (EditableText): no name",
                          "barePane (StaticText): no name", "barePicture (Graphic): no name",
                          "hiddenList (List): no name", "namedList/#1 (ListItem): no name",
                          "saidSwitch (Button): a switch with its state only in its text",
                          "valueOnlyCombo (ComboBox): no name", "window (Client): a window read as no window"}));
}

void TestAccessibility::walkerTakesDialogsAndWindows_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("faults");
    QTest::newRow("dialog") << "dialog"
                            << "Login" << QStringList();
    QTest::newRow("main window") << "main"
                                 << "The Lobby" << QStringList();
    QTest::newRow("dialog without its caption")
        << "dialog" << QString() << QStringList{"QDialog (Dialog): a window not named by its caption"};
    QTest::newRow("tool window") << "tool"
                                 << "Download" << QStringList{"QWidget (Client): a window read as no window"};
}

void TestAccessibility::walkerTakesDialogsAndWindows()
{
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QStringList, faults);
    std::unique_ptr<QWidget> window;
    if (kind == QLatin1String("dialog"))
        window = std::make_unique<QDialog>();
    else if (kind == QLatin1String("main"))
        window = std::make_unique<QMainWindow>();
    else
        window = std::make_unique<QWidget>(nullptr, Qt::Tool);
    window->setWindowTitle(caption);
    QCOMPARE(accessibilityFaults(window.get()), faults);
}

void TestAccessibility::everyControlNamed_data()
{
    QTest::addColumn<QByteArray>("room");
    // An empty room means the login box is cancelled and no room is entered.
    QTest::newRow("login box cancelled") << QByteArray();
    QTest::newRow("main lobby") << QByteArray("Lobby Chat");
    QTest::newRow("game room") << QByteArray("Plonk");
}

void TestAccessibility::everyControlNamed()
{
    QFETCH(QByteArray, room);
    const bool logIn = !room.isEmpty();
    Lobby lobby(logIn);
    lobby.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(lobby.window.get()));
    QTRY_COMPARE(lobby.loginBoxes, 1);
    if (logIn)
        QVERIFY(lobby.enter(room));
    // The login box has already closed, so its faults come from the walk made while it was open.
    QStringList faults = lobby.loginBoxFaults;
    QStringList walked;
    // Every window the lobby made is walked, shown or still hidden: the main window and the windows
    // it opens later (Options, help, about, the alert list and popup, the invitation, the download
    // window, the message log).
    for (QWidget* window : QApplication::topLevelWidgets()) {
        faults += accessibilityFaults(window);
        walked.append(window->objectName());
    }
    for (const QString& fault : faults)
        qWarning("%s", qPrintable(fault));
    QVERIFY(faults.isEmpty());
    // Each expected window must have been walked; QVERIFY2 names the missing one.
    for (const char* window :
         {"lobby", "Options", "help", "About", "alerts", "enteredalert", "TInvited", "download", "chatlog"})
        QVERIFY2(walked.contains(QLatin1String(window)), window);
}

void TestAccessibility::tabsReadAsPageTabs()
{
    Lobby lobby(false);
    lobby.window->show();
    QTRY_COMPARE(lobby.loginBoxes, 1);
    // Each row of tabs, the selected one of each as a screen reader reads it.
    const auto selectedTabs = [&lobby] {
        QStringList selected;
        for (const char* name : {"button_gameslist", "button_tourney", "button_alerts", "button_lobbylist",
                                 "button_Friendslist", "button_ignorelist"}) {
            QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(lobby.find<QWidget>(name));
            if (tab->role() != QAccessible::PageTab || !tab->state().selectable)
                return QStringList{QStringLiteral("%1 is no tab").arg(QLatin1String(name))};
            if (tab->state().selected)
                selected.append(tab->text(QAccessible::Name));
        }
        return selected;
    };
    QCOMPARE(selectedTabs(), (QStringList{"Games", "Online"}));
    QAccessibleInterface* friends = QAccessible::queryAccessibleInterface(lobby.find<QWidget>("button_Friendslist"));
    // Pressing through the accessibility action, as a screen reader would, must move the second
    // row's selection and show the friends list.
    friends->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(selectedTabs(), (QStringList{"Games", "Friends"}));
    QVERIFY(lobby.find<QWidget>("listbox_friends")->isVisible());
}

void TestAccessibility::rowsReadAsShown_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("reading");
    QTest::newRow("online friend in the online list") << "lbnames" << 0 << "amy, friend, level 12, in Plonk";
    QTest::newRow("player in the main lobby") << "lbnames" << 2 << "cy, level 3, in Lobby Chat";
    QTest::newRow("host in the room list")
        << "listbox_gameroom" << 0 << "amy [amy - Plonk], friend, level 12, in Plonk";
    QTest::newRow("player in the room list") << "listbox_gameroom" << 1 << "bob, level 7, in Plonk";
    QTest::newRow("online friend") << "listbox_friends" << 0 << "amy, online, in Plonk";
    QTest::newRow("offline friend") << "listbox_friends" << 1 << "zed, offline";
    QTest::newRow("ignored player") << "listbox_ignored" << 0 << "dave";
    QTest::newRow("category") << "lbsubjects" << 0 << "Dice Games";
    QTest::newRow("room") << "lbsubjects" << 1 << "Plonk";
    QTest::newRow("player in a room") << "lbsubjects" << 2 << "amy";
    QTest::newRow("game") << "TreeView_gamelist" << 0 << "amy - Plonk";
    QTest::newRow("player in a game") << "TreeView_gamelist" << 1 << "amy";
}

void TestAccessibility::rowsReadAsShown()
{
    QFETCH(QString, view);
    QFETCH(int, row);
    QFETCH(QString, reading);
    Lobby lobby(true);
    lobby.window->show();
    QVERIFY(lobby.enter("Plonk"));
    QAccessibleInterface* rows =
        QAccessible::queryAccessibleInterface(lobby.window->findChild<QAbstractItemView*>(view));
    QVERIFY(rows && rows->tableInterface());
    // A tree lays out its rows when the event loop comes round.
    const auto readingAt = [rows, row] {
        QAccessibleTableInterface* table = rows->tableInterface();
        QAccessibleInterface* cell = row < table->rowCount() ? table->cellAt(row, 0) : nullptr;
        return cell ? cell->text(QAccessible::Name) : QString();
    };
    QTRY_COMPARE(readingAt(), reading);
    // A tree must give tree items and a list must give list items, so a reader announces the right
    // kind of row.
    QCOMPARE(rows->tableInterface()->cellAt(row, 0)->role(),
             rows->role() == QAccessible::Tree ? QAccessible::TreeItem : QAccessible::ListItem);
}

void TestAccessibility::profileWindowNamed_data()
{
    QTest::addColumn<bool>("editable");
    QTest::newRow("another player's") << false;
    QTest::newRow("own, for editing") << true;
}

void TestAccessibility::profileWindowNamed()
{
    QFETCH(bool, editable);
    IconLists icons;
    ScriptedPrompter prompter;
    TVexaUser record;
    record.UserName = "amy";
    // Opened as the lobby opens it, with its caption.
    TVexaUserInfoDialog dialog(prompter, icons, nullptr);
    dialog.Title = QStringLiteral("Marlix Lobby User Info");
    // The preset fault makes the test fail if the runner never runs.
    QStringList faults{QStringLiteral("not shown")};
    // The runner shows the window, walks it and cancels, so Execute returns without applying
    // anything.
    dialog.setRunner([&faults](TfrmUserInfo& window) {
        window.show();
        faults = accessibilityFaults(&window);
        return int(QDialog::Rejected);
    });
    dialog.Execute(record, editable);
    QCOMPARE(faults, QStringList());
}

void TestAccessibility::messageWindowsNamed()
{
    LobbyRecorder recorder;
    ScriptedPrompter prompter;
    OptionsState options;
    // The callbacks do nothing and the clock is the real one: only the windows' controls are under
    // test here.
    PrivateMessages messages({recorder, recorder, prompter, options, [](QByteArrayView) {},
                              [](QByteArrayView) { return false; }, [](QByteArrayView) {}, [](QByteArrayView) {},
                              [](bool) {}, [] { return QDateTime::currentDateTime(); }});
    Tprivatemessageto sending("amy", false, 1);
    Tprivatemessagefrom reading({"amy", QStringLiteral("At 9:07 amy wrote: "), QStringLiteral("hello"), 2},
                                [](const QUrl&) {});
    Tchatlog log(messages);
    // Each window is shown first so it is walked as it would appear on screen.
    for (QWidget* window : std::initializer_list<QWidget*>{&sending, &reading, &log}) {
        window->show();
        QCOMPARE(accessibilityFaults(window), QStringList());
    }
}

void TestAccessibility::chatPanesReadAsText_data()
{
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reading");
    QTest::newRow("room chat") << "mainchat_gameroom" << QByteArray("SEND|bob|CHAT|<b>hi</b>|clRed") << "Room chat"
                               << "bob: <b>hi</b>";
    QTest::newRow("lobby chat") << "listbox_alerts" << QByteArray("SEND|cy|GHAT|/me waves|clBlue") << "Lobby Chat"
                                << "cy waves";
    QTest::newRow("tournament") << "tourneychat" << QByteArray("SEND|cy|GHAT|/tn Friday night|clBlue")
                                << "Tournament Announcements"
                                << "cy : Friday night";
    QTest::newRow("news") << "memo_news" << QByteArray("NEWS|9|Cup/r/on Friday") << "Current news"
                          << "on Friday";
}

void TestAccessibility::chatPanesReadAsText()
{
    QFETCH(QString, pane);
    QFETCH(QByteArray, line);
    QFETCH(QString, name);
    QFETCH(QString, reading);
    Lobby lobby(true);
    lobby.window->show();
    QVERIFY(lobby.enter("Plonk"));
    lobby.server.send(line);
    // The pane is found by object name; its accessible name must be the caption a reader speaks,
    // which differs from the object name.
    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(lobby.window->findChild<ui::ChatView*>(pane));
    QVERIFY(text && text->textInterface());
    QCOMPARE(text->text(QAccessible::Name), name);
    const auto lastLine = [text] {
        QAccessibleTextInterface* lines = text->textInterface();
        int start = 0;
        int end = 0;
        // The line around the last character is the most recent one; while the pane is still
        // empty, the comparison is retried.
        return lines->textAtOffset(lines->characterCount() - 1, QAccessible::LineBoundary, &start, &end);
    };
    QTRY_COMPARE(lastLine(), reading);
}

void TestAccessibility::announcementFormNamed()
{
    Lobby lobby(true);
    lobby.window->show();
    QVERIFY(lobby.enter("Lobby Chat"));
    // The form is hidden until this button is pressed, and the walk needs it visible.
    lobby.find<QPushButton>("button_createannounce")->click();
    QWidget* form = lobby.find<QWidget>("panel_create");
    QVERIFY(form->isVisible());
    const QStringList faults = accessibilityFaults(form);
    for (const QString& fault : faults)
        qWarning("%s", qPrintable(fault));
    QVERIFY(faults.isEmpty());
}

void TestAccessibility::gameWindowsNamed()
{
    Lobby lobby(false);
    lobby.window->show();
    QTRY_COMPARE(lobby.loginBoxes, 1);
    // The download window as it shows a game, and the welcome page with the update panel out.
    lobby.window->session().catalogue().vexaGames("game:Dice:Plonk:1.0:dl/plonk.sh");
    QVERIFY(lobby.window->session().downloads().downloadpopup("get_Plonk"));
    QWidget* download = nullptr;
    // The download window is found among the top-level windows by its object name.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("download"))
            download = window;
    }
    QVERIFY(download && download->isVisible());
    QCOMPARE(accessibilityFaults(download), QStringList());
    // Both panels start hidden; they are shown so that the walk of the main window covers their
    // controls.
    lobby.find<QWidget>("panel_beginning")->show();
    lobby.find<QWidget>("panel_downloadlobby")->show();
    QCOMPARE(accessibilityFaults(lobby.window.get()), QStringList());
}

void TestAccessibility::alertWindowsNamed()
{
    EntryAlerts alerts;
    // Two games fill the list, and watching one gives the popup a game to name.
    alerts.addgame("Card Night");
    alerts.addgame("Plonk");
    alerts.watch("Plonk");
    Talerts list(alerts);
    Tenteredalert popup(alerts);
    popup.showAlert("Plonk", "amy");
    list.show();
    QCOMPARE(accessibilityFaults(&list), QStringList());
    QCOMPARE(accessibilityFaults(&popup), QStringList());
}

void TestAccessibility::messageBoxesNamed_data()
{
    QTest::addColumn<bool>("question");
    QTest::newRow("question") << true;
    QTest::newRow("message") << false;
}

void TestAccessibility::messageBoxesNamed()
{
    QFETCH(bool, question);
    QWidget parent;
    WidgetPrompter prompter(&parent);
    // The preset fault fails the test if the timer never walks a box.
    QStringList faults{QStringLiteral("no box")};
    // The box is real; it is walked and closed from inside its own event loop.
    QTimer::singleShot(0, [&faults] {
        QWidget* box = QApplication::activeModalWidget();
        faults = accessibilityFaults(box);
        box->close();
    });
    if (question)
        prompter.askYesNo(QStringLiteral("Plonk not installed. Download Now?"));
    else
        prompter.showMessage(QStringLiteral("Not connected!"));
    // Each fault is printed before the check, so a failure names the control.
    for (const QString& fault : faults)
        qWarning("%s", qPrintable(fault));
    QVERIFY(faults.isEmpty());
}

// With QtWidgets included, QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
