#pragma once

// What the files of the lobby's core share: the players, rooms and games it keeps, the bus's
// vocabulary and the helpers for lines and entries. Not for use outside the core.

#include <algorithm>
#include <initializer_list>

#include "core/LobbyCore.h"
#include "wire/EncryptIt.h"
#include "wire/VexaCommands.h"
#include "wire/VexaUtils.h"

namespace marlix::server::lobby {

constexpr QByteArrayView kGameSeparator = " - ";
constexpr char kPrivateMark[] = "P*";
constexpr qint64 kLongestSilenceMinutes = 7 * 24 * 60;
constexpr char kLoggedInElsewhere[] = "You have logged in from another place.";

// Bus messages are "KIND|NODE|..." with the publishing process's name second. Presence and lobby
// chat go to every process: "entry|NODE|NAME|HAT|SESSION|ROOM|GAME" when a player arrives or its
// entry changes, "left|NODE|NAME", "gameover|NODE|ROOM|ENTRY", "hello|NODE" from a process that wants
// every entry again, "beat|NODE", "ghat|NODE|NAME|TEXT", and the operator's "shout|NODE|TEXT" and
// "news|NODE|ID|BODY". Room chat, "chat|NODE|NAME|TEXT", goes to the
// room's channel, which the processes with a player in the room listen to; rooms are numbered in the
// catalogue's order, which every process shares. A line for one player (a private line, a join
// request and its answers, an invitation, game data), "relay|NODE|KIND|FROM|TO|TEXT", the end of a
// player's session, "finish|NODE|NAME|REASON", and a silence, "silence|NODE|NAME|UNTIL|MINUTES", go to
// the channel of the process that holds the player; a private line that finds nobody there comes
// back as "undelivered|NODE|FROM|TO".
inline const QByteArray kAllChannel = QByteArrayLiteral("lobby.all");
inline const QByteArray kRoomChannelPrefix = QByteArrayLiteral("lobby.room.");
inline const QByteArray kNodeChannelPrefix = QByteArrayLiteral("lobby.node.");
constexpr QByteArrayView kRelayEvent = "relay";
constexpr QByteArrayView kUndeliveredEvent = "undelivered";
constexpr QByteArrayView kFinishEvent = "finish";
constexpr QByteArrayView kSilenceEvent = "silence";
constexpr QByteArrayView kShoutEvent = "shout";
constexpr QByteArrayView kNewsEvent = "news";
constexpr QByteArrayView kEntryEvent = "entry";
constexpr QByteArrayView kChatEvent = "chat";
constexpr QByteArrayView kGhatEvent = "ghat";
constexpr QByteArrayView kLeftEvent = "left";
constexpr QByteArrayView kGameOverEvent = "gameover";
constexpr QByteArrayView kHelloEvent = "hello";
constexpr QByteArrayView kBeatEvent = "beat";

// A key for a hash lookup that borrows the bytes instead of copying them.
inline QByteArray borrowed(QByteArrayView bytes)
{
    return QByteArray::fromRawData(bytes.data(), bytes.size());
}

// A whole wire line from its fields: scrambled, with its LF.
inline QByteArray wireLine(std::initializer_list<QByteArrayView> fields)
{
    qsizetype size = 0;
    for (const QByteArrayView field : fields)
        size += field.size() + 1;
    QByteArray line;
    line.reserve(size);
    for (const QByteArrayView field : fields) {
        if (!line.isEmpty())
            line += '|';
        line += field;
    }
    EncryptIt(line);
    line += '\n';
    return line;
}

// Scrambling works byte by byte, so scrambled pieces can be joined into a scrambled line.
inline const char kScrambledSeparator = Encrypt("|").at(0);

// A relayed text must not start a new line on the receiver's screen nor steer its terminal or its
// text view: every control byte becomes a blank, as in shouts and news.
inline QByteArray oneLine(QByteArrayView text)
{
    QByteArray safe = text.toByteArray();
    for (char& c : safe) {
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    }
    return safe;
}

inline bool hasControlBytes(QByteArrayView text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// User names keep to the rules of account creation, so they never hold a separator of a line, a
// record or a player entry.
inline bool isUserName(QByteArrayView name)
{
    if (name.size() < 3 || name.size() > 15)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '~';
    });
}

inline bool isNumber(QByteArrayView text)
{
    bool ok = false;
    static_cast<void>(text.toInt(&ok));
    return ok;
}

// A game entry as a player's entry shows it, without the mark of a private game.
inline QByteArrayView withoutPrivateMark(QByteArrayView shownEntry)
{
    return shownEntry.startsWith(kPrivateMark) ? shownEntry.sliced(QByteArrayView(kPrivateMark).size()) : shownEntry;
}

// The host's name in a game entry; empty when the entry is no game.
inline QByteArrayView gameHostOf(QByteArrayView shownEntry)
{
    const QByteArrayView entry = withoutPrivateMark(shownEntry);
    const qsizetype separator = entry.indexOf(kGameSeparator);
    return separator < 0 ? QByteArrayView() : entry.first(separator);
}

inline bool sameGame(QByteArrayView shownEntry, QByteArrayView otherShownEntry)
{
    return !shownEntry.isEmpty() && withoutPrivateMark(shownEntry) == withoutPrivateMark(otherShownEntry);
}

inline QByteArray minutesText(qint64 minutes)
{
    return QByteArray::number(minutes) + (minutes == 1 ? " minute" : " minutes");
}

} // namespace marlix::server::lobby

namespace marlix::server {

struct LobbyCore::Game
{
    // The game entry text: host, " - ", room.
    QByteArray entry;
    Client* host = nullptr;
    Room* room = nullptr;
    bool assisted = false;
    bool hidden = false;
    std::vector<Client*> players;
};

struct LobbyCore::Room
{
    QByteArray name;
    QByteArray channel;
    std::vector<Client*> members;
    // Members on this process: while there are any, it listens to the room's channel.
    int localMembers = 0;
    BytesMap<std::unique_ptr<Game>> games;
};

struct LobbyCore::Allowance
{
    // In thousandths of a command's unit, so a refill of a few a second counts every millisecond.
    qint64 milliUnits = 0;
    qint64 refilledMs = 0;
};

// A player as the whole lobby knows it, on this process or another: its entry, its room and game.
struct LobbyCore::Player
{
    QByteArray name;
    QByteArray hat;
    QByteArray accountClass;
    qint64 silencedUntil = 0;
    Room* room = nullptr;
    std::size_t roomSlot = 0;
    std::size_t everyoneSlot = 0;
    Game* game = nullptr;
    qint64 gameSinceMs = 0;
    // The game of another process's host that this player of ours sits in, as entries show it.
    QByteArray gameElsewhere;
    // The host whose game this player asked to join and who has not answered yet.
    QByteArray askedToJoin;
    // The player's entry, scrambled: the pieces of every line that describes the player.
    QByteArray scrambledEntry;
    QByteArray addGuestLine;
    // The game part of the entry.
    QByteArray shownGame;
    bool hostsShownGame() const { return lobby::gameHostOf(shownGame) == name; }
    // One hosts the game the other sits in.
    bool sharesGameWith(const Player& other) const
    {
        return lobby::sameGame(shownGame, other.shownGame) && (hostsShownGame() || other.hostsShownGame());
    }
    // The process that holds the player; empty for this one.
    QByteArray node;
    // The login's number across processes.
    quint64 session = 0;
};

// What only the process that serves a player keeps: its socket, the login on its way, its budgets and
// flood count. A house player has it without a socket; for a player of another process it is unused.
struct LobbyCore::Connection
{
    ClientId id = 0;
    // Null for a player of the server's own or of another process.
    Peer* peer = nullptr;
    QByteArray address;
    qint64 connectedMs = 0;
    qint64 heardMs = 0;

    // Where guesses and new accounts are counted: the address, or its IPv6 /64.
    QByteArray block;
    // A login whose password waits for its turn to be checked.
    QByteArray loginName;
    QByteArray loginPassword;
    bool waitingTurn = false;

    int flood = 0;
    qint64 floodDecayedMs = 0;
    bool floodWarned = false;
    // By Budget.
    Allowance allowances[3];
};

// A connection on its way through login and out, and the player it becomes: one of this process
// (of the server's own when it has no peer), or one of another process, which has a node and no peer.
struct LobbyCore::Client : Player, Connection
{
    enum class State
    {
        Connected,
        LoggingIn,
        LoggedIn,
        Leaving,
        Closing,
    };

    State state = State::Connected;
};

} // namespace marlix::server
