/*
 * Tests the lobby's player, friend, rooms and games views: how rows look and read to assistive
 * tools, which menus and signals presses give, and how rows, selection and scroll place hold as
 * players come and go. Each test builds a ViewsFixture and wires a view through the same
 * ui::attach calls the window uses. It then feeds players in through vexaAddUser and the remove
 * calls, and waits for the models to merge their queued changes, with QTRY or flush, before
 * checking the view. Painting tests compare what the window last drew with a fresh view given the
 * same model, so a row left unrepainted shows up as a pixel difference.
 */
#include <type_traits>

#include <QAccessible>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include "LobbyFixture.h"
#include "art/GameImages.h"
#include "art/IconLists.h"
#include "lobby/RowLooks.h"
#include "lobby/ui/LobbyViews.h"

using namespace marlix;
using namespace marlix::test;

namespace {

// A lobby in the room Plonk with amy an online friend and a message from dee waiting.
struct ViewsFixture : LobbyFixture
{
    // LobbyFixture is built before any member, so state already exists when menus is built from
    // it.
    ViewsFixture() : menus(state)
    {
        // The friends list starts with amy and bob. Only amy is brought online by the tests that
        // need her, so bob's rows stand for an offline friend.
        state.listbox_friends().load({"1amy", "1bob"});
        // Entering Plonk makes it the current room. Players added with "+Plonk+" therefore land in
        // the room list too, and rows in Plonk get the current-room look.
        enter("Plonk");
        // dee's waiting message gives the unread mark and the "message waiting" reading in the
        // tests below.
        unread = {"dee"};
    }

    // The row's column-0 rectangle in viewport coordinates; all positions the tests press at or
    // grab from come from this.
    QRect rowRect(ui::LobbyListView& view, int row) { return view.visualRect(view.model()->index(row, 0)); }

    // Players p<from> to p<to - 1>, all in Plonk.
    void addPlayers(int from, int to)
    {
        // Each entry is name+level+room+game with level 1 and no game, so addPlayers(100, 103)
        // adds p100, p101 and p102. Three-digit numbers sort the same as text and as numbers, so
        // p<i> sits at row i - from.
        for (int i = from; i < to; ++i)
            state.vexaAddUser("p" + QByteArray::number(i) + "+1+Plonk+");
    }

    // The rooms tree in a view wired as the window wires it.
    RoomsTreeModel& attachRooms(ui::LobbyTreeView& view)
    {
        // Returns the rooms model so the caller can add categories and rooms after the view is
        // already watching it.
        ui::attachRoomsTree(&view, state, icons, menus);
        return state.lbsubjects();
    }

    // The list in a view wired as the window wires it, with the players added, shown.
    bool showList(ui::LobbyListView& view, PlayerListModel& list, int players)
    {
        // The view is attached before the players arrive, so the rows reach it through the model's
        // change signals and not as a ready model.
        ui::attachPlayerList(&view, state, list, icons, menus);
        addPlayers(100, 100 + players);
        return show(view);
    }

    // Shared by every test that needs a real window; returns false if the window is never exposed,
    // and callers wrap it in QVERIFY.
    static bool show(QAbstractItemView& view)
    {
        // A fixed 300 by 200 viewport fixes how many rows are in sight. Points such as (10, 150),
        // which lies below two 20-pixel rows, and the page sizes in listKeys depend on it.
        view.resize(300, 200);
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    }

    // The games tree in a view wired as the window wires it, recording what it tells of games:
    // "press", "open" or "menu", then the entry.
    void attachGames(ui::LobbyTreeView& view)
    {
        // Rows from a player inside a game report an empty entry, which is why
        // gamesTellTheirEntries expects "press " with nothing after the space.
        ui::GameRows* rows = ui::attachGamesTree(&view, state, icons);
        QObject::connect(rows, &ui::GameRows::gamePressed,
                         [this](const QByteArray& entry) { gameEvents << "press " + entry; });
        QObject::connect(rows, &ui::GameRows::gameActivated,
                         [this](const QByteArray& entry) { gameEvents << "open " + entry; });
        QObject::connect(rows, &ui::GameRows::gameMenuRequested,
                         [this](const QByteArray& entry, const QPoint&) { gameEvents << "menu " + entry; });
    }

    IconLists icons;
    ui::LobbyMenus menus;
    QByteArrayList gameEvents;
};

// Sends a mouse-reason context-menu event straight to the viewport, with the global position
// mapped from the viewport. The tests send a right-button press first, so the view has handled the
// press on the row before the menu event arrives.
void contextMenu(QAbstractItemView& view, const QPoint& pos)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view.viewport(), &event);
}

// The view draws icons over a white background, so the expected pixels are the icon composited
// onto white. It uses the same premultiplied format as the screenshot it is compared with.
QImage onWhite(const QImage& image)
{
    QImage expected(image.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::white);
    QPainter(&expected).drawImage(0, 0, image);
    return expected;
}

// The viewport as it was last painted, taken from the window's backing store: a row the view
// forgot to repaint after a change shows there as it was.
QImage paintedRows(ui::UniformRowsView& view)
{
    // The viewport's top-left in the view's own coordinates, because grabWindow captures the whole
    // window, frame and scroll bar included.
    const QRect area(view.viewport()->mapTo(&view, QPoint()), view.viewport()->size());
    // Converted to RGB32 so it compares pixel for pixel with rowsPaintedAfresh, which converts to
    // the same format.
    return view.screen()->grabWindow(view.winId()).toImage().copy(area).convertToFormat(QImage::Format_RGB32);
}

// A view that has seen none of the changes: it paints every row at once.
template <class View> QImage rowsPaintedAfresh(View& view, const QList<QPersistentModelIndex>& open = {})
{
    // The fresh view shares the model and the delegate, so any difference can only come from what
    // the tested view left unrepainted.
    View fresh;
    // Focus policy is copied because a focused row is drawn with a frame, which would differ
    // between the two views.
    fresh.setFocusPolicy(view.focusPolicy());
    fresh.setModel(view.model());
    fresh.setItemDelegate(view.itemDelegate());
    // Only the tree has expand, so the list instantiation must not compile this loop; the same
    // open nodes give both trees the same rows.
    if constexpr (std::is_same_v<View, ui::LobbyTreeView>) {
        for (const QPersistentModelIndex& index : open)
            fresh.expand(index);
    }
    fresh.resize(view.size());
    // Taking the activation from the view would have it repaint every row.
    fresh.setAttribute(Qt::WA_ShowWithoutActivating);
    fresh.show();
    if (!QTest::qWaitForWindowExposed(&fresh))
        return {};
    // Set after showing so the fresh view lands on the same top row. The scroll bar value is a row
    // number here, as in the tests that scroll with setValue.
    fresh.verticalScrollBar()->setValue(view.topRow());
    return fresh.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    // The counter has no parent; the tests keep it on the stack for the span they measure.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning false lets every event through, so the widget still paints and the count adds
        // nothing to its behaviour.
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The rows a tree shows, top to bottom, walked from the model and the nodes known to be open.
QModelIndexList walk(const QAbstractItemModel& model, const QList<QPersistentModelIndex>& open,
                     const QModelIndex& parent = {})
{
    // A depth-first walk in display order: each node, then its children only if it is listed as
    // open. For A with children a1 and a2, then B, and open = {A}, the rows are A, a1, a2, B.
    QModelIndexList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        rows.append(index);
        // A node counts as open only when it is in the list, so open children under a closed
        // parent never show.
        if (open.contains(index))
            rows += walk(model, open, index);
    }
    return rows;
}

// Every node of a model, shown or not.
QModelIndexList everyNode(const QAbstractItemModel& model, const QModelIndex& parent = {})
{
    // The same order as walk, but it always descends, so hidden and collapsed nodes are included
    // too.
    QModelIndexList nodes;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        nodes.append(model.index(row, 0, parent));
        nodes += everyNode(model, nodes.last());
    }
    return nodes;
}

// The view places, finds and hit-tests every node where the walk puts it.
void checkRows(const ui::LobbyTreeView& view, const QList<QPersistentModelIndex>& open)
{
    const QAbstractItemModel& model = *view.model();
    const QModelIndexList shown = walk(model, open);
    QCOMPARE(view.shownRows(), shown.size());
    for (int row = 0; row < shown.size(); ++row)
        QCOMPARE(view.indexAtRow(row), shown[row]);
    // One past the last shown row must give an invalid index, not the last row again.
    QVERIFY(!view.indexAtRow(static_cast<int>(shown.size())).isValid());
    for (const QModelIndex& node : everyNode(model)) {
        // Hidden nodes are not in shown, so indexOf gives -1 for them and rowOfIndex must also say
        // -1.
        QCOMPARE(view.rowOfIndex(node), static_cast<int>(shown.indexOf(node)));
        // Checked for hidden nodes too: a node keeps its open state while an ancestor is closed.
        QCOMPARE(view.isExpanded(node), open.contains(node));
    }
}

} // namespace

// Each name_data slot fills the table that the slot of the same name runs once per row.
class TestLobbyViews : public QObject
{
    Q_OBJECT
private slots:
    void playerRow_data();
    void playerRow();
    void friendRow_data();
    void friendRow();
    void playerRowReading_data();
    void playerRowReading();
    void friendRowReading_data();
    void friendRowReading();
    void paintsPlayerRows();
    void playerMenuFollowsPress();
    void roomsTreeDoubleClickJoins();
    void categoriesOpenAsLeft();
    void friendsMenu();
    void listsKeepTheirRows_data();
    void listsKeepTheirRows();
    void roomsTreeKeepsItsPlace_data();
    void roomsTreeKeepsItsPlace();
    void newGamesOpen_data();
    void newGamesOpen();
    void gamesTellTheirEntries();
    void listRowsFollowChanges_data();
    void listRowsFollowChanges();
    void roomsTreeRowsFollowChanges_data();
    void roomsTreeRowsFollowChanges();
    void treeRowsMatchAWalk();
    void changesOutOfSightPaintNothing_data();
    void changesOutOfSightPaintNothing();
    void listKeys_data();
    void listKeys();
    void treeKeysAndMarks();
    void accessibleRowsFollowEntries();
};

// The entry is name:level:room:game, split on ':' into the four fields playerRowLook takes. Going
// by the rows: 999 caps at level icon 210, an empty or non-numeric level gives 1, Lobby Chat gives
// the lobby picture and navy, a Plonk player gives green, an online friend gives blue and bold,
// and another room gives black.
void TestLobbyViews::playerRow_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("lobbyPicture");
    QTest::addColumn<QByteArray>("iconRoom");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("unread");
    QTest::newRow("level above the last icon")
        << QByteArray("bob:999:Lobby Chat:") << 210 << true << QByteArray() << kNavy << false << "bob" << false;
    QTest::newRow("empty level") << QByteArray("cy::Plonk:[]") << 1 << false << QByteArray("plonk") << kGreen << false
                                 << "cy" << false;
    QTest::newRow("level not a number") << QByteArray("cy:x:Chess:") << 1 << false << QByteArray("chess")
                                        << QColor(Qt::black) << false << "cy" << false;
    QTest::newRow("online friend in the current room")
        << QByteArray("amy:3:Plonk:[amy - Plonk]") << 3 << false << QByteArray("plonk") << kBlue << true
        << "amy [amy - Plonk]" << false;
    QTest::newRow("offline friend is no friend here") << QByteArray("bob:4:Chess:") << 4 << false << QByteArray("chess")
                                                      << QColor(Qt::black) << false << "bob" << false;
    QTest::newRow("waiting message") << QByteArray("dee:2:Lobby Chat:") << 2 << true << QByteArray() << kNavy << false
                                     << "dee" << true;
}

void TestLobbyViews::playerRow()
{
    QFETCH(QByteArray, entry);
    QFETCH(int, level);
    QFETCH(bool, lobbyPicture);
    QFETCH(QByteArray, iconRoom);
    QFETCH(QColor, colour);
    QFETCH(bool, bold);
    QFETCH(QString, text);
    QFETCH(bool, unread);
    ViewsFixture lobby;
    // amy is put online so she counts as an online friend; bob stays offline, which is why his row
    // is plain black.
    lobby.state.vexaAddUser("amy+3+Plonk+");
    // Every row holds three colons, so fields[3] always exists, though it may be empty.
    const QByteArrayList fields = entry.split(':');
    const PlayerRowLook look = playerRowLook({fields[0], fields[1], fields[2], fields[3]}, lobby.state);
    QCOMPARE(look.levelIcon, level);
    QCOMPARE(look.room.lobbyPicture, lobbyPicture);
    // The game icon is only defined for rooms drawn without the lobby picture.
    if (!lobbyPicture)
        QCOMPARE(look.room.gameIcon, getgameimage(iconRoom));
    QCOMPARE(look.colour, colour);
    QCOMPARE(look.bold, bold);
    QCOMPARE(look.text, text);
    QCOMPARE(look.unread, unread);
}

// addguest uses '+' between fields. The rows pair an online amy with status 0 and an offline bob
// with status 1; an empty room gives no room, and Lobby Chat gives the lobby picture.
void TestLobbyViews::friendRow_data()
{
    QTest::addColumn<QByteArray>("addguest");
    QTest::addColumn<QByteArray>("entryName");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hasRoom");
    QTest::addColumn<bool>("lobbyPicture");
    QTest::newRow("online in a game room") << QByteArray("amy+3+Chess+") << QByteArray("amy") << 0 << true << false;
    QTest::newRow("online in the main lobby")
        << QByteArray("amy+3+Lobby Chat+") << QByteArray("amy") << 0 << true << true;
    QTest::newRow("online in no room") << QByteArray("amy+3+") << QByteArray("amy") << 0 << false << false;
    QTest::newRow("offline") << QByteArray("amy+3+Chess+") << QByteArray("bob") << 1 << false << false;
}

void TestLobbyViews::friendRow()
{
    QFETCH(QByteArray, addguest);
    QFETCH(QByteArray, entryName);
    QFETCH(int, status);
    QFETCH(bool, hasRoom);
    QFETCH(bool, lobbyPicture);
    ViewsFixture lobby;
    lobby.state.vexaAddUser(addguest);
    auto& friends = lobby.state.listbox_friends();
    // The friend is looked up by name, so the offline row checks bob's entry while amy is the one
    // brought online.
    const FriendRowLook look = friendRowLook(friends.entryAt(friends.row(entryName)), lobby.state);
    QCOMPARE(look.statusIcon, status);
    QCOMPARE(look.hasRoom, hasRoom);
    QCOMPARE(look.room.lobbyPicture, lobbyPicture);
    if (hasRoom && !lobbyPicture)
        QCOMPARE(look.room.gameIcon, getgameimage("chess"));
    QCOMPARE(look.text, QString::fromLatin1(entryName));
}

// Going by the rows, a reading is the name, then "[game]" only in the room list, then ", friend",
// ", message waiting", ", level N" and ", in room", each only when it applies.
void TestLobbyViews::playerRowReading_data()
{
    QTest::addColumn<QByteArray>("addguest");
    QTest::addColumn<bool>("roomList");
    QTest::addColumn<QString>("reading");
    QTest::newRow("online friend") << QByteArray("amy+3+Chess+") << false << "amy, friend, level 3, in Chess";
    QTest::newRow("online friend hosting in the room list")
        << QByteArray("amy+3+Plonk+amy - Plonk") << true << "amy [amy - Plonk], friend, level 3, in Plonk";
    QTest::newRow("no game in the room list") << QByteArray("cy+4+Plonk+") << true << "cy, level 4, in Plonk";
    QTest::newRow("waiting message in the main lobby")
        << QByteArray("dee+2+Lobby Chat+") << false << "dee, message waiting, level 2, in Lobby Chat";
    // The reading caps the level at 210, the same as the level icon in playerRow.
    QTest::newRow("level above the last badge") << QByteArray("cy+999+Chess+") << false << "cy, level 210, in Chess";
    QTest::newRow("in no room") << QByteArray("cy+4+") << false << "cy, level 4";
    // '+' separates the fields, so colons stay inside the name, the room and the game.
    QTest::newRow("fields holding colons") << QByteArray("a:b+4+Pl:onk+") << false << "a:b, level 4, in Pl:onk";
    QTest::newRow("game holding a colon")
        << QByteArray("cy+4+Plonk+cy - Plonk: fast") << true << "cy [cy - Plonk: fast], level 4, in Plonk";
}

void TestLobbyViews::playerRowReading()
{
    QFETCH(QByteArray, addguest);
    QFETCH(bool, roomList);
    QFETCH(QString, reading);
    ViewsFixture lobby;
    lobby.state.vexaAddUser(addguest);
    // The room list takes only players in the current room, Plonk, which is why the room-list rows
    // all use Plonk.
    PlayerListModel& list = roomList ? lobby.state.listbox_gameroom() : lobby.state.lbnames();
    // flush merges the queued arrival at once, so the row is there without waiting on the event
    // loop.
    list.flush();
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.index(0, 0).data(Qt::AccessibleTextRole).toString(), reading);
}

void TestLobbyViews::friendRowReading_data()
{
    QTest::addColumn<QByteArray>("addguest");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("reading");
    QTest::newRow("online in a game room")
        << QByteArray("amy+3+Chess+") << QByteArray("amy") << "amy, online, in Chess";
    QTest::newRow("online in the main lobby")
        << QByteArray("amy+3+Lobby Chat+") << QByteArray("amy") << "amy, online, in Lobby Chat";
    QTest::newRow("online in no room") << QByteArray("amy+3+") << QByteArray("amy") << "amy, online";
    QTest::newRow("offline") << QByteArray("amy+3+Chess+") << QByteArray("bob") << "bob, offline";
    QTest::newRow("waiting message") << QByteArray("dee+3+Chess+") << QByteArray("dee")
                                     << "dee, online, message waiting, in Chess";
}

void TestLobbyViews::friendRowReading()
{
    QFETCH(QByteArray, addguest);
    QFETCH(QByteArray, name);
    QFETCH(QString, reading);
    ViewsFixture lobby;
    // dee is made a friend so that the waiting-message row has a friend entry to read.
    lobby.state.listbox_friends().add("dee");
    lobby.state.vexaAddUser(addguest);
    const FriendsListModel& friends = lobby.state.listbox_friends();
    QCOMPARE(friends.index(friends.row(name)).data(Qt::AccessibleTextRole).toString(), reading);
}

// The three players cover a level above the last icon, an empty level and the main lobby with a
// waiting message; the rows are checked by pixels from one grab.
void TestLobbyViews::paintsPlayerRows()
{
    ViewsFixture lobby;
    ui::LobbyListView view;
    ui::attachPlayerList(&view, lobby.state, lobby.state.lbnames(), lobby.icons, lobby.menus);
    lobby.state.vexaAddUser("amy+999+Plonk+");
    lobby.state.vexaAddUser("cy++Plonk+");
    lobby.state.vexaAddUser("dee+5+Lobby Chat+");
    QVERIFY(ViewsFixture::show(view));
    QTRY_COMPARE(view.model()->rowCount(), 3);
    const QImage shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Text is smoothed, so look for a pixel of the colour's hue rather than the exact colour.
    const auto hasColour = [&shot](const QRect& area, const QColor& colour) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                if (pixel.hue() == colour.hue() && pixel.saturation() > 128 &&
                    qAbs(pixel.value() - colour.value()) < 40)
                    return true;
            }
        }
        return false;
    };
    // Row 0 is amy. Her level of 999 draws icon 210, two pixels in from the row's left edge.
    const QRect amy = lobby.rowRect(view, 0);
    QCOMPARE(amy.height(), 20);
    QCOMPARE(shot.copy(amy.left() + 2, amy.top(), 20, 20), onWhite(lobby.icons.levelIcon(210)));
    // Text is searched from 46 pixels in, past the level icon, so only the name's colour is
    // tested.
    QVERIFY(hasColour(amy.adjusted(46, 0, 0, 0), kBlue));
    const QRect cy = lobby.rowRect(view, 1);
    QCOMPARE(shot.copy(cy.left() + 2, cy.top(), 20, 20), onWhite(lobby.icons.levelIcon(1)));
    QVERIFY(hasColour(cy.adjusted(46, 0, 0, 0), kGreen));
    QVERIFY(!hasColour(cy.adjusted(46, 0, 0, 0), kBlue));
    // dee's text starts 18 pixels further in than the others, at 64, because the mark at +2 pushes
    // the level icon from +2 to +20.
    QVERIFY(hasColour(lobby.rowRect(view, 2).adjusted(64, 0, 0, 0), kNavy));
    QVERIFY(!hasColour(lobby.rowRect(view, 2).adjusted(64, 0, 0, 0), kBlue));
    // The waiting-message mark pushes the level icon along.
    const QRect dee = lobby.rowRect(view, 2);
    // Only the mark's top-left 16 by 16 pixels are compared, the part the row shows.
    QCOMPARE(shot.copy(dee.left() + 2, dee.top(), 16, 16), onWhite(lobby.icons.unreadMessageIcon()).copy(0, 0, 16, 16));
    QCOMPARE(shot.copy(dee.left() + 20, dee.top(), 20, 20), onWhite(lobby.icons.levelIcon(5)));
}

// A right press sets the target player and then opens the player menu. Pressing below the last row
// clears the target, and adding a friend from the menu stores the friends list.
void TestLobbyViews::playerMenuFollowsPress()
{
    ViewsFixture lobby;
    ui::LobbyListView view;
    ui::attachPlayerList(&view, lobby.state, lobby.state.lbnames(), lobby.icons, lobby.menus);
    lobby.state.vexaAddUser("amy+1+Plonk+");
    lobby.state.vexaAddUser("me+1+Plonk+");
    QVERIFY(ViewsFixture::show(view));
    QTRY_COMPARE(view.model()->rowCount(), 2);

    // The row of the player named "me": for that target only the profile entry is enabled, and
    // Kick is hidden.
    const QPoint own = lobby.rowRect(view, 1).center();
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, own);
    contextMenu(view, own);
    QCOMPARE(lobby.state.targetPlayer(), QByteArray("me"));
    QTRY_VERIFY(lobby.menus.popup_player.isVisible());
    QVERIFY(!lobby.menus.SendPrivateMessage1->isEnabled());
    QVERIFY(!lobby.menus.AddFriend1->isEnabled());
    QVERIFY(!lobby.menus.Ignore1->isEnabled());
    QVERIFY(lobby.menus.ViewProfile1->isEnabled());
    QVERIFY(!lobby.menus.Kick1->isVisible());
    lobby.menus.popup_player.hide();

    // With two 20-pixel rows, y = 150 is below every row, so the press has no player under it.
    const QPoint below(10, 150);
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, below);
    contextMenu(view, below);
    QCOMPARE(lobby.state.targetPlayer(), QByteArray());
    QVERIFY(!lobby.menus.popup_player.isVisible());

    const QPoint amy = lobby.rowRect(view, 0).center();
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, amy);
    contextMenu(view, amy);
    QVERIFY(lobby.menus.AddFriend1->isEnabled());
    lobby.menus.AddFriend1->trigger();
    lobby.menus.popup_player.hide();
    // One press of Add Friend stores the list once, and what is stored is the friends list as it
    // then stands.
    QCOMPARE(lobby.storedFriends.size(), 1);
    QCOMPARE(lobby.storedFriends.last(), lobby.state.listbox_friends().entries());
}

// A double-click on "[Lobby Chat]" joins it by the name without brackets. Join from the rooms menu
// joins the room pressed on, here Chess.
void TestLobbyViews::roomsTreeDoubleClickJoins()
{
    ViewsFixture lobby;
    ui::LobbyTreeView view;
    RoomsTreeModel& tree = lobby.attachRooms(view);
    auto* misc = tree.addCategory("Misc Games");
    // Added under the category like any room; the join then uses the bracket-free name.
    tree.addRoom(misc, "[Lobby Chat]", 2);
    tree.addRoom(misc, "Chess", 9);
    QVERIFY(ViewsFixture::show(view));
    QTRY_VERIFY(view.isExpanded(tree.indexOf(misc)));
    const QModelIndex lobbyNode = tree.indexOf(tree.FindSubjectTreeNode("[Lobby Chat]"));
    const QPoint at = view.visualRect(lobbyNode).center();
    // The single click first makes the row current, as a user's first click would.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(lobby.joins, QByteArrayList{"Lobby Chat"});

    const QPoint chess = view.visualRect(tree.indexOf(tree.FindSubjectTreeNode("Chess"))).center();
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, chess);
    contextMenu(view, chess);
    QTRY_VERIFY(lobby.menus.popup_rooms.isVisible());
    // For Chess the favourites entry reads as a move to the favourite games list.
    QCOMPARE(lobby.menus.menu_favs->text(), QStringLiteral("Move to Favorite Games List"));
    lobby.menus.JoinGameRoom1->trigger();
    QCOMPARE(lobby.joins, (QByteArrayList{"Lobby Chat", "Chess"}));
    lobby.menus.popup_rooms.hide();
}

// Expansion flags set before the categories exist decide whether each opens. Opening or closing
// one from the view writes its flag back.
void TestLobbyViews::categoriesOpenAsLeft()
{
    ViewsFixture lobby;
    auto& tree = lobby.state.lbsubjects();
    // Going by the values here and below, slot 1 goes with Card Games and slot 3 with Word Games.
    // "2" goes with open and "1" with closed.
    tree.setExpansionFlags({"", "", "", "2", "", "", ""});
    ui::LobbyTreeView view;
    lobby.attachRooms(view);
    tree.addRoom(tree.addCategory("Card Games"), "Plonk", 7);
    tree.addRoom(tree.addCategory("Word Games"), "Words", 8);
    tree.flush();
    QVERIFY(!view.isExpanded(tree.index(0, 0)));
    QVERIFY(view.isExpanded(tree.index(1, 0)));
    view.expand(tree.index(0, 0));
    view.collapse(tree.index(1, 0));
    // Slots that no view action touched keep their values.
    QCOMPARE(tree.expansionFlags(), (ExpansionFlags{"", "2", "", "1", "", "", ""}));
}

// amy in Chess enables joining her room and, while hosting, shows the invite. On bob, who is
// offline, both are disabled and Remove Friend removes him.
void TestLobbyViews::friendsMenu()
{
    ViewsFixture lobby;
    // Hosting is set before the menu is built so the invite entry is shown.
    lobby.hosting = true;
    ui::LobbyListView view;
    ui::attachFriendsList(&view, lobby.state, lobby.icons, lobby.menus);
    lobby.state.vexaAddUser("amy+3+Chess+");
    QVERIFY(ViewsFixture::show(view));
    const QPoint amy = lobby.rowRect(view, 0).center();
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, amy);
    contextMenu(view, amy);
    QTRY_VERIFY(lobby.menus.popup_friends.isVisible());
    QVERIFY(lobby.menus.JoinSameGameLobby1->isEnabled());
    QVERIFY(lobby.menus.invitetojoin2->isVisible());
    // The spy is made before the trigger so the emission is caught; value(0).value(0) is the first
    // argument of the first emission.
    QSignalSpy invites(&lobby.menus, &ui::LobbyMenus::inviteRequested);
    lobby.menus.invitetojoin2->trigger();
    QCOMPARE(invites.value(0).value(0).toByteArray(), QByteArray("amy"));
    lobby.menus.JoinSameGameLobby1->trigger();
    QCOMPARE(lobby.joins, QByteArrayList{"Chess"});
    lobby.menus.popup_friends.hide();

    // bob is row 1, below amy.
    const QPoint bob = lobby.rowRect(view, 1).center();
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, bob);
    contextMenu(view, bob);
    QVERIFY(!lobby.menus.JoinSameGameLobby1->isEnabled());
    QVERIFY(!lobby.menus.invitetojoin2->isEnabled());
    lobby.menus.RemoveFriend1->trigger();
    // Only amy's entry is left once bob is removed.
    QCOMPARE(lobby.state.listbox_friends().entries(), QByteArrayList{"0amy"});
    lobby.menus.popup_friends.hide();
}

// p100 to p199 fill rows 0 to 99, with row 40 at the top and row 45 selected. The view keeps the
// row numbers, not the players. Twenty names starting with "a" sort above, so row 40 shows p120
// and row 45 p125; "z" names sort below and move nothing.
void TestLobbyViews::listsKeepTheirRows_data()
{
    QTest::addColumn<bool>("roomList");
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<QByteArrayList>("leavers");
    QTest::addColumn<int>("selectedRow");
    QTest::addColumn<QByteArray>("top");
    QTest::addColumn<QByteArray>("selected");
    // p100 to p199 are listed, row 40 (p140) is at the top and the selected row is selected.
    QByteArrayList batchAbove;
    QByteArrayList batchBelow;
    // a0 to a19 sort before every "p" name and z0 to z19 after, whatever order the digits give.
    for (int i = 0; i < 20; ++i) {
        batchAbove << "a" + QByteArray::number(i);
        batchBelow << "z" + QByteArray::number(i);
    }
    for (const bool roomList : {false, true}) {
        const char* list = roomList ? "room list" : "online list";
        // Both lists run the same cases, since each row uses the list's own add and remove calls.
        QTest::addRow("%s: a batch arrives above", list)
            << roomList << batchAbove << QByteArrayList{} << 45 << QByteArray("p120") << QByteArray("p125");
        QTest::addRow("%s: a batch arrives below", list)
            << roomList << batchBelow << QByteArrayList{} << 45 << QByteArray("p140") << QByteArray("p145");
        QTest::addRow("%s: one arrives above", list)
            << roomList << QByteArrayList{"a"} << QByteArrayList{} << 45 << QByteArray("p139") << QByteArray("p144");
        QTest::addRow("%s: one leaves above", list)
            << roomList << QByteArrayList{} << QByteArrayList{"p100"} << 45 << QByteArray("p141") << QByteArray("p146");
        // The selection stays on row 45, which now holds p146, the next player.
        QTest::addRow("%s: the selected player leaves", list)
            << roomList << QByteArrayList{} << QByteArrayList{"p145"} << 45 << QByteArray("p140") << QByteArray("p146");
        // Once row 99 is gone there is no row to keep selected, so no selection is expected.
        QTest::addRow("%s: the selected last row goes", list)
            << roomList << QByteArrayList{} << QByteArrayList{"p199"} << 99 << QByteArray("p140") << QByteArray();
    }
}

// Each case selects a row and scrolls it to row 40, then lets players arrive or leave. It checks
// that the selected row number and the top row number stay while the players under them change.
void TestLobbyViews::listsKeepTheirRows()
{
    QFETCH(bool, roomList);
    QFETCH(QByteArrayList, arrivals);
    QFETCH(QByteArrayList, leavers);
    QFETCH(int, selectedRow);
    QFETCH(QByteArray, top);
    QFETCH(QByteArray, selected);
    ViewsFixture lobby;
    PlayerListModel& list = roomList ? lobby.state.listbox_gameroom() : lobby.state.lbnames();
    ui::LobbyListView view;
    QVERIFY(lobby.showList(view, list, 100));
    QTRY_COMPARE(list.rowCount(), 100);
    // The current row is set before scrolling, so the scroll alone decides the top.
    view.setCurrentIndex(list.index(selectedRow, 0));
    view.scrollTo(list.index(40, 0), QAbstractItemView::PositionAtTop);
    // The player's name is the entry up to the first ':'.
    const auto nameAt = [&list](const QModelIndex& index) {
        const QByteArray entry = list.entryAt(index.row());
        return entry.left(entry.indexOf(':'));
    };
    QCOMPARE(nameAt(view.indexAt(QPoint(1, 1))), QByteArray("p140"));

    for (const QByteArray& name : arrivals)
        lobby.state.vexaAddUser(name + "+1+Plonk+");
    for (const QByteArray& name : leavers)
        roomList ? lobby.state.vexaRemoveUser(name) : lobby.state.vexaGRemoveUser(name);
    // Arrivals and leavers are queued; nothing is checked until the list has merged them.
    QTRY_VERIFY(!list.hasWaiting());
    if (selected.isEmpty()) {
        QTRY_VERIFY(view.selectionModel()->selectedIndexes().isEmpty());
    } else {
        QTRY_COMPARE(view.selectionModel()->selectedIndexes(), QModelIndexList{list.index(selectedRow, 0)});
        QCOMPARE(view.currentIndex().row(), selectedRow);
        QCOMPARE(nameAt(view.currentIndex()), selected);
    }
    // The top row number comes back to 40 once the merge has settled the view, so QTRY waits for
    // it.
    QTRY_COMPARE(view.indexAt(QPoint(1, 1)).row(), 40);
    QCOMPARE(nameAt(view.indexAt(QPoint(1, 1))), top);
}

// One row selects the room and the other a player, so both kinds of node must keep their
// selection.
void TestLobbyViews::roomsTreeKeepsItsPlace_data()
{
    QTest::addColumn<QByteArray>("selected");
    QTest::newRow("the room they arrive in") << QByteArray("Plonk");
    QTest::newRow("a player in view") << QByteArray("p250");
}

void TestLobbyViews::roomsTreeKeepsItsPlace()
{
    QFETCH(QByteArray, selected);
    ViewsFixture lobby;
    ui::LobbyTreeView view;
    RoomsTreeModel& tree = lobby.attachRooms(view);
    auto* card = tree.addCategory("Card Games");
    tree.addRoom(card, "Plonk", 7);
    // Rows are Card Games at 0, Plonk at 1, and p100 to p399 at rows 2 to 301.
    lobby.addPlayers(100, 400);
    // Plonk is opened before showing, so the players are rows in the first layout.
    view.expand(tree.indexOf(tree.roomNode("Plonk")));
    QVERIFY(ViewsFixture::show(view));
    SortedNodeModel::Node* chosen = tree.FindSubjectTreeNode(selected);
    // The chosen node is kept as a node pointer, so it can be found again after rows move.
    view.setCurrentIndex(tree.indexOf(chosen));
    // Rows: the category, Plonk, then its players from row 2.
    view.verticalScrollBar()->setValue(150);
    const auto topText = [&view] { return view.indexAt(QPoint(1, 1)).data(SortedNodeModel::TextRole).toByteArray(); };
    // Row 150 is player 148 counting from zero, which is p248.
    QCOMPARE(topText(), QByteArray("p248"));

    for (int i = 0; i < 20; ++i)
        lobby.state.vexaAddUser("a" + QByteArray::number(i) + "+1+Plonk+");
    QTRY_VERIFY(!tree.hasWaiting());
    // The twenty "a" names sort above p100, so row 150 is now player 128, which is p228, and the
    // scroll bar stays at 150.
    QCOMPARE(topText(), QByteArray("p228"));
    QCOMPARE(view.verticalScrollBar()->value(), 150);
    QCOMPARE(SortedNodeModel::nodeAt(view.currentIndex()), chosen);
    QVERIFY(view.selectionModel()->isSelected(view.currentIndex()));
}

// bob and cy are both in the game "bob - Plonk", so the tree has one game row with two player rows
// under it.
void TestLobbyViews::gamesTellTheirEntries()
{
    ViewsFixture lobby;
    ui::LobbyTreeView view;
    lobby.attachGames(view);
    // Both players are in bob's game, so the game row has players under it.
    lobby.state.vexaAddUser("bob+1+Plonk+bob - Plonk");
    lobby.state.vexaAddUser("cy+1+Plonk+bob - Plonk");
    QVERIFY(ViewsFixture::show(view));
    auto& tree = lobby.state.TreeView_gamelist();
    QTRY_COMPARE(tree.rowCount(), 1);
    const QModelIndex game = tree.index(0, 0);
    const QPoint gameRow = view.visualRect(game).center();
    const QPoint playerRow = view.visualRect(tree.index(0, 0, game)).center();

    // A player's row names no game, whatever is done to it; a game's row names its entry.
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, playerRow);
    contextMenu(view, playerRow);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, playerRow);
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, gameRow);
    contextMenu(view, gameRow);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, gameRow);
    // Player rows report an empty entry and game rows report "bob - Plonk", in the order press,
    // menu, open.
    QCOMPARE(lobby.gameEvents,
             (QByteArrayList{"press ", "menu ", "open ", "press bob - Plonk", "menu bob - Plonk", "open bob - Plonk"}));
}

// Covers one new game and a batch of twelve merged in one flush.
void TestLobbyViews::newGamesOpen_data()
{
    QTest::addColumn<int>("games");
    QTest::newRow("one") << 1;
    QTest::newRow("a batch") << 12;
}

void TestLobbyViews::newGamesOpen()
{
    QFETCH(int, games);
    ViewsFixture lobby;
    ui::LobbyTreeView view;
    lobby.attachGames(view);
    lobby.state.vexaAddUser("amy+1+Plonk+amy - Plonk");
    auto& tree = lobby.state.TreeView_gamelist();
    // amy's game is merged alone first, so the new games arrive into a tree that is already laid
    // out.
    tree.flush();
    for (int i = 0; i < games; ++i) {
        const QByteArray host = "host" + QByteArray::number(i);
        lobby.state.vexaAddUser(host + "+1+Plonk+" + host + " - Plonk");
    }
    // All new games merge in this one flush; each, and amy's, must be open.
    tree.flush();
    QCOMPARE(tree.rowCount(), games + 1);
    for (int row = 0; row <= games; ++row)
        QVERIFY(view.isExpanded(tree.index(row, 0)));
    // Rows are measured on the first, a game without a picture; its players' level pictures fit.
    QVERIFY(view.rowHeight() >= lobby.icons.levelIcon(1).height() + 2);
}

// p100 to p299 are listed with row 50 at the top. "p1525" sorts between p152 and p153, so it lands
// in sight; "a" sorts above and "z" below.
void TestLobbyViews::listRowsFollowChanges_data()
{
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<QByteArrayList>("leavers");
    // p100 to p299 are listed, row 50 (p150) at the top.
    QByteArrayList batch;
    for (int i = 0; i < 20; ++i)
        batch << "a" + QByteArray::number(i);
    QTest::newRow("one arrives above") << QByteArrayList{"a"} << QByteArrayList{};
    // Rows 50 onwards hold p150 onwards, so p1525 falls a few rows into the page.
    QTest::newRow("one arrives in sight") << QByteArrayList{"p1525"} << QByteArrayList{};
    QTest::newRow("one arrives below") << QByteArrayList{"z"} << QByteArrayList{};
    QTest::newRow("one leaves above") << QByteArrayList{} << QByteArrayList{"p100"};
    QTest::newRow("one leaves in sight") << QByteArrayList{} << QByteArrayList{"p152"};
    QTest::newRow("a batch arrives above") << batch << QByteArrayList{};
}

// After each change the top stays at row 50. Each row in the page must be hit-tested and placed at
// row times row height, and the window's last painting must match a fresh view.
void TestLobbyViews::listRowsFollowChanges()
{
    QFETCH(QByteArrayList, arrivals);
    QFETCH(QByteArrayList, leavers);
    ViewsFixture lobby;
    PlayerListModel& list = lobby.state.lbnames();
    ui::LobbyListView view;
    QVERIFY(lobby.showList(view, list, 200));
    QTRY_COMPARE(list.rowCount(), 200);
    // The scroll bar value is a row number, so this puts row 50 at the top.
    view.verticalScrollBar()->setValue(50);
    // Waits for a settled painting first, so that any difference later comes from the change.
    QTRY_COMPARE(paintedRows(view), rowsPaintedAfresh(view));

    for (const QByteArray& name : arrivals)
        lobby.state.vexaAddUser(name + "+1+Plonk+");
    for (const QByteArray& name : leavers)
        lobby.state.vexaGRemoveUser(name);
    QTRY_VERIFY(!list.hasWaiting());
    // The top row number does not follow the players that moved above it.
    QCOMPARE(view.topRow(), 50);
    const int height = view.rowHeight();
    for (int row = 0; row < view.pageRows(); ++row) {
        const QModelIndex index = list.index(50 + row, 0);
        QCOMPARE(view.indexAt(QPoint(5, row * height + height / 2)), index);
        QCOMPARE(view.visualRect(index).top(), row * height);
    }
    // The expected image is taken once; QTRY then retries only the grab until the view's repaints
    // arrive.
    const QImage expected = rowsPaintedAfresh(view);
    QTRY_COMPARE(paintedRows(view), expected);
}

// Rows: Card Games at 0, Chess at 1, c100 to c149 at rows 2 to 51, Plonk at 52, then p100 to p149.
// Row 40 is c138. "c1405" sorts between c140 and c141, in sight, and "c0" sorts above c100.
void TestLobbyViews::roomsTreeRowsFollowChanges_data()
{
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<QByteArrayList>("leavers");
    QTest::addColumn<QByteArray>("closes");
    // Card Games, Chess with c100 to c149, Plonk with p100 to p149, all open; row 40 (c138) at
    // the top.
    QByteArrayList batch;
    for (int i = 0; i < 20; ++i)
        batch << "c0" + QByteArray::number(i) + "+1+Chess+";
    // c0 sorts before c100, so it lands above the top row and shifts every row below it.
    QTest::newRow("one arrives above") << QByteArrayList{"c0+1+Chess+"} << QByteArrayList{} << QByteArray();
    QTest::newRow("one arrives in sight") << QByteArrayList{"c1405+1+Chess+"} << QByteArrayList{} << QByteArray();
    QTest::newRow("one arrives below") << QByteArrayList{"p0+1+Plonk+"} << QByteArrayList{} << QByteArray();
    QTest::newRow("one leaves above") << QByteArrayList{} << QByteArrayList{"c100"} << QByteArray();
    // The entry puts c101 in Plonk, so his row leaves Chess above the top and a row appears under
    // Plonk below.
    QTest::newRow("one moves from above to below")
        << QByteArrayList{"c101+1+Plonk+"} << QByteArrayList{} << QByteArray();
    QTest::newRow("a batch arrives above") << batch << QByteArrayList{} << QByteArray();
    // Chess is in sight when it is collapsed, so its fifty players leave at once.
    QTest::newRow("the room in sight closes") << QByteArrayList{} << QByteArrayList{} << QByteArray("Chess");
    QTest::newRow("the category above closes") << QByteArrayList{} << QByteArrayList{} << QByteArray("Card Games");
}

// Players arrive, leave or a node is collapsed. Rows must still match a walk of the model, the
// page must hit-test to the walked rows from the top row, and the painting must match a fresh
// view.
void TestLobbyViews::roomsTreeRowsFollowChanges()
{
    QFETCH(QByteArrayList, arrivals);
    QFETCH(QByteArrayList, leavers);
    QFETCH(QByteArray, closes);
    ViewsFixture lobby;
    ui::LobbyTreeView view;
    // The row in focus is drawn with a frame; no row may be.
    view.setFocusPolicy(Qt::NoFocus);
    RoomsTreeModel& tree = lobby.attachRooms(view);
    auto* card = tree.addCategory("Card Games");
    tree.addRoom(card, "Chess", 9);
    tree.addRoom(card, "Plonk", 7);
    for (int i = 100; i < 150; ++i) {
        lobby.state.vexaAddUser("c" + QByteArray::number(i) + "+1+Chess+");
        lobby.state.vexaAddUser("p" + QByteArray::number(i) + "+1+Plonk+");
    }
    // Persistent indices keep naming the same nodes while rows move, so this list stays valid for
    // walk and for the fresh view.
    QList<QPersistentModelIndex> open{tree.indexOf(card), tree.indexOf(tree.roomNode("Chess")),
                                      tree.indexOf(tree.roomNode("Plonk"))};
    for (const QPersistentModelIndex& node : open)
        view.expand(node);
    QVERIFY(ViewsFixture::show(view));
    view.verticalScrollBar()->setValue(40);
    // The starting painting is checked before any change, as in listRowsFollowChanges.
    QTRY_COMPARE(paintedRows(view), rowsPaintedAfresh(view, open));

    for (const QByteArray& entry : arrivals)
        lobby.state.vexaAddUser(entry);
    for (const QByteArray& name : leavers)
        lobby.state.vexaGRemoveUser(name);
    if (!closes.isEmpty()) {
        const QModelIndex node = tree.indexOf(tree.FindSubjectTreeNode(closes));
        view.collapse(node);
        // Removed from open so that walk and checkRows expect the closed node's children to be
        // hidden.
        open.removeAll(node);
    }
    QTRY_VERIFY(!tree.hasWaiting());
    checkRows(view, open);
    const QModelIndexList shown = walk(tree, open);
    const int height = view.rowHeight();
    // The loop stops at the last shown row. After Card Games closes only one row shows, fewer than
    // a page.
    for (int row = 0; row < view.pageRows() && view.topRow() + row < shown.size(); ++row)
        QCOMPARE(view.indexAt(QPoint(5, row * height + height / 2)), shown[view.topRow() + row]);
    const QImage expected = rowsPaintedAfresh(view, open);
    QTRY_COMPARE(paintedRows(view), expected);
}

// Seed 7 makes the 600 steps the same on every run, so a failure reports a step that can be
// replayed.
void TestLobbyViews::treeRowsMatchAWalk()
{
    // Rows come and go at every level, nodes open and close, children are sorted; after each
    // step every node must be where a walk of the model puts it.
    QStandardItemModel model;
    // The seed fixes every random choice below.
    QRandomGenerator random(7);
    const auto item = [&random] { return new QStandardItem(QString::number(random.bounded(1000))); };
    for (int top = 0; top < 20; ++top) {
        auto* node = item();
        for (int child = random.bounded(4); child > 0; --child)
            node->appendRow(item());
        model.appendRow(node);
    }
    ui::LobbyTreeView view;
    view.setModel(&model);
    QList<QPersistentModelIndex> open;
    for (int step = 0; step < 600; ++step) {
        const QModelIndexList nodes = everyNode(model);
        const QModelIndex node = nodes.isEmpty() ? QModelIndex() : nodes[random.bounded(int(nodes.size()))];
        switch (random.bounded(6)) {
        case 0: {
            // True for a node two levels below the top. New items go under the root instead, so
            // the tree never gets deeper than three levels.
            const bool deep = node.isValid() && node.parent().parent().isValid();
            QStandardItem* parent = node.isValid() && !deep ? model.itemFromIndex(node) : model.invisibleRootItem();
            QList<QStandardItem*> items;
            for (int count = 1 + random.bounded(3); count > 0; --count)
                items.append(item());
            // One to three items go in at any position from 0 to the row count, so appending at
            // the end is covered too.
            parent->insertRows(random.bounded(parent->rowCount() + 1), items);
            break;
        }
        case 1:
            if (node.isValid())
                model.removeRow(node.row(), node.parent());
            break;
        case 2:
        case 3:
            // Cases 2 and 3 both expand, so opening is twice as likely as any other step.
            if (node.isValid() && !open.contains(node)) {
                view.expand(node);
                open.append(node);
            }
            break;
        case 4:
            // Collapsing a node that is not open, or an invalid one, is allowed too; the view must
            // treat it as no change.
            view.collapse(node);
            open.removeAll(node);
            break;
        default:
            (node.isValid() ? model.itemFromIndex(node) : model.invisibleRootItem())
                ->sortChildren(0, random.bounded(2) ? Qt::AscendingOrder : Qt::DescendingOrder);
            break;
        }
        // Removing a row invalidates its persistent index and those of its descendants, so dead
        // entries are dropped before the walk.
        open.removeAll(QPersistentModelIndex());
        checkRows(view, open);
        // A QCOMPARE failing inside checkRows only returns from checkRows; this stops the loop and
        // reports the step.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("at step %1").arg(step)));
    }
}

// c100 to c199 are in Chess, with the first rows in sight. "c1905" sorts near the end of the list,
// and "c9" sorts after c199, last in the room. Plonk is never opened.
void TestLobbyViews::changesOutOfSightPaintNothing_data()
{
    QTest::addColumn<bool>("tree");
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<QByteArrayList>("leavers");
    // c100 to c199 in Chess, open in the tree; the first rows in sight.
    QTest::newRow("list: one arrives below") << false << QByteArrayList{"c1905+1+Chess+"} << QByteArrayList{};
    QTest::newRow("list: the last one leaves") << false << QByteArrayList{} << QByteArrayList{"c199"};
    QTest::newRow("tree: one arrives last in the open room")
        << true << QByteArrayList{"c9+1+Chess+"} << QByteArrayList{};
    QTest::newRow("tree: the last one leaves the open room") << true << QByteArrayList{} << QByteArrayList{"c199"};
    // p1 lands under Plonk, which is not open, so no row in the tree is added.
    QTest::newRow("tree: one arrives in a closed room below")
        << true << QByteArrayList{"p1+1+Plonk+"} << QByteArrayList{};
}

// After the views have settled, changes that land only outside the viewport must not cause a
// single paint of it.
void TestLobbyViews::changesOutOfSightPaintNothing()
{
    QFETCH(bool, tree);
    QFETCH(QByteArrayList, arrivals);
    QFETCH(QByteArrayList, leavers);
    ViewsFixture lobby;
    auto& rooms = lobby.state.lbsubjects();
    auto* card = rooms.addCategory("Card Games");
    rooms.addRoom(card, "Chess", 9);
    rooms.addRoom(card, "Plonk", 7);
    ui::LobbyListView list;
    ui::LobbyTreeView roomsTree;
    // Both views go through the shared base, so one check covers the list and the tree.
    ui::UniformRowsView& view = tree ? static_cast<ui::UniformRowsView&>(roomsTree) : list;
    // Both views are wired whichever is shown, so each change reaches both models as in the
    // window.
    ui::attachPlayerList(&list, lobby.state, lobby.state.lbnames(), lobby.icons, lobby.menus);
    lobby.attachRooms(roomsTree);
    for (int i = 100; i < 200; ++i)
        lobby.state.vexaAddUser("c" + QByteArray::number(i) + "+1+Chess+");
    // Chess is opened so its players are rows in the tree, and the last of them are out of sight.
    roomsTree.expand(rooms.indexOf(rooms.roomNode("Chess")));
    // The rows are merged, and the repaints they ask for come on the next turns of the event loop.
    const auto settled = [&] {
        QTRY_VERIFY(!rooms.hasWaiting() && !lobby.state.lbnames().hasWaiting());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    QVERIFY(ViewsFixture::show(view));
    settled();

    // Installed after settling, so only paints caused by the changes are counted.
    PaintCounter counter(view.viewport());
    for (const QByteArray& entry : arrivals)
        lobby.state.vexaAddUser(entry);
    for (const QByteArray& name : leavers)
        lobby.state.vexaGRemoveUser(name);
    settled();
    // Any paint event at all fails the test, even one that would draw the same pixels.
    QCOMPARE(counter.paints, 0);
}

// The expected row is row + pages × pageRows; page down from row 10 reaches 10 plus the rows in
// sight.
void TestLobbyViews::listKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("pages");
    // From row 10 of 100: the row reached is row + pages times the rows in sight.
    QTest::newRow("down") << int(Qt::Key_Down) << 11 << 0;
    QTest::newRow("up") << int(Qt::Key_Up) << 9 << 0;
    QTest::newRow("page down") << int(Qt::Key_PageDown) << 10 << 1;
    QTest::newRow("page up") << int(Qt::Key_PageUp) << 10 << -1;
    QTest::newRow("home") << int(Qt::Key_Home) << 0 << 0;
    QTest::newRow("end") << int(Qt::Key_End) << 99 << 0;
}

void TestLobbyViews::listKeys()
{
    QFETCH(int, key);
    QFETCH(int, row);
    QFETCH(int, pages);
    ViewsFixture lobby;
    PlayerListModel& list = lobby.state.lbnames();
    ui::LobbyListView view;
    QVERIFY(lobby.showList(view, list, 100));
    QTRY_COMPARE(list.rowCount(), 100);
    view.setCurrentIndex(list.index(10, 0));
    QTest::keyClick(&view, Qt::Key(key));
    // pageRows depends on the viewport's 200-pixel height, so the expected row is computed, not
    // written in.
    const QModelIndex reached = list.index(row + pages * view.pageRows(), 0);
    QCOMPARE(view.currentIndex(), reached);
    QCOMPARE(view.selectionModel()->selectedIndexes(), QModelIndexList{reached});
    // The row reached must lie wholly inside the viewport, so a page move also scrolls.
    QVERIFY(view.viewport()->rect().contains(view.visualRect(reached)));
}

// From Chess, Right opens a closed room and Right again moves to its first child. Left from a
// child goes to its parent, Left closes an open room, and Left on a closed room goes to its
// parent. Down skips the closed room's players.
void TestLobbyViews::treeKeysAndMarks()
{
    ViewsFixture lobby;
    ui::LobbyTreeView view;
    RoomsTreeModel& tree = lobby.attachRooms(view);
    auto* card = tree.addCategory("Card Games");
    tree.addRoom(card, "Chess", 9);
    tree.addRoom(card, "Plonk", 7);
    lobby.state.vexaAddUser("c1+1+Chess+");
    lobby.state.vexaAddUser("c2+1+Chess+");
    lobby.state.vexaAddUser("p1+1+Plonk+");
    QVERIFY(ViewsFixture::show(view));
    QTRY_VERIFY(!tree.hasWaiting());
    const QModelIndex chess = tree.indexOf(tree.roomNode("Chess"));
    view.setCurrentIndex(chess);
    QSignalSpy expanded(&view, &ui::LobbyTreeView::expanded);
    QSignalSpy collapsed(&view, &ui::LobbyTreeView::collapsed);
    // Each step gives the key, the row current after it, and whether Chess is open then.
    const struct
    {
        Qt::Key key;
        QByteArray current;
        bool chessOpen;
    } steps[] = {
        {Qt::Key_Right, "Chess", true}, {Qt::Key_Right, "c1", true},         {Qt::Key_Left, "Chess", true},
        {Qt::Key_Left, "Chess", false}, {Qt::Key_Left, "Card Games", false}, {Qt::Key_Down, "Chess", false},
        {Qt::Key_Down, "Plonk", false},
    };
    for (const auto& step : steps) {
        QTest::keyClick(&view, step.key);
        QCOMPARE(view.currentIndex().data(SortedNodeModel::TextRole).toByteArray(), step.current);
        QCOMPARE(view.isExpanded(chess), step.chessOpen);
    }
    // Across all seven keys Chess opens once and closes once.
    QCOMPARE(expanded.size(), 1);
    QCOMPARE(collapsed.size(), 1);

    // A press on a room's branch mark opens it and leaves the current row alone; a second shuts it.
    const QModelIndex plonk = tree.indexOf(tree.roomNode("Plonk"));
    const QRect row = view.visualRect(plonk);
    // The branch mark sits in the indentation left of the row's rectangle, half an indentation in
    // from its left edge.
    const QPoint mark(row.left() - view.indentation() / 2, row.center().y());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, mark);
    QVERIFY(view.isExpanded(plonk));
    QCOMPARE(expanded.last().first().toModelIndex(), plonk);
    // Two pixels below Plonk's row is its first player, so the open room shows p1 under it.
    QCOMPARE(view.indexAt(QPoint(row.center().x(), row.bottom() + 2)).data(SortedNodeModel::TextRole),
             QVariant(QByteArray("p1")));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, mark);
    QVERIFY(!view.isExpanded(plonk));
    // Plonk was current since the last Down, and clicking its mark twice leaves it current.
    QCOMPARE(view.currentIndex(), plonk);
}

// Accessibility follows the model. A cell's interface stays with its player when rows arrive
// above, stops being valid when its row goes, and the tree reports only shown rows along with
// whether each room is open.
void TestLobbyViews::accessibleRowsFollowEntries()
{
    ViewsFixture lobby;
    PlayerListModel& list = lobby.state.lbnames();
    ui::LobbyListView view;
    ui::attachPlayerList(&view, lobby.state, list, lobby.icons, lobby.menus);
    view.setAccessibleName(QStringLiteral("Players online"));
    lobby.state.vexaAddUser("ben+2+Chess+");
    lobby.state.vexaAddUser("cy+3+Chess+");
    list.flush();
    // The interface reports the list's rows through its table interface, one cell per row.
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(rows);
    QCOMPARE(rows->role(), QAccessible::List);
    QCOMPARE(rows->text(QAccessible::Name), QStringLiteral("Players online"));
    QAccessibleTableInterface* table = rows->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    QAccessibleInterface* cy = table->cellAt(1, 0);
    QVERIFY(cy);
    QCOMPARE(cy->role(), QAccessible::ListItem);
    QCOMPARE(cy->text(QAccessible::Name), QStringLiteral("cy, level 3, in Chess"));

    // A row arriving above: the row read before keeps its player and moves down.
    lobby.state.vexaAddUser("ann+4+Chess+");
    list.flush();
    QCOMPARE(table->rowCount(), 3);
    // ann sorts before cy, so cy's cell moves from row 1 to row 2 and the same interface is found
    // at the new row.
    QCOMPARE(cy->tableCellInterface()->rowIndex(), 2);
    QCOMPARE(rows->indexOfChild(cy), 2);
    QCOMPARE(table->cellAt(2, 0), cy);
    QCOMPARE(table->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("ann, level 4, in Chess"));
    view.setCurrentIndex(list.index(2, 0));
    // Making row 2 current selects it, and the cell that moved there reports the selection.
    QVERIFY(cy->state().selected);
    QCOMPARE(table->selectedRows(), QList<int>{2});

    lobby.state.vexaGRemoveUser("cy");
    list.flush();
    // Once cy's row is gone, the held interface must report itself invalid, not the row that took
    // its place.
    QVERIFY(!cy->isValid());
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->cellAt(1, 0)->text(QAccessible::Name), QStringLiteral("ben, level 2, in Chess"));

    // The rooms tree: its rows are the shown ones, rooms say whether they are open.
    ui::LobbyTreeView rooms;
    RoomsTreeModel& tree = lobby.attachRooms(rooms);
    tree.addRoom(tree.addCategory("Card Games"), "Chess", 9);
    lobby.state.vexaAddUser("ben+2+Chess+");
    tree.flush();
    QAccessibleInterface* treeRows = QAccessible::queryAccessibleInterface(&rooms);
    QCOMPARE(treeRows->role(), QAccessible::Tree);
    QAccessibleTableInterface* shown = treeRows->tableInterface();
    // Only Card Games and Chess are shown; ben is not counted until Chess opens.
    QCOMPARE(shown->rowCount(), 2);
    QAccessibleInterface* chess = shown->cellAt(1, 0);
    QCOMPARE(chess->role(), QAccessible::TreeItem);
    QCOMPARE(chess->text(QAccessible::Name), QStringLiteral("Chess"));
    // A closed room with a player under it reports expandable and collapsed, and it reports
    // expanded once opened.
    QVERIFY(chess->state().expandable && chess->state().collapsed);
    rooms.expand(tree.indexOf(tree.roomNode("Chess")));
    QVERIFY(chess->state().expanded);
    QCOMPARE(shown->rowCount(), 3);
    QCOMPARE(shown->cellAt(2, 0)->text(QAccessible::Name), QStringLiteral("ben"));
}

// QTEST_MAIN makes the application and runs every private slot; the moc include is needed because
// the Q_OBJECT class is in this file.
QTEST_MAIN(TestLobbyViews)
#include "tst_lobbyviews.moc"
