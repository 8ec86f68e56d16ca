#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>

#include "lobby/EntryAlerts.h"
#include "lobby/FriendsListModel.h"
#include "lobby/GamesTreeModel.h"
#include "lobby/IgnoreListModel.h"
#include "lobby/LobbyColours.h"
#include "lobby/LobbyPorts.h"
#include "lobby/PlayerListModel.h"
#include "lobby/RoomsTreeModel.h"
#include "settings/OptionsState.h"
#include "wire/VexaCommands.h"

namespace marlix {

// The colour of an arrival or departure notice for a player with the given friends-list mark (0
// for no friend), or nothing when the choice hides it. A friend still marked offline is announced
// under every choice: arrivals are announced before the mark turns online.
std::optional<QColor> noticeColour(NoticesChoice choice, char friendMark);

// The room views as they follow the room the client is in; the window binds its controls to it.
struct RoomView
{
    QString status;             // label_status
    QString gameName;           // label_gamename
    QString games;              // label_games
    bool ladderVisible = false; // button_ladder
    bool alertChecked = false;  // checkbox_alert
    bool panelVisible = false;  // panel_gameroom (brought to the front when shown)
    int roomImage = -1;         // image_roomimage: a game icon number, -1 when cleared
};

// How the player menu `popup_player` opens.
struct PlayerMenuState
{
    bool open = false;
    bool targetIsSelf = false;          // greys out "Send Private Message", "Add Friend", "Ignore"
    bool moderatorItemsVisible = false; // "Silence", "Remove Silence", "Kick"
    bool inviteVisible = false;         // "Invite To Join"
};

// How the friends menu `popup_friends` opens.
struct FriendsMenuState
{
    bool open = false;
    bool friendOnline = false; // enables the message, profile, join and invite items
    bool inviteVisible = false;
};

// How the room menu `popup_rooms` opens; the favourites caption is set even when it stays shut.
struct RoomMenuState
{
    bool open = false;
    QString favsCaption;
};

enum class DoubleClickAction
{
    None,
    ShowWaitingMessage, // a message from the target waits: show it
    NewPrivateMessage,  // open a new message to the target
};

// What the client knows of the lobby: the player lists, the rooms and games trees, the friends and
// ignore lists and the entry alerts, with the connection's handlers that keep them and the room
// switch the window follows.
class LobbyState : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* Greetings[] = {"Greetings!", "Enjoy the Games!", "Welcome.", "Connected.",
                                                "Have a Great Day!"};

    explicit LobbyState(LobbyPorts ports, QObject* parent = nullptr);

    PlayerListModel& lbnames() { return m_lbnames; }
    PlayerListModel& listbox_gameroom() { return m_gameroom; }
    RoomsTreeModel& lbsubjects() { return m_subjects; }
    GamesTreeModel& TreeView_gamelist() { return m_gamelist; }
    FriendsListModel& listbox_friends() { return m_friends; }
    IgnoreListModel& listbox_ignored() { return m_ignored; }
    EntryAlerts& entryAlerts() { return m_alerts; }

    // The connection's events.
    void vexaAddUser(QByteArrayView entry);
    void vexaRemoveUser(QByteArrayView name);
    void vexaGRemoveUser(QByteArrayView name);
    void vexaJoinSubject(QByteArrayView room);
    void vexaIGNOReceived(QByteArrayView text, QByteArrayView id);
    // A game was withdrawn: its entry goes from the games tree with its players.
    void vexaDeletegame(QByteArrayView text);
    // The connection ended: every lobby view empties; friends keep their marks.
    void connectionClosed();

    void updatethelist(const PlayerRow& row);
    void updatethegamesplayerslist(const PlayerRow& row);
    void updatethegameslist(const QByteArray& name, QByteArrayView room);
    void updatethegamestreeview(const QByteArray& name, QByteArrayView level, QByteArrayView remainder);
    void removeuser(QByteArrayView name);
    int findlbname(QByteArrayView name) { return m_lbnames.row(name); }
    QByteArray findlbnamegame(QByteArrayView name) const { return m_lbnames.room(name); }
    QByteArray findplayergame(QByteArrayView name) const { return m_lbnames.room(name); }

    // The room of the last "JOINSUBJECT", whole (`label_gamename` shows it).
    const QByteArray& currentRoom() const { return m_currentRoom; }
    bool joining() const { return m_joining; }
    // The housekeeping timer's tick ends the quiet period after entering a room.
    void joiningTimerTick() { m_joining = false; }

    const RoomView& roomView() const { return m_view; }
    QString playersOnlineText() const;                                    // label_playerslist
    QString gameListText() const;                                         // label_gamelist
    QString friendsListText() const;                                      // label_friendslist
    QString ignoredListText() const;                                      // label_ignorelist
    bool gamesPlaceholderVisible() const { return m_gamelist.isEmpty(); } // memo_empty

    // The rooms tree.
    const QByteArray& roomTarget() const { return m_roomTarget; }
    void lbsubjectsDblClick(const QModelIndex& selected);
    RoomMenuState lbsubjectsContextPopup(const QModelIndex& selected);
    void JoinGameRoom1Click();
    void lbsubjectsExpanded(const QModelIndex& node) { m_subjects.nodeExpanded(node, true); }
    void lbsubjectsCollapsed(const QModelIndex& node) { m_subjects.nodeExpanded(node, false); }
    void button_leavegameroomClick() { m_ports.joinSubject(kMainLobbyRoom); }

    // The player lists and the target player they share with the friends list.
    const QByteArray& targetPlayer() const { return m_target; }
    // A press in lbnames or listbox_gameroom; row -1 when it hit no entry.
    void lbnamesMouseDown(const PlayerListModel& list, int row);
    DoubleClickAction lbnamesDblClick() const;
    PlayerMenuState lbnamesContextPopup() const;
    bool isModerator() const;
    QByteArray ownName() const;
    bool hasUnreadFrom(QByteArrayView name) const { return m_ports.hasUnreadFrom(name); }
    char friendMark(QByteArrayView name) const { return m_friends.mark(name); }

    // Friends and ignore.
    void AddFriend1Click();
    void Ignore1Click();
    void RemoveFriend1Click();
    void DeleteFromIgnoreList1Click();
    void listbox_friendsMouseDown(int row);
    FriendsMenuState listbox_friendsContextPopup() const;
    void JoinSameGameLobby1Click();
    void listbox_ignoredMouseDown(int row) { m_ignoreRow = row; }
    void markasonline(QByteArrayView name) { m_friends.markOnline(name); }
    void markasoffline(QByteArrayView name) { m_friends.markOffline(name); }

    // A private message came from the player: both player lists show the player first.
    void moveToTop(QByteArrayView name);
    // What the player's rows show changed (a message waits or was opened): the player lists and the
    // friends list draw them again.
    void refreshPlayer(QByteArrayView name);

    // The game room's alert check box (`Label6Click`).
    void Label6Click(bool checked);

signals:
    void roomViewChanged();
    // The counters or the games placeholder changed; told once per turn of the event loop.
    void labelsChanged();
    // The room just entered: its node should open to show its players.
    void expandRoomNode(const QModelIndex& node);
    // The client is back in the main lobby (the assisted-hosting item follows it).
    void mainLobbyEntered();
    // A player left the server (assisted hosting releases the player's relay slots).
    void playerLeftServer(const QByteArray& name);
    // The current room was added to or taken off the alert list elsewhere than by its box.
    void alertCheckedChanged(bool checked);
    // A friend came online (not among the players listed when the client entered a room).
    void friendArrived(const QByteArray& name);
    void entryAlertQueued(const QByteArray& room, const QByteArray& name);

private:
    void notice(const QString& line, QByteArrayView name, bool roomChat);
    void friendSound(QByteArrayView name);
    void touchLabels();
    // The text of the game a player hosts in the current room, name " - " room, built in a buffer
    // that is reused so that every arriving player does not allocate one.
    const QByteArray& ownGameOf(QByteArrayView name);

    LobbyPorts m_ports;
    PlayerListModel m_lbnames;
    PlayerListModel m_gameroom;
    RoomsTreeModel m_subjects;
    GamesTreeModel m_gamelist;
    FriendsListModel m_friends;
    IgnoreListModel m_ignored;
    EntryAlerts m_alerts;

    QByteArray m_currentRoom;
    bool m_joining = false;
    RoomView m_view;
    // "Players in " room until the first change of the room list after entering.
    bool m_gameListCounts = true;
    QTimer m_labelsTimer;
    QByteArray m_ownGame;

    QByteArray m_roomTarget;
    QByteArray m_target;
    // The friend pressed last in the friends list, not its row: friends move up and down as they
    // come and go, also while the friends menu is open.
    QByteArray m_pressedFriend;
    // The ignore list starts at its first row, so its menu acts on the first entry before any press.
    int m_ignoreRow = 0;
    QString m_favsCaption;
};

} // namespace marlix
