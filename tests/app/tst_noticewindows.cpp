/*
 * Qt Test cases for the notice windows: the alert list, the entered-alert popup, the tray icon and
 * its menu, the mail button and clicks on desktop notifications. Each case builds a Notices
 * fixture, which logs in as "me", stops the session timer and adds three rooms to the catalogue.
 * The case then injects server lines with lobby.server.send and waits with QTRY until the lobby's
 * models catch up. The tray only moves on when a case calls Timer1Timer itself, so the picture and
 * hint values it checks are fixed. Widgets are found by object name, so renaming one in the UI
 * breaks these lookups.
 */
#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "lobby/ui/EntryAlertWindows.h"
#include "platform/DesktopNotifier.h"
#include "settings/ui/TrayWidgets.h"
#include "support/LobbyWindowFixture.h"

using namespace marlix;
using namespace marlix::test;

namespace {

// Logged in as "me" with three rooms in the catalogue, the housekeeping timer driven by the test.
struct Notices : Lobby
{
    // The fixture only logs in if the window is already shown. A failed login stops the whole run
    // with qFatal, since no case has anything to check without it.
    Notices()
    {
        window->show();
        if (!logIn("me"))
            qFatal("no login");
        // With the timer stopped, tray state changes only on explicit Timer1Timer calls. This is
        // how the cases can expect picture 4 and then 5 across two ticks.
        window->session().timer().stop();
        // "Card" and "Card Night" share a prefix on purpose; the stop case depends on the queue
        // matching by containment.
        for (const char* room : {"Card", "Card Night", "Plonk"})
            alerts().addgame(room);
    }

    EntryAlerts& alerts() { return state().entryAlerts(); }
    TrayController& tray() { return window->session().tray(); }

    // Returns nullptr if the list window is missing or never gets exposed, so every caller wraps
    // the result in QVERIFY.
    Talerts* openList()
    {
        find<QAction>("ViewAlertList1")->trigger();
        auto* list = find<Talerts>("alerts");
        return list && QTest::qWaitForWindowExposed(list) ? list : nullptr;
    }

    // Looks for exactly one row whose display text equals room; MatchExactly keeps "Card" from
    // matching "Card Night". If no row matches, QVERIFY returns from this helper before any click.
    // The click lands on the centre of the row's rect, in viewport coordinates.
    static void clickRoom(Talerts& list, const char* view, const QString& room)
    {
        auto* rooms = list.findChild<QListView*>(QLatin1String(view));
        const QModelIndexList found =
            rooms->model()->match(rooms->model()->index(0, 0), Qt::DisplayRole, room, 1, Qt::MatchExactly);
        QVERIFY(!found.isEmpty());
        QTest::mouseClick(rooms->viewport(), Qt::LeftButton, {}, rooms->visualRect(found.first()).center());
    }

    // Collects the column-0 display text of every row, top to bottom, so comparisons also check
    // the order.
    static QStringList shownRooms(Talerts& list, const char* view)
    {
        const QAbstractItemModel* rooms = list.findChild<QListView*>(QLatin1String(view))->model();
        QStringList shown;
        for (int row = 0; row < rooms->rowCount(); ++row)
            shown.append(rooms->index(row, 0).data().toString());
        return shown;
    }
};

// Counts only visible top-level widgets, so a hidden window that keeps the name does not make this
// true.
bool shownWindow(const char* name)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [name](const QWidget* window) {
        return window->isVisible() && window->objectName() == QLatin1String(name);
    });
}

} // namespace

class TestNoticeWindows : public QObject
{
    Q_OBJECT
private slots:
    void alertListClicks();
    void trayPopsAlertsAndStopEndsThem();
    void boxFollowsAlertList();
    void mailButtonOpensWaitingMessage();
    void doubleClicksActOnce();
    void trayMenu();
    void notificationOpensWhatItAnnounced();
};

void TestNoticeWindows::alertListClicks()
{
    Notices lobby;
    Talerts* list = lobby.openList();
    QVERIFY(list);
    QCOMPARE(list->windowTitle(), QStringLiteral("Enter Alerts"));
    QCOMPARE(Notices::shownRooms(*list, "listbox_allgames"), (QStringList{"Card", "Card Night", "Plonk"}));
    // Plonk is added first, and the second Plonk click adds no duplicate. Yet the list shows Card
    // before Plonk, so it does not keep click order.
    Notices::clickRoom(*list, "listbox_allgames", QStringLiteral("Plonk"));
    Notices::clickRoom(*list, "listbox_allgames", QStringLiteral("Card"));
    Notices::clickRoom(*list, "listbox_allgames", QStringLiteral("Plonk"));
    QCOMPARE(Notices::shownRooms(*list, "listbox_enteralerts"), (QStringList{"Card", "Plonk"}));
    // A click in the enter-alerts list removes that room; a click in the all-games list adds one.
    Notices::clickRoom(*list, "listbox_enteralerts", QStringLiteral("Card"));
    QCOMPARE(Notices::shownRooms(*list, "listbox_enteralerts"), QStringList{"Plonk"});
    // enqueue returns true here because Plonk is still watched. Remove-all must then clear both
    // the watched rooms and this waiting alert.
    QVERIFY(lobby.alerts().enqueue("Plonk", "ann"));
    QTest::mouseClick(list->findChild<QPushButton*>(QStringLiteral("button_removeall")), Qt::LeftButton);
    QCOMPARE(Notices::shownRooms(*list, "listbox_enteralerts"), QStringList());
    QVERIFY(lobby.alerts().queue().isEmpty());
    QTest::mouseClick(list->findChild<QPushButton*>(QStringLiteral("button_done")), Qt::LeftButton);
    QVERIFY(!list->isVisible());
}

void TestNoticeWindows::trayPopsAlertsAndStopEndsThem()
{
    Notices lobby;
    lobby.alerts().watch("Card");
    lobby.alerts().watch("Card Night");
    // ann's name carries markup so the popup can be checked for plain-text display. ann and bo
    // start in Chess, so their later ADDGUEST lines are moves into watched rooms.
    lobby.server.send("JOINSUBJECT|Lobby Chat|<b>ann</b>+1+Chess+|bo+1+Chess+|me+1+Lobby Chat+");
    QTRY_COMPARE(lobby.rows("lbnames"), 3);
    lobby.server.send("ADDGUEST|<b>ann</b>+1+Card Night+");
    lobby.server.send("ADDGUEST|bo+1+Card+");
    // Both guests entered watched rooms, so two alerts wait, ann's (Card Night) first.
    QTRY_COMPARE(lobby.alerts().queue().size(), 2);

    // One tick with alerts waiting gives picture 4 and the "Entered Alert" hint.
    lobby.tray().Timer1Timer();
    QCOMPARE(lobby.tray().state().picture, 4);
    QCOMPARE(lobby.tray().state().hint, QStringLiteral("Entered Alert"));
    lobby.tray().systrayiconClick();
    auto* popup = lobby.find<Tenteredalert>("enteredalert");
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->windowTitle(), QStringLiteral("Enter Alert"));
    // Shown as typed, not as markup.
    QCOMPARE(popup->findChild<QLabel*>(QStringLiteral("label_iname"))->text(), QStringLiteral("<b>ann</b>"));
    QCOMPARE(popup->findChild<QLabel*>(QStringLiteral("label_iname"))->textFormat(), Qt::PlainText);
    // The first click opens the oldest alert, ann's Card Night, not bo's Card.
    QCOMPARE(popup->findChild<QLabel*>(QStringLiteral("label_igame"))->text(), QStringLiteral("Card Night"));
    // One click, one alert: the other still waits and the tray goes on flashing.
    lobby.tray().Timer1Timer();
    QCOMPARE(lobby.tray().state().picture, 5);
    lobby.tray().systrayiconClick();
    QCOMPARE(popup->findChild<QLabel*>(QStringLiteral("label_igame"))->text(), QStringLiteral("Card"));

    // Stopping "Card" also drops waiting alerts of "Card Night" (the queue test is "contains"),
    // which stays watched.
    lobby.alerts().enqueue("Card Night", "cy");
    QTest::mouseClick(popup->findChild<QPushButton*>(QStringLiteral("button_leavegameroom")), Qt::LeftButton);
    QVERIFY(!popup->isVisible());
    QVERIFY(lobby.alerts().queue().isEmpty());
    QCOMPARE(lobby.alerts().rooms(), QByteArrayList{"Card Night"});
    lobby.tray().Timer1Timer();
    // With nothing queued and no messages, a tick puts the tray back to a default-built TrayState.
    QCOMPARE(lobby.tray().state(), TrayState());
}

void TestNoticeWindows::boxFollowsAlertList()
{
    Notices lobby;
    // Joining Plonk is what brings up the alert check box for that room.
    lobby.server.send("JOINSUBJECT|Plonk|me+1+Plonk+");
    auto* box = lobby.find<QCheckBox>("checkbox_alert");
    QTRY_VERIFY(box->isVisible());
    QVERIFY(!box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(lobby.alerts().rooms(), QByteArrayList{"Plonk"});
    Talerts* list = lobby.openList();
    QVERIFY(list);
    QCOMPARE(Notices::shownRooms(*list, "listbox_enteralerts"), QStringList{"Plonk"});
    Notices::clickRoom(*list, "listbox_enteralerts", QStringLiteral("Plonk"));
    QVERIFY(!box->isChecked());
    // Adding Plonk back from the all-games list ticks the box again, so the box tracks the list
    // both ways.
    Notices::clickRoom(*list, "listbox_allgames", QStringLiteral("Plonk"));
    QVERIFY(box->isChecked());
    // A click on the label leaves the list as the box shows it.
    QTest::mouseClick(lobby.find<QLabel>("Label6"), Qt::LeftButton);
    QCOMPARE(lobby.alerts().rooms(), QByteArrayList{"Plonk"});
}

void TestNoticeWindows::mailButtonOpensWaitingMessage()
{
    Notices lobby;
    auto* mail = lobby.find<MailButton>("button_mail");
    // The message line carries the sender, the time and the text after '+'. It fills one row in
    // listbox_messagefrom.
    lobby.server.send("SEND|zoe|PMES|9:07 AM+hello");
    QTRY_COMPARE(lobby.rows("listbox_messagefrom"), 1);
    // The mail button only appears and animates once the tray ticks; the hint names the sender.
    lobby.tray().Timer1Timer();
    QVERIFY(mail->isVisible());
    QVERIFY(mail->animating());
    QCOMPARE(lobby.tray().state().hint, QStringLiteral("zoe"));
    // Clicking the button opens the waiting message as pmfrom1 and takes it off the list.
    QTest::mouseClick(mail, Qt::LeftButton);
    QCOMPARE(lobby.rows("listbox_messagefrom"), 0);
    QVERIFY(shownWindow("pmfrom1"));
    // The next tick finds no waiting message and hides the button.
    lobby.tray().Timer1Timer();
    QVERIFY(!mail->isVisible());
    QVERIFY(!mail->animating());
}

void TestNoticeWindows::doubleClicksActOnce()
{
    Notices lobby;
    for (const char* room : {"Card", "Card Night", "Plonk"})
        lobby.alerts().watch(room);
    // Two alerts wait, Card first. Each queue entry reads room+name+, as the later compare with
    // "Plonk+bo+" shows.
    lobby.alerts().enqueue("Card", "ann");
    lobby.alerts().enqueue("Plonk", "bo");
    lobby.tray().Timer1Timer();
    auto* tray = lobby.window->findChild<LobbyTray*>();
    QVERIFY(tray);
    // Both halves of a double-click on the icon, as either kind of desktop reports them.
    tray->activated(QSystemTrayIcon::Trigger);
    tray->activated(QSystemTrayIcon::DoubleClick);
    // Across these three activations only one alert may be opened. Card is shown and Plonk's alert
    // still waits.
    tray->activated(QSystemTrayIcon::Trigger);
    auto* popup = lobby.find<Tenteredalert>("enteredalert");
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->findChild<QLabel*>(QStringLiteral("label_igame"))->text(), QStringLiteral("Card"));
    QCOMPARE(lobby.alerts().queue(), QByteArrayList{"Plonk+bo+"});

    // In the alert list the room under the pointer goes, not the one that takes its row.
    Talerts* list = lobby.openList();
    QVERIFY(list);
    auto* rooms = list->findChild<QListView*>(QStringLiteral("listbox_enteralerts"));
    // Row 0 is Card because the list is in the same order as the catalogue: Card, Card Night,
    // Plonk.
    const QPoint onCard = rooms->visualRect(rooms->model()->index(0, 0)).center();
    // A double-click as the window system sends it: a click, then a second press that is the
    // double-click, and its release.
    QTest::mouseClick(rooms->viewport(), Qt::LeftButton, {}, onCard);
    QTest::mouseDClick(rooms->viewport(), Qt::LeftButton, {}, onCard);
    QTest::mouseRelease(rooms->viewport(), Qt::LeftButton, {}, onCard);
    // The first click removes Card and Card Night moves into row 0. The double-click press on that
    // same point must not remove it as well.
    QCOMPARE(Notices::shownRooms(*list, "listbox_enteralerts"), (QStringList{"Card Night", "Plonk"}));
    // Enter hands over the current room, once.
    rooms->setCurrentIndex(rooms->model()->index(1, 0));
    QTest::keyClick(rooms, Qt::Key_Return);
    QCOMPARE(Notices::shownRooms(*list, "listbox_enteralerts"), QStringList{"Card Night"});
}

void TestNoticeWindows::trayMenu()
{
    Notices lobby;
    auto* tray = lobby.window->findChild<LobbyTray*>();
    QVERIFY(tray);
    // The tray menu holds exactly two actions, in this order.
    const QList<QAction*> items = tray->popup_tray->actions();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0]->text(), QStringLiteral("Show"));
    QCOMPARE(items[1]->text(), QStringLiteral("Quit"));
    // Show must both make the window visible and clear its minimized state.
    lobby.window->showMinimized();
    items[0]->trigger();
    QVERIFY(lobby.window->isVisible());
    QVERIFY(!(lobby.window->windowState() & Qt::WindowMinimized));
    // Quit closes the lobby, also while another of its windows is open.
    QVERIFY(lobby.openList());
    items[1]->trigger();
    QVERIFY(!lobby.window->isVisible());
}

void TestNoticeWindows::notificationOpensWhatItAnnounced()
{
    Notices lobby;
    lobby.alerts().watch("Card");
    lobby.alerts().enqueue("Card", "ann");
    lobby.alerts().enqueue("Card", "bo");
    lobby.server.send("SEND|zoe|PMES|9:07 AM+hello");
    lobby.server.send("SEND|bob|PMES|9:08 AM+hi there");
    QTRY_COMPARE(lobby.rows("listbox_messagefrom"), 2);
    // With alerts and messages both waiting, the hint names the alert.
    lobby.tray().Timer1Timer();
    QCOMPARE(lobby.tray().state().hint, QStringLiteral("Entered Alert"));
    auto* notifier = lobby.window->findChild<DesktopNotifier*>();
    QVERIFY(notifier);

    // "bob sent you a PM" opens bob's message, though an alert waits and zoe's came first.
    emit notifier->clicked({NoticeTarget::Message, "bob", {}, {}});
    QVERIFY(shownWindow("pmfrom1"));
    // Only bob's message leaves the list; zoe's stays as the one row.
    QCOMPARE(lobby.rows("listbox_messagefrom"), 1);
    QCOMPARE(lobby.window->session().messages().listbox_messagefrom().index(0, 0).data().toString(),
             QStringLiteral("zoe"));
    QCOMPARE(lobby.alerts().queue().size(), 2);

    // "bo entered Card" opens that alert, not the oldest.
    emit notifier->clicked({NoticeTarget::Alert, {}, "Card", "bo"});
    auto* popup = lobby.find<Tenteredalert>("enteredalert");
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->findChild<QLabel*>(QStringLiteral("label_iname"))->text(), QStringLiteral("bo"));
    // Only bo's entry leaves the queue, so ann's older alert still waits.
    QCOMPARE(lobby.alerts().queue(), QByteArrayList{"Card+ann+"});
}

// Creates the QApplication and runs every private slot above as a separate case.
QTEST_MAIN(TestNoticeWindows)
#include "tst_noticewindows.moc"
