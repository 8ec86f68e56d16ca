#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>

#include "accounts/AccountService.h"
#include "core/LoginBudget.h"
#include "core/ServedData.h"

namespace marlix::server {

class Bus;
class Peer;

using ClientId = std::uint64_t;

struct BytesHash
{
    std::size_t operator()(const QByteArray& bytes) const noexcept { return qHash(bytes); }
};
template <typename T> using BytesMap = std::unordered_map<QByteArray, T, BytesHash>;

// A budget of a player's commands: so many at once, then so many a second.
struct CommandRate
{
    int burst = 0;
    int perSecond = 0;
};

// Numbers an operator may want to change; the defaults suit a public server.
struct CoreLimits : LoginLimits
{
    int connectionsPerAddress = 16;
    // Logins waiting for the account service; more are refused as "busy" instead of queuing memory.
    int pendingAccountJobs = 4096;
    // A connection that has not logged in after this long is closed.
    qint64 loginGraceMs = 60'000;
    // Every logged-in player gets a PING this often; one not heard from for three rounds is dead.
    qint64 pingIntervalMs = 30'000;
    // The client's own flood counter: one per message, ten off every 10.5 s, silent from 11. The
    // server allows two more, since its decay runs out of step with the client's.
    int floodLimit = 13;
    qint64 floodDecayMs = 10'500;
    int floodDecayStep = 10;
    // Every command a client sends spends one of its budgets. A line of any kind: far above what a
    // client sends by itself (a ping, a chat line, a look at a profile now and then).
    CommandRate lines{60, 20};
    // Moves between rooms and games hosted or ended, which everyone online hears of: as fast as a
    // person clicks, never more.
    CommandRate moves{10, 2};
    // Game data between the players of one game, which nobody else hears of.
    CommandRate gameData{2000, 1000};
    // The longest relayed text (a chat line is at most 400 characters and a colour in the client).
    qsizetype longestText = 2048;
    // The longest private message, counted from its recipient on: a letter, not a chat line. The
    // client counts the same bytes before it sends.
    qsizetype longestPrivateMessage = 8 * 1024;
    // With a bus: a process that has published nothing for this long is gone, and so are its
    // players. Each process publishes at least a heartbeat on every tick.
    qint64 silentProcessMs = 5'000;
    // Players of the other processes this one keeps; past it, arrivals from the bus are not listed.
    std::size_t remotePlayers = 1'000'000;
    // The longest game data that crosses to another process (a client's whole line is no longer).
    qsizetype longestGameData = 64 * 1024;
};

// What the lobby needs from around it: the clock, timers, the log, the accounts and the other
// processes of the lobby.
struct CorePorts
{
    AccountService& accounts;
    // A monotonic clock in milliseconds.
    std::function<qint64()> nowMs;
    // Wall-clock seconds since the epoch (silences, the day numbers of records).
    std::function<qint64()> epochSeconds;
    // Runs the function once after the delay, on the routing thread.
    std::function<void(qint64 delayMs, std::function<void()>)> after;
    // One line per event; never a password.
    std::function<void(const QByteArray&)> log;
    // Null when this process is the whole lobby.
    Bus* bus = nullptr;
    // Keeps news that came from another process, so this one shows it after a restart too.
    std::function<void(const News&)> keepNews = {};
};

// Figures for the operator and the load tool.
struct CoreStats
{
    std::size_t connections = 0;
    std::size_t online = 0;
    std::uint64_t linesIn = 0;
    std::uint64_t linesDelivered = 0;
    std::uint64_t logins = 0;
};

struct OnlinePlayer
{
    QByteArray name;
    QByteArray room;
    // The game as the player's entry shows it, on whichever process it is hosted.
    QByteArray game;
    QByteArray address;
};

// The lobby: who is online, in which room, in which game, and where each line a client sends goes.
// It runs on one thread and holds no locks; sockets, storage and hashing are behind its ports. What
// it sends for each line, and to whom, is written down in docs/protocol.md.
class LobbyCore
{
public:
    // The reasons a player is removed for: a process of the bus may ask for these alone.
    static constexpr char RemovedByModerator[] = "You have been removed from the server by a moderator.";
    static constexpr char RemovedByOperator[] = "You have been removed from the server by its operator.";

    LobbyCore(ServedData data, CoreLimits limits, CorePorts ports);
    ~LobbyCore();
    LobbyCore(const LobbyCore&) = delete;
    LobbyCore& operator=(const LobbyCore&) = delete;

    // A new connection from the address. One over the address's share is told so and closed at
    // once; it still ends with disconnected().
    ClientId connected(Peer& peer, const QByteArray& address);
    // One line from the client, unscrambled, without its LF. Gives how long the client's next line
    // must wait, in milliseconds, for the client to be within its budgets again (0: none).
    qint64 received(ClientId client, QByteArray line);
    // The client kept sending while it had to wait: it is told so and closed.
    void sentTooFast(ClientId client);
    // The connection is gone; the peer is not used again.
    void disconnected(ClientId client);
    // The housekeeping beat (about once a second): pings, dead and idle connections.
    void tick();

    // Players the server itself plays (demo mode): online like anyone else, without a connection or
    // an account. Lines from them go through received().
    ClientId addHousePlayer(const QByteArray& name, const QByteArray& hat);

    // Operator commands. Shouts and news reach the players of every process; keeping the operator's
    // own news is the caller's.
    void shout(QByteArrayView text);
    void setNews(News news);
    // Ends the player's connection, on whichever process holds it, with the text as its reason;
    // false when nobody has that name.
    bool remove(const QByteArray& name, QByteArrayView reason);

    // One message from the bus, on the routing thread.
    void busMessage(QByteArrayView channel, QByteArrayView message);
    // The bus link is up (subscriptions in place) or lost. Without it the process takes no logins
    // and lists nobody of the other processes, since it can no longer keep them current.
    void busChanged(bool up);
    std::vector<OnlinePlayer> who() const;
    CoreStats stats() const;
    const ServedData& served() const { return m_data; }

private:
    struct Player;
    struct Connection;
    struct Client;
    struct Room;
    struct Game;
    struct Allowance;
    enum class Budget
    {
        Lines,
        Moves,
        GameData,
    };
    // One kind of line a client may send: its keyword (and for SEND, its kind), whether it needs a
    // login, which budget it spends and how much, and what handles it.
    struct CommandRow
    {
        const char* keyword;
        const char* kind;
        bool needsLogin;
        Budget budget;
        int cost;
        void (LobbyCore::*handler)(Client& client, QByteArrayView rest);
    };
    static const CommandRow s_commands[];
    const CommandRate& rateOf(Budget budget) const;
    // Spends the cost from the client's budget; the wait until it is in credit again.
    qint64 spend(Client& client, Budget budget, int cost);

    Client* find(ClientId id) const;
    Client* findOnline(QByteArrayView name) const;
    // A player of this process or of another one.
    Client* findAnywhere(QByteArrayView name) const;
    Room* findRoom(QByteArrayView name) const;

    void send(Client& to, const QByteArray& wireLine);
    void sendToAll(const QByteArray& wireLine, const Client* except = nullptr);
    void sendToRoom(const Room& room, const QByteArray& wireLine, const Client* except = nullptr);
    void finish(Client& client, QByteArrayView reason);
    // The player or connection as the log names it: with its address, or the process that holds it.
    QByteArray describe(const Client& client) const;

    // The login road.
    void login(Client& client, QByteArrayView rest);
    void loginNew(Client& client, QByteArrayView rest);
    bool loginAllowed(Client& client, const QByteArray& name);
    // Checks the waiting login's password when its guess may be checked now.
    void takeTurn(Client& client);
    void guessAnswered(ClientId id, const QByteArray& name, const QByteArray& block, const AccountAnswer& answer);
    void newAccountAnswered(ClientId id, const QByteArray& block, const AccountAnswer& answer);
    void loginAnswered(ClientId id, const AccountAnswer& answer, bool created);
    void enterLobby(Client& client, const AccountAnswer& answer);
    void leaveLobby(Client& client);
    // A record as it goes out: no password, the silence as minutes left, the server's date.
    QByteArray recordText(TVexaUser user, qint64 silencedUntil) const;

    // Presence.
    void refreshEntry(Client& client);
    void enterRoom(Client& client, Room& room);

    // The other processes.
    // To every process, or to the ones listening to the channel.
    void publish(std::initializer_list<QByteArrayView> fields);
    void publishTo(const QByteArray& channel, std::initializer_list<QByteArrayView> fields);
    void publishEntry(const Client& client);
    void publishState();
    void remoteEntry(const QByteArray& node, QByteArrayView rest);
    void remoteLeft(const QByteArray& node, QByteArrayView name);
    void remoteGameOver(const QByteArray& node, QByteArrayView rest);
    void remoteFinish(QByteArrayView rest);
    void remoteSilence(QByteArrayView rest);
    void remoteNews(QByteArrayView rest);
    void remoteChat(QByteArrayView node, const Room* room, QByteArrayView kind, QByteArrayView rest);
    void remoteRelay(const QByteArray& node, QByteArrayView rest);
    void remoteUndelivered(QByteArrayView rest);
    bool isGameEntry(QByteArrayView entry) const;
    void dropProcess(const QByteArray& node);
    // A game of another process is over: its room's trees lose it and its players here leave it.
    void gameGone(QByteArrayView shownEntry);
    // The host of another process made its game private: its players here show the mark too.
    void gameHidden(QByteArrayView shownEntry);
    void announce(Client& client, const Client* except = nullptr);
    void leaveRoom(Client& client);
    void moveTo(Client& client, Room& room);
    void joinSubject(Client& client, QByteArrayView room);

    // Games.
    void addGame(Client& host, QByteArrayView entry) { hostGame(host, entry, false); }
    void addAssisted(Client& host, QByteArrayView entry) { hostGame(host, entry, true); }
    void hostGame(Client& host, QByteArrayView entry, bool assisted);
    void deleteGame(Client& host, QByteArrayView name);
    void makePrivate(Client& host, QByteArrayView name);
    void leaveGame(Client& client);
    void endGame(Game& game);
    void sitIn(Client& player, Game* game);
    // Seats a player of this process in a game hosted on another, or out of it with an empty entry.
    void sitElsewhere(Client& player, const QByteArray& shownEntry);
    void countMinutesPlayed(Client& player);

    // Messages.
    void relay(Client& from, QByteArrayView rest);
    // Whether a line of the kind may go from one player to another: the one rule for lines from a
    // connection here and from the bus, checked by the receiver's process against what it knows.
    bool mayPass(const Client& from, const Client& to, QByteArrayView kind, QByteArrayView text) const;
    // A line of the kind to one player, if it may pass; true when it went.
    bool relayTo(Client& from, Client& to, QByteArrayView kind, QByteArrayView text);
    // One relayed line to one player: to its connection here, or through the process holding it.
    void pass(const Client& from, Client& to, QByteArrayView kind, QByteArrayView text);
    bool mayTalk(Client& from);
    bool withinFloodLimit(Client& from);
    void invite(Client& from, QByteArrayView rest);
    void userInfo(Client& client, QByteArrayView rest);
    void userUpdate(Client& client, QByteArrayView rest);
    void admin(Client& moderator, QByteArrayView rest);
    void silence(Client& player, qint64 until, qint64 minutes);
    void showNews(News news);
    void ping(Client& client, QByteArrayView rest);
    void error(Client& to, QByteArrayView text);

    ServedData m_data;
    CoreLimits m_limits;
    CorePorts m_ports;
    QByteArray m_gamesLine;
    QByteArray m_newsLine;
    QByteArray m_pingLine;

    ClientId m_nextId = 1;
    std::unordered_map<ClientId, std::unique_ptr<Client>> m_clients;
    BytesMap<Client*> m_online;
    // Logged-in players in one array, for broadcasts; each knows its slot.
    std::vector<Client*> m_everyone;
    BytesMap<std::unique_ptr<Room>> m_rooms;
    BytesMap<Room*> m_roomsByChannel;
    Room* m_mainRoom = nullptr;
    BytesMap<int> m_connectionsPerAddress;

    // This process's name on the bus: random, so a restarted process is a new one.
    QByteArray m_node;
    bool m_busUp = false;
    // Logins are numbered across processes: each takes a number above every one it has seen, so of
    // two logins of one name the later one, with the process name to settle a tie, is the one to stay.
    quint64 m_lastSession = 0;
    // Players of the other processes by name, and when each process was last heard from.
    BytesMap<std::unique_ptr<Client>> m_remote;
    BytesMap<qint64> m_nodeHeardMs;

    LoginBudget m_loginBudget;
    qint64 m_lastPingMs = 0;
    CoreStats m_counts;
};

} // namespace marlix::server
