/*
 * Holds the state of the lobby window. Server events (the vexa methods) update the players lists
 * m_lbnames and m_gameroom, the rooms tree m_subjects and the games tree m_gamelist, and write
 * notices through the ports. User events work in two steps: a mouse-down or context popup records
 * a target in m_target, m_roomTarget or m_pressedFriend, and the menu click that follows acts on
 * it. Room details reach the window through m_view and roomViewChanged. Label counts are coalesced
 * through a zero-length timer into a single labelsChanged.
 */
#include "LobbyState.h"

#include <QRandomGenerator>

#include "lobby/PlayerEntry.h"
#include "lobby/RowLooks.h"
#include "platform/Cp1252.h"
#include "platform/Prompter.h"
#include "wire/VexaUser.h"
#include "wire/VexaUtils.h"

namespace marlix {

namespace {

constexpr const char* kLadderNotice =
    "Ladder Leagues are a separate entity from Marlix Lobby. If you have any problems or questions about Ladder "
    "Leagues please visit the Ladder's website or contact a Ladder Admin.";

} // namespace

// An offline-marked friend is always blue, even under ShowNone. Because vexaAddUser marks a friend
// online only after the connect notice, that notice is always shown. Online friends are blue
// unless ShowNone; other players are navy only under ShowAll.
std::optional<QColor> noticeColour(NoticesChoice choice, char friendMark)
{
    const bool online = friendMark == FriendsListModel::Online;
    if (friendMark == FriendsListModel::Offline || (online && choice != NoticesChoice::ShowNone))
        return kBlue;
    if (choice == NoticesChoice::ShowAll)
        return kNavy;
    return std::nullopt;
}

LobbyState::LobbyState(LobbyPorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    // A single-shot timer with no delay merges all touchLabels calls made in one pass of the event
    // loop into one labelsChanged.
    m_labelsTimer.setSingleShot(true);
    m_labelsTimer.setInterval(0);
    connect(&m_labelsTimer, &QTimer::timeout, this, &LobbyState::labelsChanged);
    const auto playerRow = [this](const PlayerRow& row) { return playerRowReading(row, *this); };
    m_lbnames.setReading(playerRow);
    m_gameroom.setReading(playerRow);
    m_friends.setReading([this](QByteArrayView entry) { return friendRowReading(entry, *this); });
    // The alert list window changes the list as well; the game room's box follows it.
    connect(&m_alerts, &EntryAlerts::changed, this, [this] {
        // The signal is sent only when the watch state of the current room really changes.
        const bool watched = m_alerts.isWatched(m_currentRoom);
        if (watched == m_view.alertChecked)
            return;
        m_view.alertChecked = watched;
        emit alertCheckedChanged(watched);
    });
}

QByteArray LobbyState::ownName() const
{
    const TVexaUser* user = m_ports.currentUser();
    return user ? user->UserName : QByteArray();
}

bool LobbyState::isModerator() const
{
    const TVexaUser* user = m_ports.currentUser();
    return user && (user->AccountClass == "T" || user->AccountClass == "H");
}

const QByteArray& LobbyState::ownGameOf(QByteArrayView name)
{
    // The result is one reused member buffer, valid until the next call: "bob" in room "Card"
    // gives "bob - Card".
    m_ownGame.clear();
    m_ownGame.append(name).append(" - ").append(m_currentRoom);
    return m_ownGame;
}

void LobbyState::touchLabels()
{
    // A timer that is already running is not restarted, so one signal is still pending.
    if (!m_labelsTimer.isActive())
        m_labelsTimer.start();
}

QString LobbyState::playersOnlineText() const
{
    return QStringLiteral("Players Online(%1)").arg(m_lbnames.count());
}

QString LobbyState::friendsListText() const
{
    return QStringLiteral("Friends List(%1)").arg(m_friends.rowCount());
}

QString LobbyState::ignoredListText() const
{
    return QStringLiteral("Ignored List(%1)").arg(m_ignored.rowCount());
}

QString LobbyState::gameListText() const
{
    // After the user enters a game room, the label shows the room name until the next player event
    // sets m_gameListCounts.
    if (!m_gameListCounts)
        return QStringLiteral("Players in ") + fromCp1252(m_currentRoom);
    return QStringLiteral("Players in Lobby(%1)").arg(m_gameroom.count());
}

void LobbyState::notice(const QString& line, QByteArrayView name, bool roomChat)
{
    const std::optional<QColor> colour = noticeColour(m_ports.options.show, m_friends.mark(name));
    if (!colour)
        return;
    if (roomChat)
        m_ports.chat.addlinetochat(line, *colour);
    else
        m_ports.chat.addlinetoalerts(line, *colour);
}

void LobbyState::friendSound(QByteArrayView name)
{
    if (m_ports.options.isOn(OptionSwitch::FlashFriends) && m_friends.mark(name) != 0)
        m_ports.sound.play(QStringLiteral("friends"));
}

void LobbyState::vexaAddUser(QByteArrayView text)
{
    const PlayerEntry entry = cutPlayerEntry(text);
    // An entry without a level counts as level 1.
    const QByteArrayView level = entry.level.isEmpty() ? QByteArrayView("1") : entry.level;
    const PlayerRow row{entry.name, level, entry.room, {}};
    // An entry with no name, or one that fails fitsRow, changes nothing.
    if (entry.name.isEmpty() || !fitsRow(row))
        return;
    updatethelist(row);
    // Players are added to the room list only when they are in the user's own game room, never the
    // main lobby. Their remainder is shown in brackets.
    if (!entry.room.isEmpty() && entry.room != kMainLobbyRoom && entry.room == m_currentRoom)
        updatethegamesplayerslist({entry.name, level, entry.room, joined({"[", entry.remainder, "]"})});
    // One copy of the name serves the nodes of both trees.
    const QByteArray name = entry.name.toByteArray();
    updatethegameslist(name, entry.room);
    updatethegamestreeview(name, level, entry.remainder);
    // An offline friend who connects is marked online; otherwise the friend's row is redrawn,
    // since the room may have changed.
    if (m_friends.mark(entry.name) == FriendsListModel::Offline)
        markasonline(entry.name);
    else
        m_friends.touch(entry.name);
    m_gameListCounts = true;
    touchLabels();
}

void LobbyState::updatethelist(const PlayerRow& row)
{
    const std::optional<QByteArray> oldRoom = m_lbnames.put(row);
    const QByteArrayView name = row.name;
    const QByteArrayView room = row.room;
    if (!oldRoom) {
        // While a room is being joined, notices are held back but the friend sound still plays.
        if (!m_joining)
            notice(fromCp1252(name) + QStringLiteral(" has connected."), name, false);
        friendSound(name);
        if (!m_joining && m_friends.mark(name) != 0)
            emit friendArrived(name.toByteArray());
    } else if (*oldRoom != room && room != m_currentRoom && m_alerts.isWatched(room) && name != ownName()) {
        if (m_alerts.enqueue(room, name)) {
            m_ports.sound.play(QStringLiteral("enteralert"));
            emit entryAlertQueued(room.toByteArray(), name.toByteArray());
        }
    }
}

void LobbyState::updatethegamesplayerslist(const PlayerRow& row)
{
    // Only a player new to the room list gets a notice and a sound.
    if (!m_gameroom.put(row)) {
        if (!m_joining)
            notice(fromCp1252(row.name) + QStringLiteral(" has joined the lobby."), row.name, true);
        friendSound(row.name);
    }
}

void LobbyState::updatethegameslist(const QByteArray& name, QByteArrayView room)
{
    m_subjects.placePlayer(name, room);
}

void LobbyState::updatethegamestreeview(const QByteArray& name, QByteArrayView level, QByteArrayView remainder)
{
    // Any node with the player's name goes first, then the player's own game, unless the remainder
    // names that same game.
    m_gamelist.removeText(name);
    const QByteArray& ownGame = ownGameOf(name);
    if (remainder != ownGame)
        m_gamelist.removeGame(ownGame);
    const qsizetype dash = remainder.indexOf('-');
    // The remainder must be "host - room" with exactly the current room after "- ". For example,
    // "alice - Card" is accepted while in "Card". Remainders starting with "P*" are skipped.
    if (dash >= 0 && remainder.sliced(dash + 1).startsWith(' ') && remainder.sliced(dash + 2) == m_currentRoom &&
        !remainder.startsWith("P*")) {
        bool ok = false;
        const int icon = level.toByteArray().toInt(&ok);
        // A level that is no number shows no game for this entry; the lists are updated already.
        if (ok)
            m_gamelist.addPlayer(remainder, name, icon);
    }
    touchLabels();
}

void LobbyState::removeuser(QByteArrayView name)
{
    // Only a player who was in the room list gets a notice.
    if (m_gameroom.remove(name))
        notice(fromCp1252(name) + QStringLiteral(" has left the room."), name, true);
    m_subjects.removePlayer(name);
    touchLabels();
}

void LobbyState::vexaRemoveUser(QByteArrayView name)
{
    removeuser(name);
}

void LobbyState::vexaGRemoveUser(QByteArrayView name)
{
    // Only a listed player gets a notice and is marked offline; the trees are cleaned either way.
    if (m_lbnames.remove(name)) {
        notice(fromCp1252(name) + QStringLiteral(" has disconnected."), name, false);
        markasoffline(name);
    }
    m_subjects.removePlayer(name);
    m_gamelist.removeGame(ownGameOf(name));
    m_gamelist.removeText(name);
    if (!name.isEmpty())
        emit playerLeftServer(name.toByteArray());
    m_gameListCounts = true;
    touchLabels();
}

void LobbyState::vexaJoinSubject(QByteArrayView roomView)
{
    // The room is kept whole: a shortened copy would never equal the room of the players in it.
    const QByteArray room = roomView.toByteArray();
    const QString shownRoom = fromCp1252(room);
    // The room is set before the lists are cleared. m_joining keeps the players sent for the new
    // room from each producing a notice.
    m_currentRoom = room;
    m_view.gameName = shownRoom;
    m_joining = true;
    m_ports.chat.clearRoomChat();
    m_gameroom.clear();
    m_gamelist.clear();
    m_view.alertChecked = m_alerts.isWatched(room);

    const bool mainLobby = room == kMainLobbyRoom;
    // The main lobby's node is found under LobbyChatNode, not under its room name.
    RoomsTreeModel::Node* node = m_subjects.roomNode(mainLobby ? QByteArray(RoomsTreeModel::LobbyChatNode) : room);
    // In the main lobby, with more than two players already listed, notices resume at once.
    if (mainLobby && m_lbnames.count() > 2)
        m_joining = false;
    if (node)
        emit expandRoomNode(m_subjects.indexOf(node));

    if (!mainLobby) {
        m_ports.chat.addlinetoalerts(QStringLiteral("Entered ") + shownRoom + QStringLiteral(" Lobby."), kBlue);
        if (node)
            m_view.roomImage = node->icon;
        // The ladder notice depends on "LADDER" appearing in the room name, with case.
        m_view.ladderVisible = room.contains("LADDER");
        m_ports.chat.addlinetochat(m_view.ladderVisible ? QString::fromLatin1(kLadderNotice)
                                                        : QStringLiteral("You joined the ") + shownRoom +
                                                              QStringLiteral(" Game Lobby. Enjoy the Game!"),
                                   kBlue);
        m_view.status = QStringLiteral("You are in the ") + shownRoom + QStringLiteral(" Lobby");
        m_gameListCounts = false;
        m_view.games = shownRoom + QStringLiteral(" Games");
        m_view.panelVisible = true;
    } else {
        // A greeting is picked at random from indexes 0 to 4.
        m_view.status = QString::fromLatin1(Greetings[QRandomGenerator::global()->bounded(5)]);
        m_view.panelVisible = false;
        emit mainLobbyEntered();
    }
    emit roomViewChanged();
    touchLabels();
}

void LobbyState::vexaDeletegame(QByteArrayView text)
{
    m_gamelist.removeGame(text);
    touchLabels();
}

void LobbyState::vexaIGNOReceived(QByteArrayView text, QByteArrayView id)
{
    // The message is shown only when the id is the user's own name.
    if (id == ownName())
        m_ports.prompter.showMessage(fromCp1252(text) +
                                     QStringLiteral(" is ignoring you, you are not allowed to join the game."));
}

void LobbyState::connectionClosed()
{
    m_subjects.clear();
    m_lbnames.clear();
    m_gameroom.clear();
    m_gamelist.clear();
    m_ports.chat.clearRoomChat();
    m_currentRoom.clear();
    // Nothing of the last room stays: a later change of the view (a room picked before the next
    // room is entered) must not bring its status, picture or panel back.
    m_view = RoomView();
    m_gameListCounts = true;
    emit roomViewChanged();
    touchLabels();
}

void LobbyState::lbsubjectsDblClick(const QModelIndex& selected)
{
    m_ports.stopNewsIndicator();
    const SortedNodeModel::Node* node = SortedNodeModel::nodeAt(selected);
    // A click away from any node clears the room target.
    if (!node) {
        m_roomTarget.clear();
        return;
    }
    // A node below FirstRoomIcon is not a room; it is ignored and the earlier target is kept.
    if (node->icon < RoomsTreeModel::FirstRoomIcon)
        return;
    m_view.roomImage = node->icon;
    emit roomViewChanged();
    m_roomTarget = RoomsTreeModel::roomNameOf(*node);
    m_ports.joinSubject(m_roomTarget);
}

RoomMenuState LobbyState::lbsubjectsContextPopup(const QModelIndex& selected)
{
    const SortedNodeModel::Node* node = SortedNodeModel::nodeAt(selected);
    // With no node under the mouse, the last caption is reused.
    if (!node)
        return {true, m_favsCaption};
    const QByteArray name = RoomsTreeModel::roomNameOf(*node);
    const bool room = node->icon >= RoomsTreeModel::FirstRoomIcon;
    // Only a room node becomes the join target, but the favourites caption is worked out for any
    // node.
    if (room)
        m_roomTarget = name;
    m_favsCaption = m_ports.isFavourite(name) ? QStringLiteral("Remove from Favorite Games List")
                                              : QStringLiteral("Move to Favorite Games List");
    return {room, m_favsCaption};
}

void LobbyState::JoinGameRoom1Click()
{
    if (!m_roomTarget.isEmpty())
        m_ports.joinSubject(m_roomTarget);
}

void LobbyState::lbnamesMouseDown(const PlayerListModel& list, int row)
{
    // The name is kept for the double-click or menu that follows.
    m_target = list.rowAt(row).name.toByteArray();
}

DoubleClickAction LobbyState::lbnamesDblClick() const
{
    // A waiting message wins over opening a new one.
    if (m_ports.hasUnreadFrom(m_target))
        return DoubleClickAction::ShowWaitingMessage;
    if (!m_target.isEmpty() && m_target != ownName())
        return DoubleClickAction::NewPrivateMessage;
    return DoubleClickAction::None;
}

PlayerMenuState LobbyState::lbnamesContextPopup() const
{
    if (m_target.isEmpty())
        return {};
    return {true, m_target == ownName(), isModerator(), m_ports.hostingGame()};
}

void LobbyState::AddFriend1Click()
{
    if (m_target.isEmpty())
        return;
    m_friends.add(m_target);
    // The whole list is stored even when add refused a friend already listed.
    m_ports.storeFriends(m_friends.entries());
}

void LobbyState::Ignore1Click()
{
    if (m_target.isEmpty())
        return;
    m_ignored.add(m_target);
    m_ports.storeIgnored(m_ignored.entries());
}

void LobbyState::RemoveFriend1Click()
{
    // The friend recorded at mouse-down is used. It is cleared afterwards, so a repeated click
    // removes nothing but still stores the list.
    const int row = m_friends.row(m_pressedFriend);
    if (row >= 0)
        m_friends.removeAt(row);
    m_pressedFriend.clear();
    m_ports.storeFriends(m_friends.entries());
}

void LobbyState::DeleteFromIgnoreList1Click()
{
    // A row that is out of range by now is skipped.
    if (m_ignoreRow >= 0 && m_ignoreRow < m_ignored.rowCount())
        m_ignored.removeAt(m_ignoreRow);
    m_ignoreRow = -1;
    m_ports.storeIgnored(m_ignored.entries());
}

void LobbyState::listbox_friendsMouseDown(int row)
{
    const QByteArray entry = m_friends.entryAt(row);
    // "0bob" gives pressed friend "bob" and target "bob". "1bob" leaves the target empty, so
    // player actions do nothing for offline friends.
    m_pressedFriend = entry.mid(1);
    m_target = entry.startsWith(FriendsListModel::Online) ? m_pressedFriend : QByteArray();
}

FriendsMenuState LobbyState::listbox_friendsContextPopup() const
{
    const char mark = m_friends.mark(m_pressedFriend);
    // A friend removed since the press gets the default menu.
    if (mark == 0)
        return {};
    return {true, mark == FriendsListModel::Online, m_ports.hostingGame()};
}

void LobbyState::JoinSameGameLobby1Click()
{
    if (m_target.isEmpty() || m_target == ownName())
        return;
    const QByteArray room = findlbnamegame(m_target);
    // A friend who is in no room has nowhere to follow; an empty join would reach the server.
    if (room.isEmpty())
        return;
    // The room picture is set to -1, since no rooms-tree node is looked up for a followed friend's
    // room.
    m_view.roomImage = -1;
    emit roomViewChanged();
    m_roomTarget = room;
    m_ports.joinSubject(room);
}

void LobbyState::moveToTop(QByteArrayView name)
{
    // The name is pinned in both player lists.
    m_lbnames.pinToTop(name);
    m_gameroom.pinToTop(name);
}

void LobbyState::refreshPlayer(QByteArrayView name)
{
    m_lbnames.touch(name);
    m_gameroom.touch(name);
    m_friends.touch(name);
}

void LobbyState::Label6Click(bool checked)
{
    m_alerts.Label6Click(m_currentRoom, checked);
    // The alerts' changed signal has already compared the box with the watch state; the stored
    // value is set to the box afterwards.
    m_view.alertChecked = checked;
}

} // namespace marlix
