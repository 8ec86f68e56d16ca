#include "RowLooks.h"

#include <QStringList>

#include "art/GameImages.h"
#include "lobby/LobbyState.h"
#include "platform/Cp1252.h"

namespace marlix {

namespace {

constexpr const char* kMessageWaiting = "message waiting";

// A room with no name has no words.
void sayRoom(QStringList& words, QByteArrayView room)
{
    if (!room.isEmpty())
        words.append(QStringLiteral("in ") + fromCp1252(room));
}

} // namespace

int levelIconOf(QByteArrayView level)
{
    bool ok = false;
    const int value = level.toByteArray().toInt(&ok);
    if (!ok || value < 0)
        return 1;
    return qMin(value, kLastLevelIcon);
}

RoomIcon roomIconOf(QByteArrayView room)
{
    if (room == kMainLobbyRoom)
        return {true, -1};
    return {false, getgameimage(lowerCp1252(room))};
}

PlayerRowLook playerRowLook(const PlayerRow& row, const LobbyState& state)
{
    PlayerRowLook look;
    look.unread = state.hasUnreadFrom(row.name);
    look.levelIcon = levelIconOf(row.level);
    look.room = roomIconOf(row.room);
    if (state.friendMark(row.name) == FriendsListModel::Online) {
        look.colour = kBlue;
        look.bold = true;
    } else if (row.room == QByteArrayView(state.currentRoom())) {
        look.colour = kGreen;
    } else if (row.room == kMainLobbyRoom) {
        look.colour = kNavy;
    }
    look.text = fromCp1252(row.name);
    if (!row.game.isEmpty() && row.game != "[]")
        look.text += QLatin1Char(' ') + fromCp1252(row.game);
    return look;
}

FriendRowLook friendRowLook(QByteArrayView entry, const LobbyState& state)
{
    FriendRowLook look;
    if (entry.isEmpty())
        return look;
    const QByteArrayView name = entry.sliced(1);
    look.unread = state.hasUnreadFrom(name);
    look.statusIcon = entry.front() == FriendsListModel::Online ? 0 : 1;
    if (look.statusIcon == 0) {
        const QByteArray room = state.findlbnamegame(name);
        look.hasRoom = !room.isEmpty();
        if (look.hasRoom)
            look.room = roomIconOf(room);
    }
    look.text = fromCp1252(name);
    return look;
}

QString playerRowReading(const PlayerRow& row, const LobbyState& state)
{
    const PlayerRowLook look = playerRowLook(row, state);
    QStringList words{look.text};
    if (look.bold)
        words.append(QStringLiteral("friend"));
    if (look.unread)
        words.append(QLatin1String(kMessageWaiting));
    words.append(QStringLiteral("level %1").arg(look.levelIcon));
    sayRoom(words, row.room);
    return words.join(QStringLiteral(", "));
}

QString friendRowReading(QByteArrayView entry, const LobbyState& state)
{
    const FriendRowLook look = friendRowLook(entry, state);
    QStringList words{look.text, look.statusIcon == 0 ? QStringLiteral("online") : QStringLiteral("offline")};
    if (look.unread)
        words.append(QLatin1String(kMessageWaiting));
    if (look.hasRoom)
        sayRoom(words, state.findlbnamegame(entry.sliced(1)));
    return words.join(QStringLiteral(", "));
}

} // namespace marlix
