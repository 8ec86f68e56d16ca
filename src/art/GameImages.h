#pragma once

#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace marlix {

// The catalogue categories the lobby serves. The server names them in its catalogue ("Dice", ...);
// the line-up below uses the same names so that the reference server can send it.
enum class GameCategory
{
    Word,
    Dice,
    Card,
    Misc,
    Board,
    Domino,
    Puzzle,
    Other
};

QByteArray categoryName(GameCategory category);

// Which rooms a game has besides its plain one. Each room has its own row in the icon table.
enum GameRoomFlag : unsigned
{
    PlainRoomOnly = 0,
    ZuvizidoRoom = 1,  // name + "ZUVIZIDO", the first ladder league
    ZedLadderRoom = 2, // name + "ZEDLADDER", the second ladder league
    AdultTwinRoom = 4, // "ADULT" + name
};

struct GameInfo
{
    const char* name; // catalogue name, an identifier; its lower case keys the icon table
    GameCategory category;
    const char* title;    // what players read: menus, help, the welcome page
    unsigned rooms;       // GameRoomFlag bits
    const char* featured; // one sentence for the welcome page, or nullptr when never featured
};

// Every game the lobby serves, in line-up order: the order fixes the icon numbers.
const std::vector<GameInfo>& gameLineUp();

enum class RoomKind
{
    Lobby,
    Plain,
    Zuvizido,
    ZedLadder,
    AdultTwin
};

struct GameImageRow
{
    QByteArray key; // lower-case room name ("Lobby Chat" for the lobby row)
    int image = 0;  // index into the 16 by 16 game icon list
    RoomKind kind = RoomKind::Plain;
    const GameInfo* game = nullptr; // null for the lobby row
};

inline constexpr int kCategoryImage = 0;
inline constexpr int kPlayerImage = 1;
inline constexpr int kLobbyImage = 2;
inline constexpr int kUnknownGameImage = 181;
inline constexpr int kGameImageCount = 203;
inline constexpr int kGameImageRows = 200;
inline constexpr int kFeaturedCount = 56;

// The fixed icon table, one row per key, in icon-number order.
const std::vector<GameImageRow>& gameImageTable();

// Icon number of a lower-case room name; kUnknownGameImage for a key that has no row. The match is
// exact, except that the lobby's own row also answers to "lobby chat": callers lower-case every room
// name, and the lobby should not show up as an unknown game.
int getgameimage(QByteArrayView key);

// The game of featured entry index (0 .. kFeaturedCount - 1), counting the featured games in
// line-up order; null for an index out of range.
const GameInfo* featuredGame(int index);

// Title, " - ", sentence; empty for an index out of range.
QString getfeatureddescrip(int index);

// The name that keys a room's install record and download item: "ADULT" deleted wherever it
// occurs, then the tail cut from the first "ZEDLADDER", else "ZUVIZIDO", else "SLOW".
QByteArray basename(QByteArrayView roomName);

} // namespace marlix
