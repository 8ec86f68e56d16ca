/*
 * Exercises LobbyState, which turns the lobby server's events into the online list, the room list,
 * the rooms tree, the games tree, the friends and ignore lists, chat notices and entry alerts,
 * through a LobbyFixture that records written lines, sounds, join requests and stored lists.
 * Events arrive as the vexa methods with raw byte entries cut by cutPlayerEntry into name, level,
 * room and remainder. Some models hold added rows waiting until flush or the event loop merges
 * them, so randomised tests compare against std::map references under QAbstractItemModelTester,
 * with and without merges. The last tests check NameIndex and SortedNodeModel::Siblings alone
 * against standard containers.
 */
#include <algorithm>
#include <functional>
#include <map>

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include "LobbyFixture.h"
#include "lobby/NameIndex.h"
#include "lobby/PlayerEntry.h"
#include "support/TreeRows.h"

using namespace marlix;
using namespace marlix::test;

// Lets NoticesChoice be the type of a QTest data column.
Q_DECLARE_METATYPE(NoticesChoice)

namespace {

// Keeps only each recorded line's text, as UTF-8, dropping its colour and chat target.
QByteArrayList lineTexts(const LobbyRecorder& recorder)
{
    QByteArrayList texts;
    for (const auto& line : recorder.lines)
        texts.append(line.text.toUtf8());
    return texts;
}

// Categories and rooms as the catalogue will build them; the main lobby's node sits in "Misc Games".
void addRooms(RoomsTreeModel& tree)
{
    // The number after each room name is its icon, which later tests read back as roomImage: 7 for
    // Plonk, 9 for Chess, 2 for the main lobby node. Plonk appears under two categories.
    auto* card = tree.addCategory("Card Games");
    tree.addRoom(card, "Plonk", 7);
    tree.addRoom(card, "Card Night", 8);
    auto* favourite = tree.addCategory("Favorite Games");
    tree.addRoom(favourite, "Plonk", 7);
    auto* misc = tree.addCategory("Misc Games");
    tree.addRoom(misc, "[Lobby Chat]", 2);
    tree.addRoom(misc, "Chess", 9);
    // Merges the waiting rows so the tree reads complete.
    tree.flush();
}

} // namespace

class TestLobbyState : public QObject
{
    Q_OBJECT
private slots:
    void cutEntry_data();
    void cutEntry();
    void addUserUpdatesViews_data();
    void addUserUpdatesViews();
    void replacedEntryKeepsOneRow();
    void noticeColour_data();
    void noticeColour();
    void arrivalNotices_data();
    void arrivalNotices();
    void departureNoticesAndFriendMarks();
    void joiningBurstIsSilentButFriendsSound();
    void lobbyChatShortcutClearsJoiningFlag_data();
    void lobbyChatShortcutClearsJoiningFlag();
    void gamesTree();
    void waitingGameGoneKeepsOtherGamesNewPlayers();
    void gamesTreeSkipsPrivateAndOtherRooms_data();
    void gamesTreeSkipsPrivateAndOtherRooms();
    void globalRemoveOfUnknownPlayer();
    void entryAlertQueuing_data();
    void entryAlertQueuing();
    void entryAlertStopUsesContains();
    void allRoomsListEachRoomOnce();
    void alertCheckBoxFollowsRoom();
    void roomsTreeFinds();
    void playerNamedLikeARoomLeavesTheRoom();
    void roomsTreeDoubleClick_data();
    void roomsTreeDoubleClick();
    void roomMenu();
    void expansionFlags();
    void joinSubjectViews_data();
    void joinSubjectViews();
    void longRoomNameStillMatches();
    void leavingAndLostConnection();
    void playerMenu_data();
    void playerMenu();
    void doubleClickAction();
    void friendsOrderingAndStorage();
    void friendsPressAndMenu();
    void friendMenuFollowsThePressedFriend();
    void joinSameGameLobby();
    void ignoreListLowerCase();
    void ignoreRefusal();
    void burstMatchesReferenceUnderModelTester();
    void senderShownFirst();
    void rowsKeepTheirFields();
    void pinsFollowEveryChangeUnderModelTester();
    void wireBytesAreNotKept();
    void nameIndexMatchesReference();
    void nameIndexTakesTheEmptyName();
    void siblingsMatchReference();
};

void TestLobbyState::cutEntry_data()
{
    // The cases show the cutting rule: with no plus the whole text is the remainder and the name
    // is empty; one plus gives a name and a remainder; two give name, level and remainder; three
    // add the room; any further pluses stay in the remainder.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::newRow("full") << QByteArray("bob+12+Lobby Chat+") << QByteArrayList{"bob", "12", "Lobby Chat", ""};
    QTest::newRow("one plus: the rest is the remainder") << QByteArray("bob+7") << QByteArrayList{"bob", "", "", "7"};
    QTest::newRow("no plus: no name") << QByteArray("bob") << QByteArrayList{"", "", "", "bob"};
    QTest::newRow("empty level") << QByteArray("amy++Plonk+amy - Plonk")
                                 << QByteArrayList{"amy", "", "Plonk", "amy - Plonk"};
    QTest::newRow("remainder keeps plus") << QByteArray("x+1+R+a+b") << QByteArrayList{"x", "1", "R", "a+b"};
    QTest::newRow("two pieces") << QByteArray("x+1+R") << QByteArrayList{"x", "1", "", "R"};
}

void TestLobbyState::cutEntry()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, pieces);
    // The pieces are turned into byte arrays while text, which they are cut from, is still alive.
    const PlayerEntry entry = cutPlayerEntry(text);
    QCOMPARE((QByteArrayList{entry.name.toByteArray(), entry.level.toByteArray(), entry.room.toByteArray(),
                             entry.remainder.toByteArray()}),
             pieces);
}

void TestLobbyState::addUserUpdatesViews_data()
{
    QTest::addColumn<QByteArray>("room");
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArrayList>("online");
    QTest::addColumn<QByteArrayList>("roomList");
    QTest::addColumn<QByteArrayList>("tree");
    // Online rows read name:level:room:, room-list rows add the game text in brackets, and tree
    // rows are indented two spaces per depth.
    QTest::newRow("main lobby") << QByteArray("Lobby Chat") << QByteArray("bob+12+Lobby Chat+")
                                << QByteArrayList{"bob:12:Lobby Chat:"} << QByteArrayList{}
                                << QByteArrayList{"Card Games", "  Card Night", "  Plonk",        "Favorite Games",
                                                  "  Plonk",    "Misc Games",   "  [Lobby Chat]", "  Chess"};
    // An empty level is shown as 1, and a player whose entry names a game in the current room also
    // goes into the room list and under that room's node in the tree.
    QTest::newRow("own game room, empty level")
        << QByteArray("Plonk") << QByteArray("amy++Plonk+amy - Plonk") << QByteArrayList{"amy:1:Plonk:"}
        << QByteArrayList{"amy:1:Plonk:[amy - Plonk]"}
        << QByteArrayList{"Card Games", "  Card Night", "  Plonk",        "    amy", "Favorite Games",
                          "  Plonk",    "Misc Games",   "  [Lobby Chat]", "  Chess"};
    // A player in another room appears in the online list and under that room's node, but not in
    // the room list.
    QTest::newRow("other room") << QByteArray("Plonk") << QByteArray("cy+3+Chess+") << QByteArrayList{"cy:3:Chess:"}
                                << QByteArrayList{} << QByteArrayList{"Card Games",     "  Card Night", "  Plonk",
                                                                      "Favorite Games", "  Plonk",      "Misc Games",
                                                                      "  [Lobby Chat]", "  Chess",      "    cy"};
    // No room field: the player is online with room empty and gets no tree node.
    QTest::newRow("no room") << QByteArray("Plonk") << QByteArray("bob+7") << QByteArrayList{"bob:1::"}
                             << QByteArrayList{}
                             << QByteArrayList{"Card Games", "  Card Night", "  Plonk",        "Favorite Games",
                                               "  Plonk",    "Misc Games",   "  [Lobby Chat]", "  Chess"};
    QTest::newRow("no plus is ignored") << QByteArray("Plonk") << QByteArray("bob") << QByteArrayList{}
                                        << QByteArrayList{}
                                        << QByteArrayList{"Card Games",     "  Card Night", "  Plonk",
                                                          "Favorite Games", "  Plonk",      "Misc Games",
                                                          "  [Lobby Chat]", "  Chess"};
}

void TestLobbyState::addUserUpdatesViews()
{
    QFETCH(QByteArray, room);
    QFETCH(QByteArray, entry);
    QFETCH(QByteArrayList, online);
    QFETCH(QByteArrayList, roomList);
    QFETCH(QByteArrayList, tree);
    LobbyFixture lobby;
    addRooms(lobby.state.lbsubjects());
    lobby.enter(room);
    lobby.state.vexaAddUser(entry);
    // rows and treeRows come from the fixture and test support; each row joins the model's fields
    // in the formats above.
    QCOMPARE(LobbyFixture::rows(lobby.state.lbnames()), online);
    QCOMPARE(LobbyFixture::rows(lobby.state.listbox_gameroom()), roomList);
    QCOMPARE(treeRows(lobby.state.lbsubjects()), tree);
    QCOMPARE(lobby.state.playersOnlineText(), QStringLiteral("Players Online(%1)").arg(online.size()));
    // An entry without a name changes nothing, not even the counters.
    QCOMPARE(lobby.state.gameListText(), online.isEmpty()
                                             ? QStringLiteral("Players in %1").arg(QString::fromLatin1(room))
                                             : QStringLiteral("Players in Lobby(%1)").arg(roomList.size()));
}

void TestLobbyState::replacedEntryKeepsOneRow()
{
    LobbyFixture lobby;
    lobby.enter("Lobby Chat");
    lobby.state.vexaAddUser("Bob+3+Lobby Chat+");
    lobby.state.vexaAddUser("bob+12+Lobby Chat+");
    lobby.state.vexaAddUser("al+1+Chess+");
    // Flush merges the waiting rows before the order is read; clearing the recorder leaves only
    // what the later update writes.
    lobby.state.lbnames().flush();
    lobby.recorder.lines.clear();
    // Names that differ in letter case are two players; the sort ignores case and then takes the
    // exact bytes, so their order is fixed and a new entry keeps its row.
    QCOMPARE(LobbyFixture::rows(lobby.state.lbnames()),
             (QByteArrayList{"al:1:Chess:", "Bob:3:Lobby Chat:", "bob:12:Lobby Chat:"}));
    // A second entry for a known name updates its row in place, room and level included, and
    // writes no notice.
    lobby.state.vexaAddUser("bob+4+Chess+");
    QCOMPARE(LobbyFixture::rows(lobby.state.lbnames()),
             (QByteArrayList{"al:1:Chess:", "Bob:3:Lobby Chat:", "bob:4:Chess:"}));
    // Lookups match the exact bytes: row 2 for bob, none for BOB.
    QCOMPARE(lobby.state.findlbname("bob"), 2);
    QCOMPARE(lobby.state.findlbname("BOB"), -1);
    QCOMPARE(lobby.state.findlbnamegame("bob"), QByteArray("Chess"));
    QCOMPARE(lobby.recorder.lines.size(), 0);
}

void TestLobbyState::noticeColour_data()
{
    // The mark is a FriendsListModel status, zero for a player who is no friend.
    QTest::addColumn<NoticesChoice>("choice");
    QTest::addColumn<char>("mark");
    QTest::addColumn<QColor>("colour");
    const QColor none;
    // Friends get kBlue under every choice, except an online friend under ShowNone; strangers get
    // kNavy only under ShowAll and otherwise no colour.
    for (const auto& [choice, name] :
         {std::pair{NoticesChoice::ShowAll, "all"}, std::pair{NoticesChoice::ShowOnlyFriends, "friends"},
          std::pair{NoticesChoice::ShowNone, "none"}}) {
        QTest::addRow("%s, offline friend", name) << choice << FriendsListModel::Offline << kBlue;
        QTest::addRow("%s, stranger", name) << choice << char(0) << (choice == NoticesChoice::ShowAll ? kNavy : none);
    }
    QTest::newRow("all, online friend") << NoticesChoice::ShowAll << FriendsListModel::Online << kBlue;
    QTest::newRow("friends, online friend") << NoticesChoice::ShowOnlyFriends << FriendsListModel::Online << kBlue;
    QTest::newRow("none, online friend") << NoticesChoice::ShowNone << FriendsListModel::Online << none;
}

void TestLobbyState::noticeColour()
{
    QFETCH(NoticesChoice, choice);
    QFETCH(char, mark);
    QFETCH(QColor, colour);
    // value_or turns an absent colour into an invalid QColor, which compares equal to the rows'
    // none.
    QCOMPARE(marlix::noticeColour(choice, mark).value_or(QColor()), colour);
}

void TestLobbyState::arrivalNotices_data()
{
    QTest::addColumn<NoticesChoice>("choice");
    QTest::addColumn<bool>("friendSound");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("sounds");
    // bob is a stored friend (offline until he arrives), cy is not.
    QTest::newRow("all") << NoticesChoice::ShowAll << true
                         << QStringList{"bob has connected.|#0000ff", "cy has connected.|#000080",
                                        "bob has joined the lobby.|#0000ff", "cy has joined the lobby.|#000080"}
                         << QStringList{"friends", "friends"};
    QTest::newRow("only friends") << NoticesChoice::ShowOnlyFriends << false
                                  << QStringList{"bob has connected.|#0000ff", "bob has joined the lobby.|#0000ff"}
                                  << QStringList{};
    // Under ShowNone bob's first entry is shown because he was still offline; by his second he is
    // online, which ShowNone leaves silent, as noticeColour's table has it.
    QTest::newRow("none: the offline friend still announced")
        << NoticesChoice::ShowNone << true << QStringList{"bob has connected.|#0000ff"}
        << QStringList{"friends", "friends"};
}

void TestLobbyState::arrivalNotices()
{
    QFETCH(NoticesChoice, choice);
    QFETCH(bool, friendSound);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, sounds);
    LobbyFixture lobby;
    lobby.options.show = choice;
    lobby.options.setOn(OptionSwitch::FlashFriends, friendSound);
    // In the friends list the leading 1 marks an offline friend and 0 an online one, as the
    // entries after bob's arrival show.
    lobby.state.listbox_friends().load({"1bob"});
    lobby.enter("Plonk");
    // The first two entries put the players in Chess, which writes connected notices; the last two
    // move them into the current room, which writes joined notices.
    lobby.state.vexaAddUser("bob+2+Chess+");
    lobby.state.vexaAddUser("cy+2+Chess+");
    lobby.state.vexaAddUser("bob+2+Plonk+");
    lobby.state.vexaAddUser("cy+2+Plonk+");
    QStringList written;
    for (const auto& line : lobby.recorder.lines)
        written.append(line.text + '|' + line.colour.name());
    QCOMPARE(written, lines);
    QCOMPARE(lobby.recorder.sounds, sounds);
    QCOMPARE(lobby.state.listbox_friends().entries(), QByteArrayList{"0bob"});
}

void TestLobbyState::departureNoticesAndFriendMarks()
{
    LobbyFixture lobby;
    lobby.state.listbox_friends().load({"1bob"});
    lobby.enter("Plonk");
    lobby.state.vexaAddUser("bob+2+Plonk+");
    lobby.recorder.lines.clear();
    // Leaving the room and leaving the server each write their own notice; the second is blue
    // because bob is a friend, and it marks him offline again.
    lobby.state.vexaRemoveUser("bob");
    lobby.state.vexaGRemoveUser("bob");
    QCOMPARE(lineTexts(lobby.recorder), (QByteArrayList{"bob has left the room.", "bob has disconnected."}));
    QCOMPARE(lobby.recorder.lines.at(1).colour, kBlue);
    QCOMPARE(lobby.state.listbox_friends().entries(), QByteArrayList{"1bob"});
    QCOMPARE(lobby.state.playersOnlineText(), QStringLiteral("Players Online(0)"));
}

void TestLobbyState::joiningBurstIsSilentButFriendsSound()
{
    LobbyFixture lobby;
    lobby.options.setOn(OptionSwitch::FlashFriends, true);
    lobby.state.listbox_friends().load({"1bob"});
    // Joining a room starts the joining period, and clearing the recorder drops the join's own
    // lines.
    lobby.state.vexaJoinSubject("Plonk");
    lobby.recorder.lines.clear();
    QVERIFY(lobby.state.joining());
    lobby.state.vexaAddUser("bob+2+Plonk+");
    lobby.state.vexaAddUser("cy+2+Plonk+");
    // Entries during the joining period write nothing, yet each friend's entry still plays the
    // friends sound.
    QCOMPARE(lobby.recorder.lines.size(), 0);
    QCOMPARE(lobby.recorder.sounds, (QStringList{"friends", "friends"}));
    // The tick ends the joining period, so the next arrival is announced both ways.
    lobby.state.joiningTimerTick();
    lobby.state.vexaAddUser("dee+2+Plonk+");
    QCOMPARE(lineTexts(lobby.recorder), (QByteArrayList{"dee has connected.", "dee has joined the lobby."}));
}

void TestLobbyState::lobbyChatShortcutClearsJoiningFlag_data()
{
    QTest::addColumn<int>("online");
    QTest::addColumn<bool>("joining");
    QTest::newRow("two online: quiet until the tick") << 2 << true;
    // With two players already online the joining flag stays set; with three, joining the main
    // lobby clears it.
    QTest::newRow("three online: announced at once") << 3 << false;
}

void TestLobbyState::lobbyChatShortcutClearsJoiningFlag()
{
    QFETCH(int, online);
    QFETCH(bool, joining);
    LobbyFixture lobby;
    for (int i = 0; i < online; ++i)
        lobby.state.vexaAddUser(QByteArray("p") + QByteArray::number(i) + "+1+Lobby Chat+");
    lobby.state.vexaJoinSubject("Lobby Chat");
    QCOMPARE(lobby.state.joining(), joining);
}

void TestLobbyState::gamesTree()
{
    LobbyFixture lobby;
    lobby.enter("Plonk");
    lobby.state.vexaAddUser("amy++Plonk+amy - Plonk");
    lobby.state.vexaAddUser("bob+12+Plonk+amy - Plonk");
    lobby.state.vexaAddUser("cy+5+Plonk+cy - Plonk");
    auto& games = lobby.state.TreeView_gamelist();
    // Each game text in the current room is a top node with its players under it; amy's host node
    // comes before bob's.
    QCOMPARE(treeRows(games), (QByteArrayList{"amy - Plonk", "  amy", "  bob", "cy - Plonk", "  cy"}));
    const QModelIndex root = games.index(0, 0);
    // Game nodes are bold, and a player's IconRole is the level, with the empty level shown as 1.
    QVERIFY(root.data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(games.index(0, 0, root).data(SortedNodeModel::IconRole).toInt(), 1);
    QCOMPARE(games.index(1, 0, root).data(SortedNodeModel::IconRole).toInt(), 12);
    QVERIFY(!lobby.state.gamesPlaceholderVisible());
    // The host leaving the game ends it; the players who sat in it stay listed under no game.
    lobby.state.vexaAddUser("amy+1+Plonk+");
    QCOMPARE(treeRows(games), (QByteArrayList{"cy - Plonk", "  cy"}));
    // Once cy's game is the only one, his game lookup gives his player node.
    QCOMPARE(games.FindGameSubjectTreeNode("cy"), games.player("cy"));
    lobby.state.vexaGRemoveUser("cy");
    QCOMPARE(treeRows(games), QByteArrayList{});
    QVERIFY(lobby.state.gamesPlaceholderVisible());

    // A withdrawn game goes with its players; only an entry's exact text withdraws it.
    lobby.state.vexaAddUser("dee+3+Plonk+dee - Plonk");
    lobby.state.vexaAddUser("eve+4+Plonk+dee - Plonk");
    // None of these is the exact game text, differing in case, length or host, so all three leave
    // the game in place.
    for (const QByteArray& other : {QByteArray("dee"), QByteArray("dee - plonk"), QByteArray("bob - Plonk")})
        lobby.state.vexaDeletegame(other);
    QCOMPARE(treeRows(games), (QByteArrayList{"dee - Plonk", "  dee", "  eve"}));
    lobby.state.vexaDeletegame("dee - Plonk");
    QCOMPARE(treeRows(games), QByteArrayList{});
}

void TestLobbyState::waitingGameGoneKeepsOtherGamesNewPlayers()
{
    LobbyFixture lobby;
    lobby.enter("Plonk");
    lobby.state.vexaAddUser("amy+1+Plonk+amy - Plonk");
    auto& games = lobby.state.TreeView_gamelist();
    // The tester checks every model signal; flush shows amy's game before the next events arrive.
    QAbstractItemModelTester tester(&games, QAbstractItemModelTester::FailureReportingMode::QtTest);
    games.flush();
    // Between two merges: bob joins amy's shown game, cy's game starts and ends unseen.
    lobby.state.vexaAddUser("bob+2+Plonk+amy - Plonk");
    lobby.state.vexaAddUser("cy+5+Plonk+cy - Plonk");
    // cy's game starts and ends while still waiting, so the merge must drop it without touching
    // the shown game that bob just joined.
    lobby.state.vexaGRemoveUser("cy");
    QCoreApplication::processEvents();
    QVERIFY(!games.hasWaiting());
    QCOMPARE(treeRows(games), (QByteArrayList{"amy - Plonk", "  amy", "  bob"}));
}

void TestLobbyState::gamesTreeSkipsPrivateAndOtherRooms_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArrayList>("games");
    // A private remainder starting with P*, a game named for another room, or a remainder without
    // " - " all end amy's shown game without starting another.
    QTest::newRow("private game") << QByteArray("amy+1+Plonk+P*amy - Plonk") << QByteArrayList{};
    QTest::newRow("game of another room") << QByteArray("amy+1+Plonk+amy - Chess") << QByteArrayList{};
    QTest::newRow("remainder without dash") << QByteArray("amy+1+Plonk+Plonk") << QByteArrayList{};
    // Her own game goes on; only her node fails to come back.
    QTest::newRow("level not a number") << QByteArray("amy+x+Plonk+amy - Plonk") << QByteArrayList{"amy - Plonk"};
}

void TestLobbyState::gamesTreeSkipsPrivateAndOtherRooms()
{
    QFETCH(QByteArray, entry);
    QFETCH(QByteArrayList, games);
    LobbyFixture lobby;
    lobby.enter("Plonk");
    lobby.state.vexaAddUser("amy+1+Plonk+amy - Plonk");
    // Two rows: amy's game and amy under it.
    QCOMPARE(treeRows(lobby.state.TreeView_gamelist()).size(), 2);
    // The same player now in a game the tree does not show: her old game is over.
    lobby.state.vexaAddUser(entry);
    QCOMPARE(treeRows(lobby.state.TreeView_gamelist()), games);
    // In every case amy stays in the room list.
    QCOMPARE(LobbyFixture::rows(lobby.state.listbox_gameroom()).size(), 1);
}

void TestLobbyState::globalRemoveOfUnknownPlayer()
{
    LobbyFixture lobby;
    addRooms(lobby.state.lbsubjects());
    lobby.enter("Plonk");
    lobby.state.vexaAddUser("amy+1+Plonk+amy - Plonk");
    // Out of step with the server: the online list lost amy, her nodes are still there.
    lobby.state.lbnames().remove("amy");
    lobby.recorder.lines.clear();
    QSignalSpy left(&lobby.state, &LobbyState::playerLeftServer);
    // The global removal still clears her from both trees and emits playerLeftServer once, but
    // writes no line since the online list no longer knew her.
    lobby.state.vexaGRemoveUser("amy");
    QCOMPARE(lobby.recorder.lines.size(), 0);
    QVERIFY(!lobby.state.lbsubjects().playerNode("amy"));
    QCOMPARE(treeRows(lobby.state.TreeView_gamelist()), QByteArrayList{});
    QCOMPARE(left.size(), 1);
    QCOMPARE(lobby.state.gameListText(), QStringLiteral("Players in Lobby(1)"));
    QCOMPARE(lobby.state.playersOnlineText(), QStringLiteral("Players Online(0)"));
}

void TestLobbyState::entryAlertQueuing_data()
{
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<QByteArrayList>("queue");
    QTest::addColumn<int>("sounds");
    // A queued alert reads room+name+ and plays one "enteralert" sound.
    QTest::newRow("move into watched room")
        << QByteArrayList{"ann+1+Lobby Chat+", "ann+1+Card Night+"} << QByteArrayList{"Card Night+ann+"} << 1;
    // A first entry for a player raises nothing, even in a watched room; only a move from another
    // room does.
    QTest::newRow("newcomer raises none") << QByteArrayList{"ann+1+Card Night+"} << QByteArrayList{} << 0;
    QTest::newRow("same room again") << QByteArrayList{"ann+1+Card Night+", "ann+2+Card Night+"} << QByteArrayList{}
                                     << 0;
    // The return to Card Night finds ann's alert still queued, so the queue keeps one and no
    // second sound plays.
    QTest::newRow("leave and come back: no duplicate")
        << QByteArrayList{"ann+1+Chess+", "ann+1+Card Night+", "ann+1+Chess+", "ann+1+Card Night+"}
        << QByteArrayList{"Card Night+ann+"} << 1;
    QTest::newRow("two players") << QByteArrayList{"ann+1+Chess+", "bo+1+Chess+", "ann+1+Card Night+",
                                                   "bo+1+Card Night+"}
                                 << QByteArrayList{"Card Night+ann+", "Card Night+bo+"} << 2;
    // "me" is the fixture's own player, as the own-row case of playerMenu also shows; its moves
    // raise nothing.
    QTest::newRow("own moves") << QByteArrayList{"me+1+Chess+", "me+1+Card Night+"} << QByteArrayList{} << 0;
    // Plonk is watched but is the current room, so a move into it raises nothing; Card is
    // unwatched though Card Night is watched.
    QTest::newRow("into the current room") << QByteArrayList{"ann+1+Chess+", "ann+1+Plonk+"} << QByteArrayList{} << 0;
    QTest::newRow("unwatched room") << QByteArrayList{"ann+1+Chess+", "ann+1+Card+"} << QByteArrayList{} << 0;
}

void TestLobbyState::entryAlertQueuing()
{
    QFETCH(QByteArrayList, entries);
    QFETCH(QByteArrayList, queue);
    QFETCH(int, sounds);
    LobbyFixture lobby;
    lobby.state.entryAlerts().watch("Card Night");
    lobby.state.entryAlerts().watch("Plonk");
    lobby.enter("Plonk");
    for (const QByteArray& entry : entries)
        lobby.state.vexaAddUser(entry);
    QCOMPARE(lobby.state.entryAlerts().queue(), queue);
    QCOMPARE(lobby.recorder.sounds.count("enteralert"), sounds);
}

void TestLobbyState::entryAlertStopUsesContains()
{
    EntryAlerts alerts;
    alerts.watch("Card Night");
    alerts.watch("card");
    alerts.watch("Card");
    alerts.watch("Card");
    // Repeated watches keep one copy, and rooms sort without case first and then by exact bytes.
    QCOMPARE(alerts.rooms(), (QByteArrayList{"Card", "card", "Card Night"}));
    QVERIFY(alerts.enqueue("Card Night", "ann"));
    QVERIFY(alerts.enqueue("Card", "bo"));
    // The same room and name while still queued is refused.
    QVERIFY(!alerts.enqueue("Card", "bo"));
    // Unwatching Card empties the whole queue, the Card Night alert included, while card and Card
    // Night stay watched.
    alerts.unwatch("Card");
    QCOMPARE(alerts.queue(), QByteArrayList{});
    QCOMPARE(alerts.rooms(), (QByteArrayList{"card", "Card Night"}));
    QVERIFY(alerts.enqueue("Card Night", "ann"));
    QVERIFY(alerts.enqueue("Card Night", "bo"));
    // Alerts come out in the order they were queued.
    const auto first = alerts.takeAlert();
    QVERIFY(first);
    QCOMPARE(first->room, QByteArray("Card Night"));
    QCOMPARE(first->name, QByteArray("ann"));
    // Taken alerts may come again.
    QVERIFY(alerts.enqueue("Card Night", "ann"));
    // removeAll empties both the queue and the watched rooms.
    alerts.removeAll();
    QVERIFY(!alerts.takeAlert());
    QCOMPARE(alerts.rooms(), QByteArrayList{});
}

void TestLobbyState::allRoomsListEachRoomOnce()
{
    EntryAlerts alerts;
    QSignalSpy changed(&alerts, &EntryAlerts::changed);
    // Each "GAMES" line loads the whole catalogue received so far again.
    for (const QByteArrayList& load : {QByteArrayList{"Plonk", "Chess"}, QByteArrayList{"Plonk", "Chess", "chess"}})
        for (const QByteArray& room : load)
            alerts.addgame(room);
    QCOMPARE(alerts.allRooms(), (QByteArrayList{"Chess", "chess", "Plonk"}));
    // Three signals, one per room added, none for repeats.
    QCOMPARE(changed.size(), 3);
}

void TestLobbyState::alertCheckBoxFollowsRoom()
{
    LobbyFixture lobby;
    lobby.state.entryAlerts().watch("Chess");
    lobby.state.vexaJoinSubject("Chess");
    // Joining a watched room checks the box.
    QVERIFY(lobby.state.roomView().alertChecked);
    // Clearing the box unwatches the current room; setting it twice watches it once.
    lobby.state.Label6Click(false);
    QCOMPARE(lobby.state.entryAlerts().rooms(), QByteArrayList{});
    lobby.state.vexaJoinSubject("Plonk");
    QVERIFY(!lobby.state.roomView().alertChecked);
    lobby.state.Label6Click(true);
    lobby.state.Label6Click(true);
    QCOMPARE(lobby.state.entryAlerts().rooms(), QByteArrayList{"Plonk"});
}

void TestLobbyState::roomsTreeFinds()
{
    LobbyFixture lobby;
    auto& tree = lobby.state.lbsubjects();
    addRooms(tree);
    // The favourite copy of Plonk comes after the Card Games copy in tree order.
    const auto* first = tree.FindSubjectTreeNode("Plonk");
    QVERIFY(first);
    QCOMPARE(first->parent->text, QByteArray("Card Games"));
    // Categories carry icon 0.
    QCOMPARE(tree.FindRootNode("Misc Games")->icon, 0);
    QVERIFY(!tree.FindSubjectTreeNode("plonk"));
    // The main lobby's node text is bracketed, so the bare name is not found.
    QVERIFY(!tree.FindSubjectTreeNode("Lobby Chat"));
    // A player node named like a category sits above that category in tree order.
    lobby.state.vexaAddUser("Misc Games+1+Plonk+");
    QCOMPARE(tree.FindSubjectTreeNode("Misc Games")->icon, RoomsTreeModel::PlayerIcon);
    // A player named Plonk sits under Chess in Misc Games, after the first Plonk room, so the
    // lookup still returns the room.
    lobby.state.vexaAddUser("Plonk+1+Chess+");
    QCOMPARE(tree.FindSubjectTreeNode("Plonk"), first);
    QCOMPARE(treeRows(tree).mid(0, 4), (QByteArrayList{"Card Games", "  Card Night", "  Plonk", "    Misc Games"}));
}

void TestLobbyState::playerNamedLikeARoomLeavesTheRoom()
{
    LobbyFixture lobby;
    auto& tree = lobby.state.lbsubjects();
    addRooms(tree);
    // The player moves from Plonk to Card Night, then leaves the server.
    lobby.state.vexaAddUser("Chess+1+Plonk+");
    lobby.state.vexaAddUser("Chess+1+Card Night+");
    lobby.state.vexaGRemoveUser("Chess");
    // Removing the player named Chess takes his node, not the room node of the same text.
    QCOMPARE(treeRows(tree), (QByteArrayList{"Card Games", "  Card Night", "  Plonk", "Favorite Games", "  Plonk",
                                             "Misc Games", "  [Lobby Chat]", "  Chess"}));
}

void TestLobbyState::roomsTreeDoubleClick_data()
{
    QTest::addColumn<QByteArray>("node");
    QTest::addColumn<QByteArrayList>("joins");
    QTest::addColumn<int>("roomImage");
    // The main lobby node joins the room without brackets; roomImage is a room's icon and -1 for
    // categories and players.
    QTest::newRow("main lobby node") << QByteArray("[Lobby Chat]") << QByteArrayList{"Lobby Chat"} << 2;
    QTest::newRow("room") << QByteArray("Chess") << QByteArrayList{"Chess"} << 9;
    QTest::newRow("category") << QByteArray("Misc Games") << QByteArrayList{} << -1;
    QTest::newRow("player") << QByteArray("cy") << QByteArrayList{} << -1;
}

void TestLobbyState::roomsTreeDoubleClick()
{
    QFETCH(QByteArray, node);
    QFETCH(QByteArrayList, joins);
    QFETCH(int, roomImage);
    LobbyFixture lobby;
    auto& tree = lobby.state.lbsubjects();
    addRooms(tree);
    lobby.state.vexaAddUser("cy+1+Chess+");
    lobby.state.lbsubjectsDblClick(tree.indexOf(tree.FindSubjectTreeNode(node)));
    QCOMPARE(lobby.joins, joins);
    QCOMPARE(lobby.state.roomView().roomImage, roomImage);
    // value(0) gives an empty array when no join was made.
    QCOMPARE(lobby.state.roomTarget(), joins.value(0));
}

void TestLobbyState::roomMenu()
{
    LobbyFixture lobby;
    auto& tree = lobby.state.lbsubjects();
    addRooms(tree);
    // The caption depends on whether the room is among the fixture's favourites, which name the
    // main lobby without brackets.
    lobby.favourites = {"Lobby Chat"};
    RoomMenuState menu = lobby.state.lbsubjectsContextPopup(tree.indexOf(tree.FindSubjectTreeNode("Chess")));
    QVERIFY(menu.open);
    QCOMPARE(menu.favsCaption, QStringLiteral("Move to Favorite Games List"));
    menu = lobby.state.lbsubjectsContextPopup(tree.indexOf(tree.FindSubjectTreeNode("[Lobby Chat]")));
    QCOMPARE(menu.favsCaption, QStringLiteral("Remove from Favorite Games List"));
    QCOMPARE(lobby.state.roomTarget(), QByteArray("Lobby Chat"));
    // On a category the menu stays shut and the room target stays as the last popup set it.
    menu = lobby.state.lbsubjectsContextPopup(tree.indexOf(tree.FindSubjectTreeNode("Card Games")));
    QVERIFY(!menu.open);
    QCOMPARE(menu.favsCaption, QStringLiteral("Move to Favorite Games List"));
    // So this join goes to the main lobby.
    lobby.state.JoinGameRoom1Click();
    QCOMPARE(lobby.joins, QByteArrayList{"Lobby Chat"});
}

void TestLobbyState::expansionFlags()
{
    LobbyFixture lobby;
    auto& tree = lobby.state.lbsubjects();
    addRooms(tree);
    lobby.state.lbsubjectsCollapsed(tree.indexOf(tree.FindSubjectTreeNode("Card Games")));
    lobby.state.lbsubjectsExpanded(tree.indexOf(tree.FindSubjectTreeNode("Misc Games")));
    lobby.state.lbsubjectsCollapsed(tree.indexOf(tree.FindSubjectTreeNode("Plonk")));
    // One flag per node in tree order, empty for nodes with no recorded change.
    QCOMPARE(tree.expansionFlags(), (ExpansionFlags{"", "", "", "2", "1", "", ""}));
    QVERIFY(!tree.isCategoryExpanded("Card Games"));
    // A category the tree has never seen counts as expanded.
    QVERIFY(tree.isCategoryExpanded("Word Games"));
}

void TestLobbyState::joinSubjectViews_data()
{
    QTest::addColumn<QByteArray>("room");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<bool>("ladder");
    // Two lines: the first to the main chat, the second to the room chat.
    QTest::newRow("game room") << QByteArray("Plonk")
                               << QByteArrayList{"Entered Plonk Lobby.",
                                                 "You joined the Plonk Game Lobby. Enjoy the Game!"}
                               << false;
    // The ladder text and panel come for this room name but not for Ladder Plonk below.
    QTest::newRow("ladder room") << QByteArray("ZEDLADDER Plonk")
                                 << QByteArrayList{"Entered ZEDLADDER Plonk Lobby.",
                                                   "Ladder Leagues are a separate entity from Marlix Lobby. If you "
                                                   "have any problems or questions about Ladder Leagues please visit "
                                                   "the Ladder's website or contact a Ladder Admin."}
                                 << true;
    QTest::newRow("ladder in lower case")
        << QByteArray("Ladder Plonk")
        << QByteArrayList{"Entered Ladder Plonk Lobby.", "You joined the Ladder Plonk Game Lobby. Enjoy the Game!"}
        << false;
}

void TestLobbyState::joinSubjectViews()
{
    QFETCH(QByteArray, room);
    QFETCH(QByteArrayList, lines);
    QFETCH(bool, ladder);
    LobbyFixture lobby;
    addRooms(lobby.state.lbsubjects());
    lobby.state.vexaAddUser("amy+1+Plonk+amy - Plonk");
    lobby.recorder.lines.clear();
    QSignalSpy expand(&lobby.state, &LobbyState::expandRoomNode);
    lobby.state.vexaJoinSubject(room);
    QCOMPARE(lineTexts(lobby.recorder), lines);
    QCOMPARE(lobby.recorder.lines.at(0).roomChat, false);
    QCOMPARE(lobby.recorder.lines.at(1).roomChat, true);
    const RoomView& view = lobby.state.roomView();
    QCOMPARE(view.ladderVisible, ladder);
    QVERIFY(view.panelVisible);
    QCOMPARE(view.status, QStringLiteral("You are in the %1 Lobby").arg(QString::fromLatin1(room)));
    QCOMPARE(view.gameName, QString::fromLatin1(room));
    QCOMPARE(view.games, QString::fromLatin1(room) + " Games");
    QCOMPARE(lobby.state.gameListText(), "Players in " + QString::fromLatin1(room));
    // expandRoomNode is emitted, and roomImage set, only for a room the rooms tree holds.
    QCOMPARE(expand.size(), room == "Plonk" ? 1 : 0);
    QCOMPARE(view.roomImage, room == "Plonk" ? 7 : -1);
    // Back to the main lobby: the panel goes, the other labels stay.
    lobby.state.vexaJoinSubject("Lobby Chat");
    QVERIFY(!view.panelVisible);
    QVERIFY(QByteArrayList(std::begin(LobbyState::Greetings), std::end(LobbyState::Greetings))
                .contains(view.status.toLatin1()));
    QCOMPARE(view.games, QString::fromLatin1(room) + " Games");
    QCOMPARE(view.ladderVisible, ladder);
    // One room chat clear per join.
    QCOMPARE(lobby.recorder.roomChatClears, 2);
}

void TestLobbyState::longRoomNameStillMatches()
{
    LobbyFixture lobby;
    // A sixty-byte room name must still match the room in the room list and the games tree.
    const QByteArray room(60, 'R');
    lobby.enter(room);
    lobby.state.vexaAddUser("amy+1+" + room + "+amy - " + room);
    QCOMPARE(LobbyFixture::rows(lobby.state.listbox_gameroom()).size(), 1);
    QCOMPARE(treeRows(lobby.state.TreeView_gamelist()).size(), 2);
}

void TestLobbyState::leavingAndLostConnection()
{
    LobbyFixture lobby;
    addRooms(lobby.state.lbsubjects());
    lobby.enter("Plonk");
    lobby.state.vexaAddUser("amy+1+Plonk+amy - Plonk");
    lobby.state.listbox_friends().load({"1amy"});
    // Repeating amy's entry after the friends load marks her online.
    lobby.state.vexaAddUser("amy+1+Plonk+amy - Plonk");
    // Leaving the game room requests a join of the main lobby.
    lobby.state.button_leavegameroomClick();
    QCOMPARE(lobby.joins, QByteArrayList{"Lobby Chat"});
    // Closing the connection empties the lists and trees, leaves no current room, and resets the
    // room view.
    lobby.state.connectionClosed();
    QCOMPARE(treeRows(lobby.state.lbsubjects()), QByteArrayList{});
    QCOMPARE(lobby.state.lbnames().count(), 0);
    QCOMPARE(lobby.state.listbox_gameroom().count(), 0);
    QVERIFY(lobby.state.gamesPlaceholderVisible());
    QVERIFY(!lobby.state.roomView().panelVisible);
    QCOMPARE(lobby.state.currentRoom(), QByteArray());
    // The room view forgets the room whole, so a later change of it brings none of it back.
    QCOMPARE(lobby.state.roomView().status, QString());
    QCOMPARE(lobby.state.roomView().games, QString());
    QCOMPARE(lobby.state.roomView().roomImage, -1);
    QVERIFY(!lobby.state.roomView().ladderVisible);
    QCOMPARE(lobby.state.gameListText(), QStringLiteral("Players in Lobby(0)"));
    // The friends list keeps the mark it had.
    QCOMPARE(lobby.state.listbox_friends().entries(), QByteArrayList{"0amy"});
}

void TestLobbyState::playerMenu_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("accountClass");
    QTest::addColumn<bool>("hosting");
    QTest::addColumn<QByteArray>("target");
    // The state list is open, targetIsSelf, moderatorItemsVisible and inviteVisible.
    QTest::addColumn<QList<bool>>("state");
    // Rows: 0 amy, 1 me.
    QTest::newRow("below the last row") << 5 << QByteArray("T") << true << QByteArray()
                                        << QList<bool>{false, false, false, false};
    QTest::newRow("other player") << 0 << QByteArray("W") << false << QByteArray("amy")
                                  << QList<bool>{true, false, false, false};
    // The invite item shows only on the own row while hosting.
    QTest::newRow("own row") << 1 << QByteArray("W") << true << QByteArray("me")
                             << QList<bool>{true, true, false, true};
    // Account classes T and H show moderator items; W does not.
    QTest::newRow("moderator T") << 0 << QByteArray("T") << false << QByteArray("amy")
                                 << QList<bool>{true, false, true, false};
    QTest::newRow("moderator H") << 0 << QByteArray("H") << false << QByteArray("amy")
                                 << QList<bool>{true, false, true, false};
}

void TestLobbyState::playerMenu()
{
    QFETCH(int, row);
    QFETCH(QByteArray, accountClass);
    QFETCH(bool, hosting);
    QFETCH(QByteArray, target);
    QFETCH(QList<bool>, state);
    LobbyFixture lobby;
    lobby.me.AccountClass = accountClass;
    lobby.hosting = hosting;
    lobby.state.vexaAddUser("amy+1+Lobby Chat+");
    lobby.state.vexaAddUser("me+1+Lobby Chat+");
    lobby.state.lbnames().flush();
    // The press at row 0 first sets a target, so each case shows what the second press keeps or
    // replaces.
    lobby.state.lbnamesMouseDown(lobby.state.lbnames(), 0);
    lobby.state.lbnamesMouseDown(lobby.state.lbnames(), row);
    QCOMPARE(lobby.state.targetPlayer(), target);
    const PlayerMenuState menu = lobby.state.lbnamesContextPopup();
    QCOMPARE((QList<bool>{menu.open, menu.targetIsSelf, menu.moderatorItemsVisible, menu.inviteVisible}), state);
}

void TestLobbyState::doubleClickAction()
{
    LobbyFixture lobby;
    lobby.state.vexaAddUser("amy+1+Lobby Chat+");
    lobby.state.vexaAddUser("me+1+Lobby Chat+");
    auto& list = lobby.state.lbnames();
    list.flush();
    lobby.state.lbnamesMouseDown(list, 0);
    // The action depends on the fixture's unread list: a waiting message is shown before a new one
    // is opened.
    QCOMPARE(lobby.state.lbnamesDblClick(), DoubleClickAction::NewPrivateMessage);
    lobby.unread = {"amy"};
    QCOMPARE(lobby.state.lbnamesDblClick(), DoubleClickAction::ShowWaitingMessage);
    // The own row and a press outside the list give no action.
    lobby.state.lbnamesMouseDown(list, 1);
    QCOMPARE(lobby.state.lbnamesDblClick(), DoubleClickAction::None);
    lobby.state.lbnamesMouseDown(list, -1);
    QCOMPARE(lobby.state.lbnamesDblClick(), DoubleClickAction::None);
}

void TestLobbyState::friendsOrderingAndStorage()
{
    LobbyFixture lobby;
    auto& friends = lobby.state.listbox_friends();
    friends.load({"1dee", "1Bob", "1amy", "1cy"});
    // Loading sorts the entries without case.
    QCOMPARE(friends.entries(), (QByteArrayList{"1amy", "1Bob", "1cy", "1dee"}));
    lobby.state.vexaAddUser("cy+1+Lobby Chat+");
    lobby.state.vexaAddUser("dee+1+Lobby Chat+");
    // The latest arrival on top; offline friends sorted after the online ones.
    QCOMPARE(friends.entries(), (QByteArrayList{"0dee", "0cy", "1amy", "1Bob"}));
    lobby.state.vexaGRemoveUser("dee");
    // A departure moves the friend back among the offline entries in sorted place, and nothing is
    // stored for server events.
    QCOMPARE(friends.entries(), (QByteArrayList{"0cy", "1amy", "1Bob", "1dee"}));
    QCOMPARE(lobby.storedFriends.size(), 0);

    lobby.state.vexaAddUser("ed+1+Lobby Chat+");
    lobby.state.lbnames().flush();
    lobby.state.lbnamesMouseDown(lobby.state.lbnames(), lobby.state.findlbname("ed"));
    // The second click adds nothing, yet each click stores the list, giving two stored copies.
    lobby.state.AddFriend1Click();
    lobby.state.AddFriend1Click();
    QCOMPARE(friends.entries(), (QByteArrayList{"0cy", "0ed", "1amy", "1Bob", "1dee"}));
    QCOMPARE(lobby.storedFriends.size(), 2);
    QCOMPARE(lobby.storedFriends.last(), friends.entries());

    // Row 3 is 1Bob; after the first removal row 3 holds 1dee, which the second click leaves
    // alone, while each click stores again, four copies in all.
    lobby.state.listbox_friendsMouseDown(3);
    lobby.state.RemoveFriend1Click();
    lobby.state.RemoveFriend1Click();
    QCOMPARE(friends.entries(), (QByteArrayList{"0cy", "0ed", "1amy", "1dee"}));
    QCOMPARE(lobby.storedFriends.size(), 4);
    QCOMPARE(lobby.storedFriends.last(), friends.entries());
}

void TestLobbyState::friendsPressAndMenu()
{
    LobbyFixture lobby;
    lobby.hosting = true;
    lobby.state.listbox_friends().load({"1amy", "1bob"});
    lobby.state.vexaAddUser("bob+1+Lobby Chat+");
    // Row 0 is bob, online and so on top.
    lobby.state.listbox_friendsMouseDown(0);
    QCOMPARE(lobby.state.targetPlayer(), QByteArray("bob"));
    FriendsMenuState menu = lobby.state.listbox_friendsContextPopup();
    QVERIFY(menu.open && menu.friendOnline && menu.inviteVisible);
    // An offline friend is never the target, so the player menu then acts on nothing.
    lobby.state.listbox_friendsMouseDown(1);
    QCOMPARE(lobby.state.targetPlayer(), QByteArray());
    menu = lobby.state.listbox_friendsContextPopup();
    QVERIFY(menu.open && !menu.friendOnline);
    QVERIFY(!lobby.state.lbnamesContextPopup().open);
    // With no target, adding a friend stores nothing.
    lobby.state.AddFriend1Click();
    QCOMPARE(lobby.storedFriends.size(), 0);
    // Row 7 is past the list, so the menu stays shut.
    lobby.state.listbox_friendsMouseDown(7);
    QVERIFY(!lobby.state.listbox_friendsContextPopup().open);
}

void TestLobbyState::friendMenuFollowsThePressedFriend()
{
    LobbyFixture lobby;
    auto& friends = lobby.state.listbox_friends();
    friends.load({"1amy", "1bob", "1cy"});
    lobby.state.listbox_friendsMouseDown(friends.row("amy"));
    // While the menu is open the server reports friends: amy goes online, cy arrives on top.
    lobby.state.vexaAddUser("amy+1+Lobby Chat+");
    lobby.state.vexaAddUser("cy+1+Lobby Chat+");
    QCOMPARE(friends.entries(), (QByteArrayList{"0cy", "0amy", "1bob"}));
    QVERIFY(lobby.state.listbox_friendsContextPopup().friendOnline);
    lobby.state.RemoveFriend1Click();
    QCOMPARE(friends.entries(), (QByteArrayList{"0cy", "1bob"}));
    QCOMPARE(lobby.storedFriends, QList<QByteArrayList>{friends.entries()});
}

void TestLobbyState::joinSameGameLobby()
{
    LobbyFixture lobby;
    lobby.state.listbox_friends().load({"1amy", "1cy"});
    lobby.state.vexaAddUser("amy+1+Chess+");
    // Two pluses give a name and a level with no room.
    lobby.state.vexaAddUser("cy+1+");
    lobby.state.listbox_friendsMouseDown(lobby.state.listbox_friends().row("amy"));
    lobby.state.JoinSameGameLobby1Click();
    QCOMPARE(lobby.joins, QByteArrayList{"Chess"});
    QCOMPARE(lobby.state.roomTarget(), QByteArray("Chess"));
    // A friend in no room: nothing to follow.
    lobby.state.listbox_friendsMouseDown(lobby.state.listbox_friends().row("cy"));
    // cy has no room, so no join is requested.
    lobby.state.JoinSameGameLobby1Click();
    QCOMPARE(lobby.joins, QByteArrayList{"Chess"});
}

void TestLobbyState::ignoreListLowerCase()
{
    LobbyFixture lobby;
    auto& ignored = lobby.state.listbox_ignored();
    ignored.load({"zed", "Amy"});
    // Loaded names are lower-cased and sorted.
    QCOMPARE(ignored.entries(), (QByteArrayList{"amy", "zed"}));
    // The byte 0xC9 is Latin-1 upper-case E with acute; it is lower-cased to 0xE9 like the ASCII
    // letters.
    lobby.state.vexaAddUser("BoB\xC9+1+Lobby Chat+");
    lobby.state.lbnames().flush();
    lobby.state.lbnamesMouseDown(lobby.state.lbnames(), 0);
    lobby.state.Ignore1Click();
    // A repeat adds nothing but is still stored, so two copies.
    lobby.state.Ignore1Click();
    QCOMPARE(ignored.entries(), (QByteArrayList{"amy", "bob\xE9", "zed"}));
    QVERIFY(ignored.isIgnored("BOB\xC9"));
    QVERIFY(ignored.isIgnored("bob\xE9"));
    QCOMPARE(lobby.storedIgnored.size(), 2);
    // Before any press the first row is the one acted on.
    lobby.state.DeleteFromIgnoreList1Click();
    QCOMPARE(ignored.entries(), (QByteArrayList{"bob\xE9", "zed"}));
    // The second delete acts on row 0 again, now holding another name, and removes nothing.
    lobby.state.DeleteFromIgnoreList1Click();
    QCOMPARE(ignored.entries(), (QByteArrayList{"bob\xE9", "zed"}));
    // Row 9 is past the list, so the delete removes nothing; every Ignore and Delete click stored
    // the list, five in all.
    lobby.state.listbox_ignoredMouseDown(9);
    lobby.state.DeleteFromIgnoreList1Click();
    QCOMPARE(lobby.storedIgnored.size(), 5);
    QCOMPARE(lobby.storedIgnored.last(), ignored.entries());
}

void TestLobbyState::ignoreRefusal()
{
    LobbyFixture lobby;
    // A refusal shows a message only when the ignored name is the fixture's own.
    lobby.state.vexaIGNOReceived("amy", "bob");
    QCOMPARE(lobby.prompter.messages, QStringList{});
    lobby.state.vexaIGNOReceived("amy", "me");
    QCOMPARE(lobby.prompter.messages, QStringList{"amy is ignoring you, you are not allowed to join the game."});
}

void TestLobbyState::burstMatchesReferenceUnderModelTester()
{
    LobbyFixture lobby;
    addRooms(lobby.state.lbsubjects());
    lobby.enter("Plonk");
    auto& online = lobby.state.lbnames();
    QAbstractItemModelTester onlineTester(&online, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester treeTester(&lobby.state.lbsubjects(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester gamesTester(&lobby.state.TreeView_gamelist(),
                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QByteArrayList rooms{"Plonk", "Chess", "Card Night", "Lobby Chat", ""};
    std::map<QByteArray, QByteArray> reference;
    // A fixed seed keeps the run repeatable.
    QRandomGenerator random(7);
    // Batches of every size between merges, with moves and departures of waiting and shown entries.
    for (int round = 0; round < 40; ++round) {
        const int batch = random.bounded(1, 60);
        for (int i = 0; i < batch; ++i) {
            // Names come from 160 variants, p or P with a number below 80, so events often hit
            // players already present.
            const QByteArray name = (random.bounded(2) ? "p" : "P") + QByteArray::number(random.bounded(80));
            // One event in five is a global removal, which may name a player never added.
            if (random.bounded(5) == 0) {
                lobby.state.vexaGRemoveUser(name);
                reference.erase(name);
            } else {
                // The empty room gives a player with no room.
                const QByteArray room = rooms.at(random.bounded(rooms.size()));
                lobby.state.vexaAddUser(name + "+1+" + room + "+" + name + " - Plonk");
                reference[name] = room;
            }
            // Lookups are right between any two events, merged or not.
            QCOMPARE(online.count(), static_cast<int>(reference.size()));
            QCOMPARE(lobby.state.findlbnamegame(name), reference.count(name) ? reference[name] : QByteArray());
        }
        QCoreApplication::processEvents();
        // After the event loop runs nothing is left waiting.
        QVERIFY(!online.hasWaiting());
        // The map's names are in byte order; the list's in folded order.
        QByteArrayList names;
        for (const auto& entry : reference)
            names.append(entry.first);
        std::sort(names.begin(), names.end(), [](const QByteArray& a, const QByteArray& b) { return entryLess(a, b); });
        QByteArrayList expected;
        for (const QByteArray& name : names)
            expected.append(name + ":1:" + reference[name] + ":");
        QCOMPARE(LobbyFixture::rows(online), expected);
        // Every player hosts a game of this room; games come and go beside shown ones.
        QByteArrayList games;
        // Every remainder ends in " - Plonk", the current room, so the expected games tree holds
        // each referenced player's game whatever room field the entry had, with the host under it.
        for (const auto& entry : reference)
            games.append(entry.first + " - Plonk");
        std::sort(games.begin(), games.end(), [](const QByteArray& a, const QByteArray& b) { return entryLess(a, b); });
        QByteArrayList gameRows;
        for (const QByteArray& game : games)
            gameRows << game << "  " + game.left(game.indexOf(' '));
        QCOMPARE(treeRows(lobby.state.TreeView_gamelist()), gameRows);
        // The first name in byte order is probed to show that findlbname's row holds that player.
        const QByteArray probe = reference.empty() ? QByteArray() : reference.begin()->first;
        if (!probe.isEmpty())
            QCOMPARE(online.entryAt(lobby.state.findlbname(probe)).left(probe.size() + 1), probe + ":");
    }
}

void TestLobbyState::senderShownFirst()
{
    LobbyFixture lobby;
    lobby.enter("Plonk");
    for (const char* entry : {"amy+3+Plonk+", "dan+1+Lobby Chat+", "bob+7+Plonk+", "cy+2+Lobby Chat+"})
        lobby.state.vexaAddUser(entry);
    PlayerListModel& online = lobby.state.lbnames();
    PlayerListModel& room = lobby.state.listbox_gameroom();
    QAbstractItemModelTester tester(&online, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Pinning puts the latest sender on top, above the sorted rows.
    lobby.state.moveToTop("cy");
    lobby.state.moveToTop("bob");
    QCOMPARE(LobbyFixture::rows(online),
             (QByteArrayList{"bob:7:Plonk:", "cy:2:Lobby Chat:", "amy:3:Plonk:", "dan:1:Lobby Chat:"}));
    // The room list pins bob as well; cy is not in the room, so is not listed there, and rows
    // without a game show empty brackets.
    QCOMPARE(LobbyFixture::rows(room), (QByteArrayList{"bob:7:Plonk:[]", "amy:3:Plonk:[]"}));
    // Every lookup answers in the rows the views show.
    for (const QByteArray& name : QByteArrayList{"amy", "bob", "cy", "dan"})
        QCOMPARE(online.rowAt(lobby.state.findlbname(name)).name, QByteArrayView(name));
    lobby.state.lbnamesMouseDown(online, 1);
    QCOMPARE(lobby.state.targetPlayer(), QByteArray("cy"));

    // Newcomers and moves keep the sorted order below; a pinned player who moves stays on top, one
    // who leaves is gone from the top.
    lobby.state.vexaAddUser("al+1+Lobby Chat+");
    // cy's new level and room update its pinned row in place.
    lobby.state.vexaAddUser("cy+9+Plonk+");
    QCOMPARE(LobbyFixture::rows(online),
             (QByteArrayList{"bob:7:Plonk:", "cy:9:Plonk:", "al:1:Lobby Chat:", "amy:3:Plonk:", "dan:1:Lobby Chat:"}));
    lobby.state.vexaGRemoveUser("bob");
    // bob left the server, so his return lands in sorted order, not on top.
    lobby.state.vexaAddUser("bob+7+Plonk+");
    QCOMPARE(LobbyFixture::rows(online),
             (QByteArrayList{"cy:9:Plonk:", "al:1:Lobby Chat:", "amy:3:Plonk:", "bob:7:Plonk:", "dan:1:Lobby Chat:"}));
    // A sender the lists do not hold changes nothing.
    lobby.state.moveToTop("zed");
    // cy is still the top row.
    QCOMPARE(lobby.state.findlbname("cy"), 0);
    // Entering a room starts its list afresh.
    lobby.enter("Chess");
    lobby.state.vexaAddUser("cy+9+Chess+");
    lobby.state.vexaAddUser("al+1+Chess+");
    // The room list is rebuilt with no pins from before.
    QCOMPARE(LobbyFixture::rows(room), (QByteArrayList{"al:1:Chess:[]", "cy:9:Chess:[]"}));
}

void TestLobbyState::rowsKeepTheirFields()
{
    LobbyFixture lobby;
    addRooms(lobby.state.lbsubjects());
    lobby.enter("Plonk");
    for (const char* entry :
         {"amy2+1+Lobby Chat+", "amy+3+Plonk+amy - Plonk: fast", "Amy+2+Lobby Chat+", "a:b+4+Pl:onk+", "am+5+Plonk+"})
        lobby.state.vexaAddUser(entry);
    // A name no lobby has: neither the lists nor the trees show it.
    lobby.state.vexaAddUser(QByteArray(kMaxRowField + 1, 'x') + "+1+Plonk+");
    PlayerListModel& online = lobby.state.lbnames();
    // Rows sort by name: a name comes before the longer names it begins, whatever byte follows.
    QCOMPARE(
        LobbyFixture::rows(online),
        (QByteArrayList{"a:b:4:Pl:onk:", "am:5:Plonk:", "Amy:2:Lobby Chat:", "amy:3:Plonk:", "amy2:1:Lobby Chat:"}));
    QVERIFY(!lobby.state.lbsubjects().playerNode(QByteArray(kMaxRowField + 1, 'x')));

    // Fields holding ':' stay whole, and the roles give them as they came.
    QCOMPARE(lobby.state.findlbnamegame("a:b"), QByteArray("Pl:onk"));
    PlayerListModel& room = lobby.state.listbox_gameroom();
    const QModelIndex amy = room.index(room.row("amy"), 0);
    const QByteArrayList fields{"amy", "3", "Plonk", "[amy - Plonk: fast]"};
    // Each role gives its field's raw bytes, the game in brackets.
    const int roles[] = {SortedNodeModel::NameRole, SortedNodeModel::LevelRole, SortedNodeModel::RoomRole,
                         SortedNodeModel::GameRole};
    for (int field = 0; field < 4; ++field)
        QCOMPARE(amy.data(roles[field]).toByteArray(), fields[field]);

    // A move keeps the row; a departure finds the player by the whole name.
    lobby.state.vexaAddUser("a:b+4+Chess+");
    // Row 0 still, as a:b sorts first.
    QCOMPARE(lobby.state.findlbname("a:b"), 0);
    QCOMPARE(lobby.state.findlbnamegame("a:b"), QByteArray("Chess"));
    lobby.state.vexaGRemoveUser("a:b");
    // Only a:b is gone; the four others stay.
    QCOMPARE(online.count(), 4);
    QCOMPARE(lobby.state.findlbname("a:b"), -1);
}

void TestLobbyState::pinsFollowEveryChangeUnderModelTester()
{
    LobbyFixture lobby;
    lobby.enter("Lobby Chat");
    auto& online = lobby.state.lbnames();
    QAbstractItemModelTester tester(&online, QAbstractItemModelTester::FailureReportingMode::QtTest);
    std::map<QByteArray, int> levels;
    // Most recently pinned first, as the views must show them.
    QByteArrayList pinned;
    // A seeded generator keeps the run repeatable; 80 names hit the same players often.
    QRandomGenerator random(11);
    const auto entryOf = [&levels](const QByteArray& name) {
        return name + ':' + QByteArray::number(levels[name]) + ":Lobby Chat:";
    };
    for (int round = 0; round < 60; ++round) {
        const int batch = random.bounded(1, 30);
        for (int i = 0; i < batch; ++i) {
            const QByteArray name = (random.bounded(2) ? "p" : "P") + QByteArray::number(random.bounded(40));
            // One action in six removes a player, one pins, four add or update with a random
            // level.
            const int action = random.bounded(6);
            if (action == 0) {
                lobby.state.vexaGRemoveUser(name);
                levels.erase(name);
                pinned.removeAll(name);
            } else if (action == 1) {
                lobby.state.moveToTop(name);
                // Pinning an unknown name does nothing, so the reference pins only known players.
                if (levels.count(name)) {
                    pinned.removeAll(name);
                    pinned.prepend(name);
                    // Only kMaxPinned names stay pinned; the oldest drops off.
                    if (pinned.size() > qsizetype(SortedNodeModel::kMaxPinned))
                        pinned.removeLast();
                }
            } else {
                const int level = random.bounded(1, 30);
                lobby.state.vexaAddUser(name + '+' + QByteArray::number(level) + "+Lobby Chat+");
                levels[name] = level;
            }
        }
        // The merge runs only on some rounds, so rows are compared both merged and waiting.
        if (random.bounded(2))
            QCoreApplication::processEvents();
        QByteArrayList expected;
        for (const QByteArray& name : pinned)
            expected.append(entryOf(name));
        QByteArrayList sorted;
        for (const auto& [name, level] : levels) {
            if (!pinned.contains(name))
                sorted.append(name);
        }
        std::sort(sorted.begin(), sorted.end(),
                  [](const QByteArray& a, const QByteArray& b) { return entryLess(a, b); });
        for (const QByteArray& name : sorted)
            expected.append(entryOf(name));
        QCOMPARE(LobbyFixture::rows(online), expected);
        for (const auto& entry : levels)
            QCOMPARE(online.entryAt(lobby.state.findlbname(entry.first)), entryOf(entry.first));
    }
}

void TestLobbyState::wireBytesAreNotKept()
{
    LobbyFixture lobby;
    addRooms(lobby.state.lbsubjects());
    lobby.state.listbox_friends().load({"1amy"});
    lobby.state.entryAlerts().watch("Chess");
    // The connection's buffer holds a line only during its event; afterwards its bytes are reused.
    const auto fromWire = [](QByteArray line, const std::function<void(QByteArrayView)>& event) {
        event(line);
        line.fill('#');
    };
    const auto addUser = [&](QByteArrayView entry) { lobby.state.vexaAddUser(entry); };
    fromWire("Plonk", [&](QByteArrayView room) { lobby.state.vexaJoinSubject(room); });
    // The tick ends the joining period, so the entries that follow are not part of the joining
    // burst.
    lobby.state.joiningTimerTick();
    fromWire("amy+1+Lobby Chat+", addUser);
    fromWire("amy+2+Chess+", addUser);
    fromWire("amy+3+Plonk+amy - Plonk", addUser);
    fromWire("bob+4+Plonk+amy - Plonk", addUser);
    fromWire("bob", [&](QByteArrayView name) { lobby.state.vexaRemoveUser(name); });
    QCoreApplication::processEvents();

    QCOMPARE(lobby.state.currentRoom(), QByteArray("Plonk"));
    QCOMPARE(LobbyFixture::rows(lobby.state.lbnames()), (QByteArrayList{"amy:3:Plonk:", "bob:4:Plonk:"}));
    QCOMPARE(lobby.state.findlbnamegame("bob"), QByteArray("Plonk"));
    QCOMPARE(LobbyFixture::rows(lobby.state.listbox_gameroom()), QByteArrayList{"amy:3:Plonk:[amy - Plonk]"});
    QCOMPARE(treeRows(lobby.state.TreeView_gamelist()), (QByteArrayList{"amy - Plonk", "  amy", "  bob"}));
    QCOMPARE(treeRows(lobby.state.lbsubjects()).mid(0, 4),
             (QByteArrayList{"Card Games", "  Card Night", "  Plonk", "    amy"}));
    QCOMPARE(lobby.state.listbox_friends().entries(), QByteArrayList{"0amy"});
    // amy's move from the main lobby into the watched Chess was queued.
    QCOMPARE(lobby.state.entryAlerts().queue(), QByteArrayList{"Chess+amy+"});
    fromWire("amy", [&](QByteArrayView name) { lobby.state.vexaGRemoveUser(name); });
    QCOMPARE(LobbyFixture::rows(lobby.state.lbnames()), QByteArrayList{"bob:4:Plonk:"});
    // The host left the server: his game goes with the players who sat in it.
    QCOMPARE(treeRows(lobby.state.TreeView_gamelist()), QByteArrayList{});
    // amy's departure marks the friend offline.
    QCOMPARE(lobby.state.listbox_friends().entries(), QByteArrayList{"1amy"});
}

void TestLobbyState::nameIndexMatchesReference()
{
    // Enough keys to grow the table several times; removals shift runs back across the table's end.
    QByteArrayList keys;
    for (int i = 0; i < 3000; ++i)
        keys.append("k" + QByteArray::number(i));
    NameIndex<int> index;
    std::map<QByteArray, int> reference;
    QRandomGenerator random(11);
    for (int step = 0; step < 40000; ++step) {
        // One step in three erases; erase must report whether a key was there, as std::map::erase
        // does.
        const QByteArray& key = keys.at(random.bounded(keys.size()));
        if (random.bounded(3) == 0) {
            QCOMPARE(index.erase(key), reference.erase(key) == 1);
        } else {
            // tryEmplace returns the slot and whether it was new; the step number is stored as the
            // value.
            const auto [slot, added] = index.tryEmplace(key);
            QCOMPARE(added, reference.count(key) == 0);
            slot->value = step;
            reference[key] = step;
        }
        if (step % 1000 == 0) {
            QCOMPARE(index.size(), reference.size());
            for (const QByteArray& probe : keys)
                QCOMPARE(index.value(probe), reference.count(probe) ? reference[probe] : 0);
        }
    }
}

void TestLobbyState::nameIndexTakesTheEmptyName()
{
    // A text with no bytes at all (a missing field) is a key like any other.
    NameIndex<int> index;
    // An empty view and an empty literal must be the same key.
    index.tryEmplace(QByteArrayView()).first->value = 1;
    const auto [slot, added] = index.tryEmplace("");
    QVERIFY(!added);
    QCOMPARE(slot->value, 1);
    for (int i = 0; i < 40; ++i)
        index.tryEmplace(QByteArrayView("abcdefghijklmnopqrstuvwxyz0123456789ABCD", i + 1)).first->value = i + 2;
    QCOMPARE(index.size(), std::size_t(41));
    QCOMPARE(index.value(QByteArrayView()), 1);
    QCOMPARE(index.value("abc"), 4);
    // Removing the empty key leaves the other keys and their values alone.
    QVERIFY(index.erase(""));
    QCOMPARE(index.value(QByteArrayView()), 0);
    QCOMPARE(index.value("abc"), 4);
    QCOMPARE(index.size(), std::size_t(40));
}

void TestLobbyState::siblingsMatchReference()
{
    using Node = SortedNodeModel::Node;
    // Thousands of siblings, so blocks split and join; few distinct texts, so runs of equal text
    // reach over block borders and a node must be told from its equals by identity.
    SortedNodeModel::Siblings siblings;
    std::vector<Node*> reference;
    QRandomGenerator random(11);
    // Checks every row both ways: node at row, and row of node.
    const auto check = [&] {
        QCOMPARE(siblings.size(), static_cast<int>(reference.size()));
        for (int row = 0; row < siblings.size(); ++row) {
            QCOMPARE(siblings.at(row), reference[static_cast<std::size_t>(row)]);
            QCOMPARE(siblings.rowOf(reference[static_cast<std::size_t>(row)]), row);
        }
    };
    std::vector<std::unique_ptr<Node>> burst;
    for (int i = 0; i < 600; ++i) {
        burst.push_back(std::make_unique<Node>());
        burst.back()->text = "t" + QByteArray::number(random.bounded(40));
    }
    // stable_sort keeps equal texts in creation order, which assign must keep too.
    std::stable_sort(burst.begin(), burst.end(),
                     [](const auto& a, const auto& b) { return entryLess(a->text, b->text); });
    for (const auto& node : burst)
        reference.push_back(node.get());
    siblings.assign(std::move(burst));
    check();
    Node stranger;
    // A node with equal text but not in the list must not be found.
    stranger.text = reference[300]->text;
    QCOMPARE(siblings.rowOf(&stranger), -1);
    for (int step = 0; step < 10000; ++step) {
        // Growing for 4000 steps, so blocks split; then shrinking, so they join, down to empty.
        if (random.bounded(100) < (step < 4000 ? 85 : 10) || reference.empty()) {
            auto node = std::make_unique<Node>();
            node->text = (random.bounded(2) ? "t" : "T") + QByteArray::number(random.bounded(40));
            // rowAfter must match upper_bound, placing a new node after all its equals.
            const int row = siblings.rowAfter(node->text);
            const auto expected = std::upper_bound(
                reference.begin(), reference.end(), node->text,
                [](const QByteArray& text, const Node* sibling) { return entryLess(text, sibling->text); });
            QCOMPARE(row, static_cast<int>(expected - reference.begin()));
            reference.insert(expected, node.get());
            siblings.insert(row, std::move(node));
        } else {
            const auto row = static_cast<int>(random.bounded(static_cast<quint32>(reference.size())));
            Node* const wanted = reference[static_cast<std::size_t>(row)];
            // Among equal texts, rowOf finds the very node, and take returns that node.
            QCOMPARE(siblings.rowOf(wanted), row);
            QCOMPARE(siblings.take(row).get(), wanted);
            reference.erase(reference.begin() + row);
        }
        if (step % 500 == 0)
            check();
    }
    check();
    // takeAll hands back every node and leaves the list empty.
    QCOMPARE(siblings.takeAll().size(), reference.size());
    QVERIFY(siblings.empty());
}

QTEST_MAIN(TestLobbyState)
#include "tst_lobbystate.moc"
