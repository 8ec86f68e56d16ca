/*
 * Runs the lobby window against a scripted server and checks which pane the user ends up seeing as
 * news, rooms and the news badge come and go. It also checks that web addresses in the news and
 * tournament chat panes open on a left click, and that the lobby chat menu item and the stored
 * option change together. InRoom logs in as me and joins a room before each pane test. OpenedLinks
 * catches the addresses the desktop would open, so no browser starts.
 */
#include <QAbstractButton>
#include <QAction>
#include <QDesktopServices>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "lobby/ui/ChatView.h"
#include "settings/OptionsState.h"
#include "support/LobbyWindowFixture.h"

using namespace marlix;
using namespace marlix::test;

namespace {

// Takes the addresses the desktop would open.
class OpenedLinks : public QObject
{
    Q_OBJECT
public:
    // Registers this object as the desktop handler for both web schemes. Qt then calls the slot
    // named by the string, so open must stay a slot under that exact name.
    OpenedLinks()
    {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // Removes the handlers so that no later link reaches a destroyed object. Links handled after
    // this go back to the desktop default.
    ~OpenedLinks() override
    {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

    // Every address clicked in this object's lifetime, in click order. Tests compare the whole
    // list or its last entry.
    QList<QUrl> opened;

public slots:
    void open(const QUrl& address) { opened.append(address); }
};

// Logged in as "me", on a first visit (the welcome is up) and in the room "Plonk".
struct InRoom : Lobby
{
    InRoom()
    {
        // Showing the window brings up the login box; the wait below watches the fixture's record
        // of shown boxes for that.
        window->show();
        // QVERIFY would only return from the constructor and let the test go on with a half-built
        // fixture, so a failure here stops the whole run with qFatal.
        if (!QTest::qWaitFor([this] { return !shown.isEmpty(); }) || !logIn("me"))
            qFatal("no login");
        // The server puts the client into Plonk with two members, me and amy. The welcome panel
        // from the first visit stays up underneath.
        server.send("JOINSUBJECT|Plonk|me+1+Plonk+|amy+1+Plonk+");
        if (!QTest::qWaitFor([this] { return find<QWidget>("panel_gameroom")->isVisible(); }))
            qFatal("not in the room");
    }

    // Whether the panel is what the user sees in the middle of its place.
    bool inFront(const char* name) const
    {
        auto* panel = find<QWidget>(name);
        // childAt returns the deepest widget at that point, so a panel counts as in front when it
        // or one of its children lies at its own centre. A visible panel covered by a sibling
        // fails this check.
        QWidget* top = panel->parentWidget()->childAt(panel->geometry().center());
        return panel->isVisible() && (top == panel || panel->isAncestorOf(top));
    }

    // A left click on the first character of the text in the pane.
    void clickIn(const char* pane, const QString& text) const
    {
        auto* view = find<ui::ChatView>(pane);
        // The index into the pane's plain text becomes the character position passed to
        // characterRect below.
        const qint64 at = paneText(pane).indexOf(text);
        QVERIFY(at >= 0);
        // Once the pane took the line in.
        QTRY_VERIFY(!view->characterRect(at).isEmpty());
        // Clicks the centre of the first matched character, which lies inside the link when the
        // text is part of an address.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->characterRect(at).center());
    }
};

} // namespace

class TestLobbyPanes : public QObject
{
    Q_OBJECT
private slots:
    void newsReachesTheUserInARoom();
    void newsAndTournamentLinksOpen();
    void chatToggleSwitchesBothWays();
};

void TestLobbyPanes::newsReachesTheUserInARoom()
{
    InRoom lobby;
    // The welcome panel from the first visit is still up when the news arrives.
    QVERIFY(lobby.find<QWidget>("panel_beginning")->isVisible());
    lobby.server.send("NEWS|7|Cup on Friday");
    // News arriving in a room must come in front of the room panel, not sit behind it.
    QTRY_VERIFY(lobby.inFront("panel_news"));
    QCOMPARE(lobby.paneText("memo_news"), QStringLiteral("Cup on Friday"));
    lobby.find<QPushButton>("button_closenews")->click();
    QVERIFY(!lobby.find<QWidget>("panel_news")->isVisible());
    QVERIFY(lobby.inFront("panel_gameroom"));

    // Newer news signals on the badge, and the badge opens it.
    lobby.server.send("NEWS|8|Final on Sunday");
    // Newer news appears on this badge instead of coming to the front.
    auto* badge = lobby.find<QAbstractButton>("animated_news");
    QTRY_VERIFY(badge->isVisible());
    // The badge shows an animation, so it needs an accessible name for screen readers.
    QVERIFY(!badge->accessibleName().isEmpty());
    lobby.find<QPushButton>("button_closenews")->click();
    // Clicking the badge brings the news in front and hides the badge again.
    QTest::mouseClick(badge, Qt::LeftButton);
    QVERIFY(lobby.inFront("panel_news"));
    QVERIFY(!badge->isVisible());

    // Leaving the room leaves the news in sight, not the welcome under it.
    lobby.find<QPushButton>("button_leavegameroom")->click();
    // Leaving only takes effect once the server confirms the move to Lobby Chat.
    lobby.server.send("JOINSUBJECT|Lobby Chat");
    QTRY_VERIFY(!lobby.find<QWidget>("panel_gameroom")->isVisible());
    QVERIFY(lobby.inFront("panel_news"));
}

void TestLobbyPanes::newsAndTournamentLinksOpen()
{
    InRoom lobby;
    OpenedLinks links;
    lobby.server.send("NEWS|7|Cup on Friday: http://example.org/cup");
    QTRY_VERIFY(lobby.inFront("panel_news"));
    // Clicks inside the address in the news text; exactly that one address must reach the handler.
    lobby.clickIn("memo_news", QStringLiteral("example"));
    QCOMPARE(links.opened, QList<QUrl>{QUrl(QStringLiteral("http://example.org/cup"))});

    // Opens the tournament pane. The /tn line from amy below must then show up in the tourneychat
    // pane.
    lobby.find<QAbstractButton>("button_tourney")->click();
    lobby.server.send("SEND|amy|GHAT|/tn Friday at https://example.org/t|clBlack");
    QTRY_VERIFY(lobby.paneText("tourneychat").contains(QStringLiteral("example.org/t")));
    lobby.clickIn("tourneychat", QStringLiteral("example"));
    // The second click adds exactly one address, the secure one from the tournament line.
    QCOMPARE(links.opened.size(), 2);
    QCOMPARE(links.opened.last(), QUrl(QStringLiteral("https://example.org/t")));
}

void TestLobbyPanes::chatToggleSwitchesBothWays()
{
    // A plain Lobby, not logged in, since the switch only concerns options.
    Lobby lobby;
    const OptionsState& options = lobby.window->session().options();
    auto* item = lobby.find<QAction>("TurnOffGameLobbyChat1");
    // A checked item means the lobby chat is turned off, so the item and OptionSwitch::LobbyChat
    // always read as opposites.
    QVERIFY(!item->isChecked());
    item->trigger();
    QVERIFY(item->isChecked());
    QVERIFY(!options.isOn(OptionSwitch::LobbyChat));
    item->trigger();
    QVERIFY(!item->isChecked());
    QVERIFY(options.isOn(OptionSwitch::LobbyChat));
}

QTEST_MAIN(TestLobbyPanes)
#include "tst_lobbypanes.moc"
