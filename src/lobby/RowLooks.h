#pragma once

#include <QByteArrayView>
#include <QColor>
#include <QString>

#include "lobby/LobbyColours.h"
#include "lobby/PlayerEntry.h"

namespace marlix {

class LobbyState;

inline constexpr int kLastLevelIcon = 210;

// The picture beside a player's room: the lobby picture for the main lobby, else a game icon.
struct RoomIcon
{
    bool lobbyPicture = false;
    int gameIcon = -1;
};

// What a row of a player list shows, decided apart from the painting.
struct PlayerRowLook
{
    bool unread = false; // the unread-message mark comes first
    int levelIcon = 1;
    RoomIcon room;
    QColor colour = Qt::black;
    bool bold = false;
    QString text;
};

// What a row of the friends list shows.
struct FriendRowLook
{
    bool unread = false;
    int statusIcon = 1; // the mark digit: 0 online, 1 offline
    bool hasRoom = false;
    RoomIcon room;
    QString text;
};

// The level icon of a level field: empty (or not a number) counts as 1, above the last icon the last.
int levelIconOf(QByteArrayView level);
RoomIcon roomIconOf(QByteArrayView room);
// A row of lbnames or listbox_gameroom (`listbox_gameroomDrawItem`).
PlayerRowLook playerRowLook(const PlayerRow& row, const LobbyState& state);
// A row of listbox_friends (`listbox_friendsDrawItem`).
FriendRowLook friendRowLook(QByteArrayView entry, const LobbyState& state);

// What a screen reader says for a row of lbnames or listbox_gameroom: the text the row shows, then
// in words what its marks tell a sighted player (an online friend, a waiting message, the level,
// the room), as in "amy [amy - Plonk], friend, level 12, in Plonk".
QString playerRowReading(const PlayerRow& row, const LobbyState& state);
// A row of listbox_friends: the name, online or offline, a waiting message and the room.
QString friendRowReading(QByteArrayView entry, const LobbyState& state);

} // namespace marlix
