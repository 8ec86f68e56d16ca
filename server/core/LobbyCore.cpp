#include "LobbyCore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "core/Bus.h"
#include "core/Peer.h"
#include "wire/EncryptIt.h"
#include "wire/VexaCommands.h"
#include "wire/VexaUtils.h"

namespace marlix::server {

namespace {

constexpr char kAccessCode[] = "7QAR";
// The account service's words for a wrong name or password.
constexpr char kLoginRefused[] = "Invalid user name or password.";
constexpr QByteArrayView kGameSeparator = " - ";
constexpr char kPrivateMark[] = "P*";
constexpr char kAssistedAddress[] = "ASSISTED";
constexpr qint64 kSecondsPerDay = 86'400;
// Day number of 1 January 1970.
constexpr double kEpochDayNumber = 25'569;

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
const QByteArray kAllChannel = QByteArrayLiteral("lobby.all");
const QByteArray kRoomChannelPrefix = QByteArrayLiteral("lobby.room.");
const QByteArray kNodeChannelPrefix = QByteArrayLiteral("lobby.node.");
constexpr QByteArrayView kRelayEvent = "relay";
constexpr QByteArrayView kUndeliveredEvent = "undelivered";
constexpr QByteArrayView kFinishEvent = "finish";
constexpr QByteArrayView kSilenceEvent = "silence";
constexpr QByteArrayView kShoutEvent = "shout";
constexpr QByteArrayView kNewsEvent = "news";
constexpr qint64 kLongestSilenceMinutes = 7 * 24 * 60;
// How far the clocks of two machines of one lobby may differ, for the end of a silence one of them
// sets.
constexpr qint64 kClockSkewSeconds = 300;
constexpr char kLoggedInElsewhere[] = "You have logged in from another place.";
constexpr char kSentTooFast[] = "You sent commands faster than the server allows.";
constexpr QByteArrayView kEntryEvent = "entry";
constexpr QByteArrayView kChatEvent = "chat";
constexpr QByteArrayView kGhatEvent = "ghat";
constexpr QByteArrayView kLeftEvent = "left";
constexpr QByteArrayView kGameOverEvent = "gameover";
constexpr QByteArrayView kHelloEvent = "hello";
constexpr QByteArrayView kBeatEvent = "beat";
// What a bus message may hold beside a relayed text.
constexpr qsizetype kBusMessageFields = 256;

// A key for a hash lookup that borrows the bytes instead of copying them.
QByteArray borrowed(QByteArrayView bytes)
{
    return QByteArray::fromRawData(bytes.data(), bytes.size());
}

// A whole wire line from its fields: scrambled, with its LF.
QByteArray wireLine(std::initializer_list<QByteArrayView> fields)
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
const char kScrambledSeparator = Encrypt("|").at(0);
// The byte that scrambles to a line end. No client line holds it, since the network cuts the stream
// there, so nothing a process relays does either.
const char kBecomesLineEnd = Encrypt("\n").at(0);

// A relayed text must not start a new line on the receiver's screen nor steer its terminal or its
// text view: every control byte becomes a blank, as in shouts and news.
QByteArray oneLine(QByteArrayView text)
{
    QByteArray safe = text.toByteArray();
    for (char& c : safe) {
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    }
    return safe;
}

bool hasControlBytes(QByteArrayView text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// User names keep to the rules of account creation, so they never hold a separator of a line, a
// record or a player entry.
bool isUserName(QByteArrayView name)
{
    if (name.size() < 3 || name.size() > 15)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '~';
    });
}

bool isNumber(QByteArrayView text)
{
    bool ok = false;
    static_cast<void>(text.toInt(&ok));
    return ok;
}

QByteArray randomNodeName()
{
    std::random_device random;
    const auto high = static_cast<quint64>(random()) << 32;
    return QByteArray::number(high | random(), 16);
}

// A game entry as a player's entry shows it, without the mark of a private game.
QByteArrayView withoutPrivateMark(QByteArrayView shownEntry)
{
    return shownEntry.startsWith(kPrivateMark) ? shownEntry.sliced(QByteArrayView(kPrivateMark).size()) : shownEntry;
}

// The host's name in a game entry; empty when the entry is no game.
QByteArrayView gameHostOf(QByteArrayView shownEntry)
{
    const QByteArrayView entry = withoutPrivateMark(shownEntry);
    const qsizetype separator = entry.indexOf(kGameSeparator);
    return separator < 0 ? QByteArrayView() : entry.first(separator);
}

// The room's name in a game entry; empty when the entry is no game.
QByteArrayView gameRoomOf(QByteArrayView shownEntry)
{
    const QByteArrayView entry = withoutPrivateMark(shownEntry);
    const qsizetype separator = entry.indexOf(kGameSeparator);
    return separator < 0 ? QByteArrayView() : entry.sliced(separator + kGameSeparator.size());
}

bool sameGame(QByteArrayView shownEntry, QByteArrayView otherShownEntry)
{
    return !shownEntry.isEmpty() && withoutPrivateMark(shownEntry) == withoutPrivateMark(otherShownEntry);
}

// Which of two logins of one name is the later: the higher number, or the same one from the process
// with the greater name. Every process comes to the same answer.
bool isLaterLogin(quint64 session, QByteArrayView node, quint64 otherSession, QByteArrayView otherNode)
{
    return session != otherSession ? session > otherSession : node > otherNode;
}

bool isModeratorClass(QByteArrayView accountClass)
{
    return accountClass == "T" || accountClass == "H";
}

QByteArray minutesText(qint64 minutes)
{
    return QByteArray::number(minutes) + (minutes == 1 ? " minute" : " minutes");
}

} // namespace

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

struct LobbyCore::Client
{
    enum class State
    {
        Connected,
        LoggingIn,
        LoggedIn,
        Leaving,
        Closing,
    };

    ClientId id = 0;
    Peer* peer = nullptr;
    QByteArray address;
    State state = State::Connected;
    qint64 connectedMs = 0;
    qint64 heardMs = 0;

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
    bool hostsShownGame() const { return gameHostOf(shownGame) == name; }
    // One hosts the game the other sits in.
    bool sharesGameWith(const Client& other) const
    {
        return sameGame(shownGame, other.shownGame) && (hostsShownGame() || other.hostsShownGame());
    }
    // The process that holds the player; empty for this one.
    QByteArray node;
    // The login's number across processes.
    quint64 session = 0;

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

const LobbyCore::CommandRow LobbyCore::s_commands[] = {
    {Keyword::Ping, nullptr, false, Budget::Lines, 1, &LobbyCore::ping},
    {Keyword::Login, nullptr, false, Budget::Lines, 1, &LobbyCore::login},
    {Keyword::LoginNew, nullptr, false, Budget::Lines, 1, &LobbyCore::loginNew},
    {Keyword::Send, Keyword::Datasend, true, Budget::GameData, 1, &LobbyCore::relay},
    {Keyword::Send, nullptr, true, Budget::Lines, 1, &LobbyCore::relay},
    {Keyword::JoinSubject, nullptr, true, Budget::Moves, 1, &LobbyCore::joinSubject},
    {Keyword::AddGame, nullptr, true, Budget::Moves, 2, &LobbyCore::addGame},
    {Keyword::AddAssisted, nullptr, true, Budget::Moves, 2, &LobbyCore::addAssisted},
    {Keyword::DeleteGame, nullptr, true, Budget::Moves, 1, &LobbyCore::deleteGame},
    {Keyword::Private, nullptr, true, Budget::Moves, 1, &LobbyCore::makePrivate},
    {Keyword::Invite, nullptr, true, Budget::Lines, 1, &LobbyCore::invite},
    // Both ask the account store, which every login waits on too.
    {Keyword::UserInfo, nullptr, true, Budget::Lines, 2, &LobbyCore::userInfo},
    {Keyword::UserUpdate, nullptr, true, Budget::Lines, 5, &LobbyCore::userUpdate},
    {Keyword::HAdmin, nullptr, true, Budget::Lines, 1, &LobbyCore::admin},
};

LobbyCore::LobbyCore(ServedData data, CoreLimits limits, CorePorts ports)
    : m_data(std::move(data)), m_limits(limits), m_ports(std::move(ports)), m_loginBudget(m_limits)
{
    m_gamesLine = wireLine({Keyword::Games, m_data.gamesPayload});
    m_pingLine = wireLine({Keyword::Ping, ""});
    showNews(m_data.news);
    if (m_data.rooms.empty() || m_data.rooms.front() != kMainLobbyRoom)
        m_data.rooms.insert(m_data.rooms.begin(), kMainLobbyRoom);
    for (const QByteArray& name : m_data.rooms) {
        auto room = std::make_unique<Room>();
        room->name = name;
        room->channel = kRoomChannelPrefix + QByteArray::number(static_cast<qulonglong>(m_roomsByChannel.size()));
        m_roomsByChannel.emplace(room->channel, room.get());
        m_rooms.emplace(name, std::move(room));
    }
    m_mainRoom = m_rooms.at(kMainLobbyRoom).get();
    if (m_ports.bus)
        m_ports.bus->subscribe(kAllChannel);
}

LobbyCore::~LobbyCore() = default;

LobbyCore::Client* LobbyCore::find(ClientId id) const
{
    const auto it = m_clients.find(id);
    return it == m_clients.end() ? nullptr : it->second.get();
}

LobbyCore::Client* LobbyCore::findOnline(QByteArrayView name) const
{
    const auto it = m_online.find(borrowed(name));
    return it == m_online.end() ? nullptr : it->second;
}

LobbyCore::Client* LobbyCore::findAnywhere(QByteArrayView name) const
{
    if (Client* local = findOnline(name))
        return local;
    const auto it = m_remote.find(borrowed(name));
    return it == m_remote.end() ? nullptr : it->second.get();
}

LobbyCore::Room* LobbyCore::findRoom(QByteArrayView name) const
{
    const auto it = m_rooms.find(borrowed(name));
    return it == m_rooms.end() ? nullptr : it->second.get();
}

void LobbyCore::send(Client& to, const QByteArray& wireLine)
{
    // Nothing follows a FINISHED line, nor reaches a player on the way out.
    if (!to.peer || to.state == Client::State::Closing || to.state == Client::State::Leaving)
        return;
    to.peer->deliver(wireLine);
    ++m_counts.linesDelivered;
}

void LobbyCore::sendToAll(const QByteArray& wireLine, const Client* except)
{
    for (Client* client : m_everyone) {
        if (client != except)
            send(*client, wireLine);
    }
}

void LobbyCore::sendToRoom(const Room& room, const QByteArray& wireLine, const Client* except)
{
    for (Client* client : room.members) {
        if (client != except)
            send(*client, wireLine);
    }
}

void LobbyCore::error(Client& to, QByteArrayView text)
{
    send(to, wireLine({Keyword::Error, text}));
}

// Says why in a FINISHED line, which a client tells apart from a lost connection, then closes.
void LobbyCore::finish(Client& client, QByteArrayView reason)
{
    if (client.state == Client::State::Closing)
        return;
    send(client, wireLine({Keyword::Finished, reason}));
    leaveLobby(client);
    client.state = Client::State::Closing;
    if (client.peer)
        client.peer->closeAfterFlush();
    else
        m_clients.erase(client.id); // a house player has no connection to end it later
}

ClientId LobbyCore::connected(Peer& peer, const QByteArray& address)
{
    auto client = std::make_unique<Client>();
    client->id = m_nextId++;
    client->peer = &peer;
    client->address = address;
    client->block = addressBlock(address);
    client->connectedMs = m_ports.nowMs();
    client->heardMs = client->connectedMs;
    for (const Budget budget : {Budget::Lines, Budget::Moves, Budget::GameData}) {
        Allowance& allowance = client->allowances[static_cast<int>(budget)];
        allowance.milliUnits = qint64(rateOf(budget).burst) * 1000;
        allowance.refilledMs = client->connectedMs;
    }
    Client& added = *client;
    m_clients.emplace(added.id, std::move(client));
    int& share = m_connectionsPerAddress[address];
    ++share;
    if (share > m_limits.connectionsPerAddress) {
        m_ports.log("refused " + address + ": too many connections from it");
        finish(added, "There are too many connections from your address.");
    }
    return added.id;
}

void LobbyCore::disconnected(ClientId id)
{
    const auto it = m_clients.find(id);
    if (it == m_clients.end())
        return;
    Client& client = *it->second;
    leaveLobby(client);
    const auto share = m_connectionsPerAddress.find(client.address);
    if (share != m_connectionsPerAddress.end() && --share->second <= 0)
        m_connectionsPerAddress.erase(share);
    m_clients.erase(it);
}

ClientId LobbyCore::addHousePlayer(const QByteArray& name, const QByteArray& hat)
{
    if (!isUserName(name) || findOnline(name))
        return 0;
    auto client = std::make_unique<Client>();
    client->id = m_nextId++;
    client->connectedMs = m_ports.nowMs();
    client->heardMs = client->connectedMs;
    Client& added = *client;
    m_clients.emplace(added.id, std::move(client));
    AccountAnswer answer;
    answer.outcome = AccountOutcome::Ok;
    answer.user.UserName = name;
    answer.user.Hat = hat;
    enterLobby(added, answer);
    return added.id;
}

void LobbyCore::tick()
{
    const qint64 now = m_ports.nowMs();
    std::vector<Client*> dead;
    for (auto& [id, client] : m_clients) {
        if (!client->peer || client->state == Client::State::Closing)
            continue;
        const bool loggedIn = client->state == Client::State::LoggedIn;
        if (!loggedIn && client->state == Client::State::Connected && now - client->connectedMs > m_limits.loginGraceMs)
            dead.push_back(client.get());
        else if (loggedIn && now - client->heardMs > 3 * m_limits.pingIntervalMs)
            dead.push_back(client.get());
    }
    for (Client* client : dead) {
        m_ports.log("closing " + describe(*client) + ": not heard from");
        leaveLobby(*client);
        client->state = Client::State::Closing;
        client->peer->closeAfterFlush();
    }
    if (m_busUp) {
        publish({kBeatEvent, m_node});
        std::vector<QByteArray> silent;
        for (const auto& [node, heardMs] : m_nodeHeardMs) {
            if (now - heardMs > m_limits.silentProcessMs)
                silent.push_back(node);
        }
        for (const QByteArray& node : silent) {
            m_ports.log("process " + node + " went silent: its players are gone");
            dropProcess(node);
        }
    }
    if (now - m_lastPingMs >= m_limits.pingIntervalMs) {
        m_lastPingMs = now;
        sendToAll(m_pingLine);
    }
    m_loginBudget.tidy(now);
}

qint64 LobbyCore::received(ClientId id, QByteArray line)
{
    Client* client = find(id);
    if (!client || client->state == Client::State::Closing)
        return 0;
    ++m_counts.linesIn;
    client->heardMs = m_ports.nowMs();
    QByteArrayView rest = line;
    const QByteArrayView keyword = GetToken(rest, '|');
    const QByteArrayView kind = rest.first(std::max<qsizetype>(0, rest.indexOf('|')));
    const auto row = std::find_if(std::begin(s_commands), std::end(s_commands), [&](const CommandRow& command) {
        return keyword == command.keyword && (!command.kind || kind == command.kind);
    });
    const bool known = row != std::end(s_commands);
    // Players of the server's own are not held back.
    const qint64 wait = client->peer ? spend(*client, known ? row->budget : Budget::Lines, known ? row->cost : 1) : 0;
    if (known && (!row->needsLogin || client->state == Client::State::LoggedIn))
        (this->*row->handler)(*client, rest);
    return wait;
}

const CommandRate& LobbyCore::rateOf(Budget budget) const
{
    switch (budget) {
    case Budget::Moves:
        return m_limits.moves;
    case Budget::GameData:
        return m_limits.gameData;
    case Budget::Lines:
        break;
    }
    return m_limits.lines;
}

qint64 LobbyCore::spend(Client& client, Budget budget, int cost)
{
    const CommandRate& rate = rateOf(budget);
    Allowance& allowance = client.allowances[static_cast<int>(budget)];
    const qint64 now = m_ports.nowMs();
    allowance.milliUnits =
        std::min(qint64(rate.burst) * 1000, allowance.milliUnits + (now - allowance.refilledMs) * rate.perSecond);
    allowance.refilledMs = now;
    allowance.milliUnits -= qint64(cost) * 1000;
    return allowance.milliUnits >= 0 ? 0 : (-allowance.milliUnits + rate.perSecond - 1) / rate.perSecond;
}

void LobbyCore::sentTooFast(ClientId id)
{
    Client* client = find(id);
    if (!client || client->state == Client::State::Closing)
        return;
    m_ports.log("closing " + describe(*client) + ": it sends faster than its budget allows");
    finish(*client, kSentTooFast);
}

QByteArray LobbyCore::describe(const Client& client) const
{
    if (!client.peer)
        return client.node.isEmpty() ? client.name + " (house)" : client.name + " (process " + client.node + ')';
    return (client.name.isEmpty() ? QByteArray("a client") : client.name) + " from " + client.address;
}

// A PING with a token is a probe and gets the token back; the empty PING is a client's answer to
// ours and gets nothing (answering it would start an endless exchange).
void LobbyCore::ping(Client& client, QByteArrayView rest)
{
    if (!rest.isEmpty() && rest.size() <= 64 && !hasControlBytes(rest))
        send(client, wireLine({Keyword::Ping, rest}));
}

// ---- Logging in ----

namespace {

QByteArray tooManyFailures(qint64 waitMs)
{
    const qint64 seconds = (waitMs + 999) / 1000;
    return wireLine({Keyword::Login, "FAILED",
                     "Too many failed logins. Please wait " + QByteArray::number(seconds) +
                         (seconds == 1 ? " second" : " seconds") + " and try again."});
}

} // namespace

bool LobbyCore::loginAllowed(Client& client, const QByteArray& name)
{
    if (const qint64 wait = m_loginBudget.waitMs(name, client.block, m_ports.nowMs()); wait > 0) {
        send(client, tooManyFailures(wait));
        return false;
    }
    if (m_ports.bus && !m_busUp) {
        send(client,
             wireLine({Keyword::Login, "FAILED", "The server is cut off from the lobby. Please try again later."}));
        return false;
    }
    if (m_ports.accounts.waitingJobs() >= static_cast<std::size_t>(m_limits.pendingAccountJobs)) {
        send(client, wireLine({Keyword::Login, "FAILED", "The server is busy. Please try again in a minute."}));
        return false;
    }
    return true;
}

void LobbyCore::login(Client& client, QByteArrayView rest)
{
    const QByteArray name = GetToken(rest, '|').toByteArray();
    GetToken(rest, '|'); // the fixed field
    if (client.state != Client::State::Connected)
        return;
    // No account has such a name: no need to hash, and the name never reaches the log.
    if (!isUserName(name)) {
        send(client, wireLine({Keyword::Login, "FAILED", kLoginRefused}));
        return;
    }
    if (!loginAllowed(client, name))
        return;
    client.state = Client::State::LoggingIn;
    client.loginName = name;
    client.loginPassword = rest.toByteArray();
    takeTurn(client);
}

// A guess is paid for as its check starts, so a client that hangs up before the answer pays too.
void LobbyCore::takeTurn(Client& client)
{
    const LoginBudget::Turn turn = m_loginBudget.guess(client.id, client.loginName, client.block, m_ports.nowMs());
    client.waitingTurn = turn.kind == LoginBudget::Turn::Queued;
    if (client.waitingTurn)
        return;
    if (turn.kind == LoginBudget::Turn::Refused) {
        client.state = Client::State::Connected;
        client.loginPassword.clear();
        send(client, tooManyFailures(turn.waitMs));
        return;
    }
    const ClientId id = client.id;
    m_ports.accounts.checkPassword(client.loginName, std::exchange(client.loginPassword, {}),
                                   [this, id, name = client.loginName, block = client.block](AccountAnswer answer) {
                                       guessAnswered(id, name, block, answer);
                                   });
}

void LobbyCore::guessAnswered(ClientId id, const QByteArray& name, const QByteArray& block, const AccountAnswer& answer)
{
    Client* client = find(id);
    const bool heard = client && client->state == Client::State::LoggingIn;
    using Outcome = LoginBudget::Outcome;
    const Outcome outcome = answer.outcome == AccountOutcome::Failed        ? Outcome::NotChecked
                            : answer.outcome == AccountOutcome::Ok && heard ? Outcome::Answered
                                                                            : Outcome::Refused;
    for (const ClientId next : m_loginBudget.guessDone(name, block, outcome)) {
        if (Client* waiting = find(next); waiting && waiting->waitingTurn)
            takeTurn(*waiting);
    }
    if (!heard) {
        // Nothing of the check reaches anyone, nor the account's records: the guess told nothing.
        m_ports.log("login abandoned: " + name + " from " + block + " left before the answer");
        return;
    }
    if (answer.outcome != AccountOutcome::Ok) {
        client->state = Client::State::Connected;
        if (answer.outcome == AccountOutcome::Refused)
            m_ports.log("login refused: " + name + " from " + client->address);
        send(*client, wireLine({Keyword::Login, "FAILED", answer.message}));
        return;
    }
    m_ports.accounts.countLogin(name, [this, id](AccountAnswer counted) { loginAnswered(id, counted, false); });
}

void LobbyCore::loginNew(Client& client, QByteArrayView rest)
{
    const QByteArray name = GetToken(rest, '|').toByteArray();
    GetToken(rest, '|');
    if (client.state != Client::State::Connected)
        return;
    TVexaUser record;
    if (!record.Parse(rest) || record.UserName != name) {
        send(client, wireLine({Keyword::Login, "FAILED", "The new account's record is not valid."}));
        return;
    }
    if (!loginAllowed(client, name))
        return;
    if (const qint64 wait = m_loginBudget.newAccount(client.block, m_ports.nowMs()); wait > 0) {
        const qint64 minutes = (wait + 59'999) / 60'000;
        send(client, wireLine({Keyword::Login, "FAILED",
                               "Too many new accounts were made lately. Please try again in " +
                                   QByteArray::number(minutes) + (minutes == 1 ? " minute." : " minutes.")}));
        return;
    }
    client.state = Client::State::LoggingIn;
    const ClientId id = client.id;
    m_ports.accounts.create(std::move(record), [this, id, block = client.block](AccountAnswer answer) {
        newAccountAnswered(id, block, answer);
    });
}

void LobbyCore::newAccountAnswered(ClientId id, const QByteArray& block, const AccountAnswer& answer)
{
    if (answer.outcome != AccountOutcome::Ok)
        m_loginBudget.newAccountNotMade(block, m_ports.nowMs());
    loginAnswered(id, answer, true);
}

void LobbyCore::loginAnswered(ClientId id, const AccountAnswer& answer, bool created)
{
    Client* client = find(id);
    if (!client || client->state != Client::State::LoggingIn)
        return;
    if (answer.outcome != AccountOutcome::Ok) {
        client->state = Client::State::Connected;
        send(*client, wireLine({Keyword::Login, "FAILED", answer.message}));
        return;
    }
    if (Client* earlier = findOnline(answer.user.UserName)) {
        m_ports.log(answer.user.UserName + " logged in again from " + client->address);
        finish(*earlier, kLoggedInElsewhere);
    } else if (const auto elsewhere = m_remote.find(answer.user.UserName); elsewhere != m_remote.end()) {
        m_ports.log(answer.user.UserName + " logged in again from " + client->address + ", away from process " +
                    elsewhere->second->node);
        remove(answer.user.UserName, kLoggedInElsewhere);
        // Gone from here at once, as on one process; the other process's "left" then finds the name
        // held here and changes nothing.
        leaveLobby(*elsewhere->second);
        m_remote.erase(elsewhere);
    }
    if (created)
        send(*client, wireLine({Keyword::NewSuccess, "Your account has been created."}));
    enterLobby(*client, answer);
}

QByteArray LobbyCore::recordText(TVexaUser user, qint64 silencedUntil) const
{
    user.Password.clear();
    const qint64 left = silencedUntil - m_ports.epochSeconds();
    user.SilenceLeft = left > 0 ? static_cast<qint32>((left + 59) / 60) : 0;
    user.ServerDate = kEpochDayNumber + static_cast<double>(m_ports.epochSeconds()) / kSecondsPerDay;
    return user.Write();
}

void LobbyCore::enterLobby(Client& client, const AccountAnswer& answer)
{
    const TVexaUser& user = answer.user;
    client.state = Client::State::LoggedIn;
    client.name = user.UserName;
    bool hatIsNumber = false;
    user.Hat.toInt(&hatIsNumber);
    client.hat = hatIsNumber ? user.Hat : QByteArray("1");
    client.accountClass = user.AccountClass;
    client.silencedUntil = answer.silencedUntil;
    client.floodDecayedMs = m_ports.nowMs();
    client.session = ++m_lastSession;
    enterRoom(client, *m_mainRoom);
    client.everyoneSlot = m_everyone.size();
    m_everyone.push_back(&client);
    m_online[client.name] = &client;
    ++m_counts.logins;
    refreshEntry(client);
    m_ports.log("login " + client.name + (client.peer ? " from " + client.address : QByteArray(" (house)")));

    if (client.peer) {
        send(client, wireLine({Keyword::Login, LoginSucceeded, recordText(user, client.silencedUntil)}));
        send(client, m_gamesLine);
        if (!m_newsLine.isEmpty())
            send(client, m_newsLine);
        // Everybody online, so the new player's online list starts complete; built from the
        // scrambled entries kept with each player.
        QByteArray snapshot = wireLine({Keyword::JoinSubject, kMainLobbyRoom});
        snapshot.chop(1);
        qsizetype size = snapshot.size() + 1;
        for (const Client* other : m_everyone)
            size += other->scrambledEntry.size() + 1;
        snapshot.reserve(size);
        for (const Client* other : m_everyone) {
            snapshot += kScrambledSeparator;
            snapshot += other->scrambledEntry;
        }
        snapshot += '\n';
        send(client, snapshot);
    }
    announce(client, &client);
}

void LobbyCore::leaveLobby(Client& client)
{
    if (client.waitingTurn) {
        m_loginBudget.forget(client.id, client.loginName, client.block);
        client.waitingTurn = false;
    }
    if (client.state == Client::State::LoggingIn)
        client.state = Client::State::Connected;
    if (client.state != Client::State::LoggedIn)
        return;
    // Nothing more is announced of a player on the way out.
    client.state = Client::State::Leaving;
    leaveGame(client);
    leaveRoom(client);
    m_everyone[client.everyoneSlot] = m_everyone.back();
    m_everyone[client.everyoneSlot]->everyoneSlot = client.everyoneSlot;
    m_everyone.pop_back();
    const bool local = client.node.isEmpty();
    if (local) {
        m_online.erase(client.name);
        publish({kLeftEvent, m_node, client.name});
    }
    sendToAll(wireLine({Keyword::GRemoveGuest, client.name}));
    if (local)
        m_ports.log("logout " + describe(client));
    client.state = Client::State::Connected;
}

// ---- Presence ----

void LobbyCore::refreshEntry(Client& client)
{
    // A remote player's game part is as its process published it.
    if (client.node.isEmpty()) {
        client.shownGame = client.gameElsewhere;
        if (client.game)
            client.shownGame = client.game->hidden ? QByteArray(kPrivateMark) + client.game->entry : client.game->entry;
    }
    client.scrambledEntry =
        Encrypt(joined({client.name, "+", client.hat, "+", client.room->name, "+", client.shownGame}));
    client.addGuestLine = Encrypt(QByteArray(Keyword::AddGuest) + '|');
    client.addGuestLine += client.scrambledEntry;
    client.addGuestLine += '\n';
}

// Tells everyone (but except) the player's current entry.
void LobbyCore::announce(Client& client, const Client* except)
{
    if (client.state != Client::State::LoggedIn)
        return;
    sendToAll(client.addGuestLine, except);
    if (client.node.isEmpty())
        publishEntry(client);
}

// The room hears of the departure before anything else of the player: a later entry would otherwise
// lose the player's place in the rooms trees.
void LobbyCore::leaveRoom(Client& client)
{
    Room& room = *client.room;
    if (&room != m_mainRoom)
        sendToRoom(room, wireLine({Keyword::RemoveGuest, client.name}), &client);
    if (client.node.isEmpty() && --room.localMembers == 0 && m_ports.bus)
        m_ports.bus->unsubscribe(room.channel);
    room.members[client.roomSlot] = room.members.back();
    room.members[client.roomSlot]->roomSlot = client.roomSlot;
    room.members.pop_back();
}

void LobbyCore::moveTo(Client& client, Room& room)
{
    leaveRoom(client);
    enterRoom(client, room);
    refreshEntry(client);
}

void LobbyCore::enterRoom(Client& client, Room& room)
{
    client.room = &room;
    client.roomSlot = room.members.size();
    room.members.push_back(&client);
    if (client.node.isEmpty() && room.localMembers++ == 0 && m_ports.bus)
        m_ports.bus->subscribe(room.channel);
}

void LobbyCore::joinSubject(Client& client, QByteArrayView name)
{
    Room* room = findRoom(name);
    if (!room) {
        error(client, "There is no room called " + oneLine(name.first(std::min<qsizetype>(name.size(), 64))) + ".");
        return;
    }
    if (room != client.room)
        moveTo(client, *room);
    // The players of the room, the mover among them. The main lobby's list is everyone online,
    // which the client has had since login: it gets only its own entry.
    QByteArray line = Encrypt(QByteArray(Keyword::JoinSubject) + '|' + room->name);
    if (room == m_mainRoom) {
        line += kScrambledSeparator;
        line += client.scrambledEntry;
    } else {
        for (const Client* member : room->members) {
            line += kScrambledSeparator;
            line += member->scrambledEntry;
        }
    }
    line += '\n';
    send(client, line);
    announce(client, &client);
}

// ---- The other processes ----

// Builds nothing while this process is alone or cut off.
void LobbyCore::publish(std::initializer_list<QByteArrayView> fields)
{
    publishTo(kAllChannel, fields);
}

void LobbyCore::publishTo(const QByteArray& channel, std::initializer_list<QByteArrayView> fields)
{
    if (!m_busUp)
        return;
    QByteArray message;
    for (const QByteArrayView field : fields) {
        if (!message.isEmpty())
            message += '|';
        message += field;
    }
    m_ports.bus->publish(channel, message);
}

void LobbyCore::publishEntry(const Client& client)
{
    publish({kEntryEvent, m_node, client.name, client.hat, QByteArray::number(client.session), client.room->name,
             client.shownGame});
}

// What a process that comes on the bus needs from this one: its players' entries and its news.
void LobbyCore::publishState()
{
    for (const Client* client : m_everyone) {
        if (client->node.isEmpty())
            publishEntry(*client);
    }
    if (!m_data.news.id.isEmpty())
        publish({kNewsEvent, m_node, m_data.news.id, m_data.news.body});
}

void LobbyCore::busChanged(bool up)
{
    if (!m_ports.bus || up == m_busUp)
        return;
    m_busUp = up;
    if (!up) {
        m_ports.log("lost the bus: no logins until it is back");
        while (!m_nodeHeardMs.empty())
            dropProcess(m_nodeHeardMs.begin()->first);
        return;
    }
    // A new name on every link: the others forget the old one's players when it falls silent, and
    // so also those that left while this process was cut off.
    if (!m_node.isEmpty())
        m_ports.bus->unsubscribe(kNodeChannelPrefix + m_node);
    m_node = randomNodeName();
    m_ports.bus->subscribe(kNodeChannelPrefix + m_node);
    m_ports.log("on the bus as process " + m_node);
    publish({kHelloEvent, m_node});
    publishState();
}

void LobbyCore::busMessage(QByteArrayView channel, QByteArrayView message)
{
    if (!m_busUp)
        return;
    QByteArrayView rest = message;
    const QByteArrayView kind = GetToken(rest, '|');
    const QByteArrayView node = GetToken(rest, '|');
    const qsizetype longest =
        (kind == kRelayEvent ? m_limits.longestGameData : m_limits.longestText) + kBusMessageFields;
    if (message.size() > longest || message.contains(kBecomesLineEnd) || node.isEmpty() || node == m_node ||
        hasControlBytes(node))
        return;
    if (channel.startsWith(kNodeChannelPrefix)) {
        // Whoever reaches the bus may publish anything: what another process asks of this one comes
        // from a process this one has heard from, and asks only what a process of the lobby asks.
        if (kind == kRelayEvent)
            remoteRelay(node.toByteArray(), rest);
        else if (m_nodeHeardMs.count(borrowed(node)) == 0)
            return;
        else if (kind == kUndeliveredEvent)
            remoteUndelivered(rest);
        else if (kind == kFinishEvent)
            remoteFinish(rest);
        else if (kind == kSilenceEvent)
            remoteSilence(rest);
        return;
    }
    if (channel != kAllChannel) {
        const auto room = m_roomsByChannel.find(borrowed(channel));
        if (room != m_roomsByChannel.end() && kind == kChatEvent)
            remoteChat(node, room->second, SendKind::Chat, rest);
        return;
    }
    // Only a kind a process publishes there makes its sender a process of the lobby.
    const std::array<QByteArrayView, 8> kinds{kBeatEvent,     kHelloEvent, kEntryEvent, kLeftEvent,
                                              kGameOverEvent, kGhatEvent,  kShoutEvent, kNewsEvent};
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
        return;
    const QByteArray sender = node.toByteArray();
    m_nodeHeardMs[sender] = m_ports.nowMs();
    if (kind == kGhatEvent)
        remoteChat(sender, nullptr, SendKind::Ghat, rest);
    else if (kind == kShoutEvent)
        sendToAll(wireLine({Keyword::Shout, fieldText(rest)}));
    else if (kind == kNewsEvent)
        remoteNews(rest);
    else if (kind == kEntryEvent)
        remoteEntry(sender, rest);
    else if (kind == kLeftEvent)
        remoteLeft(sender, rest);
    else if (kind == kGameOverEvent)
        remoteGameOver(sender, rest);
    else if (kind == kHelloEvent)
        publishState();
}

// News carries the time it was made as its number: of two processes' news the later one stays, also
// for a process that was away when it was made and asks again with its hello.
void LobbyCore::remoteNews(QByteArrayView rest)
{
    const QByteArrayView id = GetToken(rest, '|');
    bool numbered = false;
    const qint64 made = id.toLongLong(&numbered);
    if (!numbered || made <= QByteArrayView(m_data.news.id).toLongLong())
        return;
    showNews({id.toByteArray(), rest.toByteArray()});
    if (m_ports.keepNews)
        m_ports.keepNews(m_data.news);
}

// A game entry as a player's entry shows it: the host's name, " - " and a game room, maybe private.
bool LobbyCore::isGameEntry(QByteArrayView entry) const
{
    const Room* room = findRoom(gameRoomOf(entry));
    return isUserName(gameHostOf(entry)) && room && room != m_mainRoom;
}

// Renders another process's arrival, move or change of entry as this process renders its own.
void LobbyCore::remoteEntry(const QByteArray& node, QByteArrayView rest)
{
    const QByteArrayView name = GetToken(rest, '|');
    const QByteArrayView hat = GetToken(rest, '|');
    bool sessionOk = false;
    const quint64 session = GetToken(rest, '|').toULongLong(&sessionOk);
    Room* room = findRoom(GetToken(rest, '|'));
    const QByteArrayView game = rest;
    if (!isUserName(name) || !isNumber(hat) || !sessionOk || !room || (!game.isEmpty() && !isGameEntry(game)))
        return;
    m_lastSession = std::max(m_lastSession, session);
    // Two logins of one name that did not see each other: the later stays, on whichever process.
    if (Client* here = findOnline(name)) {
        if (!isLaterLogin(session, node, here->session, m_node))
            return;
        m_ports.log(here->name + " logged in again on process " + node);
        finish(*here, kLoggedInElsewhere);
    }
    const auto it = m_remote.find(borrowed(name));
    if (it != m_remote.end() && it->second->node != node &&
        !isLaterLogin(session, node, it->second->session, it->second->node))
        return;
    if (it == m_remote.end() && m_remote.size() >= m_limits.remotePlayers) {
        m_ports.log("too many players of other processes: " + name.toByteArray() + " is not listed");
        return;
    }
    std::unique_ptr<Client>& known = m_remote[name.toByteArray()];
    if (!known) {
        known = std::make_unique<Client>();
        known->state = Client::State::LoggedIn;
        known->name = name.toByteArray();
        enterRoom(*known, *room);
        known->everyoneSlot = m_everyone.size();
        m_everyone.push_back(known.get());
    } else if (known->room != room) {
        moveTo(*known, *room);
    }
    Client& player = *known;
    const bool hidesItsGame = game.startsWith(kPrivateMark) && !player.shownGame.startsWith(kPrivateMark);
    player.node = node;
    player.session = session;
    player.hat = hat.toByteArray();
    player.shownGame = game.toByteArray();
    refreshEntry(player);
    announce(player);
    if (hidesItsGame && player.hostsShownGame())
        gameHidden(game);
}

// Only the process that holds the player now may take it away.
void LobbyCore::remoteLeft(const QByteArray& node, QByteArrayView name)
{
    const auto it = m_remote.find(borrowed(name));
    if (it == m_remote.end() || it->second->node != node)
        return;
    leaveLobby(*it->second);
    m_remote.erase(it);
}

// A chat line of a player another process announced, to the room's members here or, without a room, to
// everyone here.
void LobbyCore::remoteChat(QByteArrayView node, const Room* room, QByteArrayView kind, QByteArrayView rest)
{
    const QByteArrayView name = GetToken(rest, '|');
    const auto speaker = m_remote.find(borrowed(name));
    if (speaker == m_remote.end() || speaker->second->node != node || rest.size() > m_limits.longestText)
        return;
    const QByteArray line = wireLine({Keyword::Send, name, kind, oneLine(rest)});
    if (room)
        sendToRoom(*room, line);
    else
        sendToAll(line);
}

// A line from a player of another process for one of ours, checked here against what this process
// knows, since the sender's process may have known less.
void LobbyCore::remoteRelay(const QByteArray& node, QByteArrayView rest)
{
    const QByteArrayView kind = GetToken(rest, '|');
    const QByteArrayView fromName = GetToken(rest, '|');
    const QByteArrayView toName = GetToken(rest, '|');
    const QByteArrayView text = rest;
    const auto sender = m_remote.find(borrowed(fromName));
    if (sender == m_remote.end() || sender->second->node != node)
        return;
    Client& from = *sender->second;
    Client* to = findOnline(toName);
    if (!to) {
        if (kind == SendKind::Pmes)
            publishTo(kNodeChannelPrefix + node, {kUndeliveredEvent, m_node, from.name, toName});
        return;
    }
    // Seated as a joiner of a game here is: its process owns the game, this one the seat.
    if (relayTo(from, *to, kind, text) && kind == SendKind::Iptj && from.hostsShownGame() &&
        !sameGame(to->shownGame, from.shownGame)) {
        leaveGame(*to);
        sitElsewhere(*to, from.shownGame);
    }
}

void LobbyCore::remoteUndelivered(QByteArrayView rest)
{
    Client* from = findOnline(GetToken(rest, '|'));
    const QByteArrayView toName = rest;
    if (from && isUserName(toName))
        error(*from, toName.toByteArray() + " is not online.");
}

// Only the process of the game's host ends it.
void LobbyCore::remoteGameOver(const QByteArray& node, QByteArrayView rest)
{
    GetToken(rest, '|'); // the room, which the entry names too
    const auto host = m_remote.find(borrowed(gameHostOf(rest)));
    if (!rest.startsWith(kPrivateMark) && isGameEntry(rest) && host != m_remote.end() && host->second->node == node)
        gameGone(rest);
}

// A player's end for one of the reasons a process of the lobby gives.
void LobbyCore::remoteFinish(QByteArrayView rest)
{
    Client* player = findOnline(GetToken(rest, '|'));
    if (player && (rest == kLoggedInElsewhere || rest == RemovedByModerator || rest == RemovedByOperator))
        finish(*player, rest);
}

// A moderator's silence, as long as a moderator may give, ending when its minutes say.
void LobbyCore::remoteSilence(QByteArrayView rest)
{
    Client* player = findOnline(GetToken(rest, '|'));
    bool untilOk = false;
    bool minutesOk = false;
    const qint64 until = GetToken(rest, '|').toLongLong(&untilOk);
    const qint64 minutes = rest.toLongLong(&minutesOk);
    if (!player || !untilOk || !minutesOk || minutes < 0 || minutes > kLongestSilenceMinutes)
        return;
    const bool fits =
        minutes == 0 ? until == 0 : std::abs(until - m_ports.epochSeconds() - minutes * 60) <= kClockSkewSeconds;
    if (fits)
        silence(*player, until, minutes);
}

void LobbyCore::gameGone(QByteArrayView shownEntry)
{
    const Room* room = findRoom(gameRoomOf(shownEntry));
    if (room && !shownEntry.startsWith(kPrivateMark))
        sendToRoom(*room, wireLine({Keyword::DeleteGame, shownEntry}));
    // Few players sit in games of other processes; looking through everyone costs what the
    // announcement of each seat costs anyway.
    std::vector<Client*> seated;
    for (Client* player : m_everyone) {
        if (sameGame(player->gameElsewhere, shownEntry))
            seated.push_back(player);
    }
    for (Client* player : seated)
        sitElsewhere(*player, {});
}

void LobbyCore::gameHidden(QByteArrayView shownEntry)
{
    for (Client* player : m_everyone) {
        if (sameGame(player->gameElsewhere, shownEntry) && player->gameElsewhere != shownEntry) {
            player->gameElsewhere = shownEntry.toByteArray();
            refreshEntry(*player);
            announce(*player);
        }
    }
}

void LobbyCore::dropProcess(const QByteArray& node)
{
    for (auto it = m_remote.begin(); it != m_remote.end();) {
        Client& player = *it->second;
        if (player.node == node) {
            // Its games end with it: nobody is left to say so.
            if (player.hostsShownGame())
                gameGone(player.shownGame);
            leaveLobby(player);
            it = m_remote.erase(it);
        } else {
            ++it;
        }
    }
    m_nodeHeardMs.erase(node);
}

// ---- Games ----

void LobbyCore::countMinutesPlayed(Client& player)
{
    const qint64 minutes = (m_ports.nowMs() - player.gameSinceMs) / 60'000;
    if (player.peer && minutes > 0)
        m_ports.accounts.addMinutesPlayed(player.name, static_cast<qint32>(minutes));
}

void LobbyCore::sitIn(Client& player, Game* game)
{
    if (player.game == game)
        return;
    if (player.game) {
        auto& players = player.game->players;
        players.erase(std::remove(players.begin(), players.end(), &player), players.end());
        countMinutesPlayed(player);
    }
    player.game = game;
    player.gameSinceMs = m_ports.nowMs();
    if (game)
        game->players.push_back(&player);
    refreshEntry(player);
}

void LobbyCore::sitElsewhere(Client& player, const QByteArray& shownEntry)
{
    if (!player.gameElsewhere.isEmpty())
        countMinutesPlayed(player);
    player.gameElsewhere = shownEntry;
    player.gameSinceMs = m_ports.nowMs();
    refreshEntry(player);
    announce(player);
}

void LobbyCore::hostGame(Client& host, QByteArrayView entry, bool assisted)
{
    // The entry is the host's own name and a room of the catalogue; anything else would show a game
    // that nobody can join.
    QByteArrayView roomName = entry;
    if (!roomName.startsWith(host.name) || !roomName.sliced(host.name.size()).startsWith(kGameSeparator)) {
        error(host, "A game must be announced as your name, \" - \" and its room.");
        return;
    }
    roomName = roomName.sliced(host.name.size() + kGameSeparator.size());
    Room* room = findRoom(roomName);
    if (!room || room == m_mainRoom) {
        error(host, "There is no game room called " +
                        oneLine(roomName.first(std::min<qsizetype>(roomName.size(), 64))) + ".");
        return;
    }
    leaveGame(host);
    auto game = std::make_unique<Game>();
    game->entry = entry.toByteArray();
    game->host = &host;
    game->room = room;
    game->assisted = assisted;
    Game& hosted = *game;
    room->games[hosted.entry] = std::move(game);
    sitIn(host, &hosted);
    m_ports.log(describe(host) + " hosts " + hosted.entry + (assisted ? " (assisted)" : ""));
    announce(host);
}

void LobbyCore::deleteGame(Client& host, QByteArrayView name)
{
    if (name == host.name)
        leaveGame(host);
}

void LobbyCore::makePrivate(Client& host, QByteArrayView name)
{
    Game* game = host.game;
    if (name != host.name || !game || game->host != &host || game->hidden)
        return;
    game->hidden = true;
    // The players' entries carry the mark too, or the next entry of one of them would show the game
    // again.
    for (Client* player : game->players) {
        refreshEntry(*player);
        announce(*player);
    }
}

void LobbyCore::leaveGame(Client& client)
{
    if (!client.gameElsewhere.isEmpty()) {
        sitElsewhere(client, {});
        return;
    }
    Game* game = client.game;
    if (!game)
        return;
    if (game->host == &client) {
        endGame(*game);
        return;
    }
    sitIn(client, nullptr);
    announce(client);
}

// The game is withdrawn from its room's games trees, and everybody in it is in no game again.
void LobbyCore::endGame(Game& game)
{
    sendToRoom(*game.room, wireLine({Keyword::DeleteGame, game.entry}));
    publish({kGameOverEvent, m_node, game.room->name, game.entry});
    const std::vector<Client*> players = game.players;
    for (Client* player : players) {
        sitIn(*player, nullptr);
        announce(*player);
    }
    m_ports.log("game over: " + game.entry + ", hosted by " + describe(*game.host));
    Room& room = *game.room;
    room.games.erase(game.entry);
}

// ---- Messages ----

// Chat and messages count against the same flood limit as the client's own, and a silence stops them.
bool LobbyCore::mayTalk(Client& from)
{
    if (!withinFloodLimit(from))
        return false;
    const qint64 left = from.silencedUntil - m_ports.epochSeconds();
    if (left > 0) {
        error(from, "You have been silenced for " + minutesText((left + 59) / 60) + " more.");
        return false;
    }
    return true;
}

bool LobbyCore::withinFloodLimit(Client& from)
{
    const qint64 now = m_ports.nowMs();
    const qint64 steps = (now - from.floodDecayedMs) / m_limits.floodDecayMs;
    if (steps > 0) {
        from.flood = static_cast<int>(std::max<qint64>(0, from.flood - steps * m_limits.floodDecayStep));
        from.floodDecayedMs += steps * m_limits.floodDecayMs;
    }
    if (from.flood >= m_limits.floodLimit) {
        if (!from.floodWarned)
            error(from, "Spam prevention activated!");
        from.floodWarned = true;
        return false;
    }
    ++from.flood;
    from.floodWarned = false;
    return true;
}

void LobbyCore::relay(Client& from, QByteArrayView rest)
{
    const QByteArrayView kind = GetToken(rest, '|');
    // Game data is bounded by the line cap alone; texts for people by what a person types.
    if (kind != Keyword::Datasend && rest.size() > m_limits.longestText)
        return;
    if (kind == SendKind::Chat || kind == SendKind::Ghat) {
        if (!mayTalk(from))
            return;
        const QByteArray text = oneLine(rest);
        if (kind == SendKind::Chat) {
            sendToRoom(*from.room, wireLine({Keyword::Send, from.name, SendKind::Chat, text}), &from);
            publishTo(from.room->channel, {kChatEvent, m_node, from.name, text});
        } else {
            sendToAll(wireLine({Keyword::Send, from.name, SendKind::Ghat, text}));
            publish({kGhatEvent, m_node, from.name, text});
        }
        return;
    }
    const QByteArrayView toName = GetToken(rest, '|');
    Client* to = findAnywhere(toName);
    const QByteArray shownName = oneLine(toName.first(std::min<qsizetype>(toName.size(), 15)));
    if (kind == SendKind::Pmes) {
        if (!mayTalk(from))
            return;
        if (to)
            relayTo(from, *to, kind, rest);
        else
            error(from, shownName + " is not online.");
        return;
    }
    if (kind == SendKind::Join) {
        // Each request asks the host something; a silence is about talk and does not stop play.
        if (withinFloodLimit(from) && (!to || !relayTo(from, *to, kind, rest)))
            error(from, shownName + " is not hosting a game, so you cannot join them.");
        return;
    }
    if (!to)
        return;
    if (kind == SendKind::Iptj) {
        Game* game = from.game && from.game->host == &from ? from.game : nullptr;
        const QByteArrayView address = game && game->assisted ? QByteArrayView(kAssistedAddress) : rest;
        // A joiner of another process is seated there, and its entry comes back from there.
        if (relayTo(from, *to, kind, address) && game && to->node.isEmpty() && to->game != game) {
            leaveGame(*to);
            sitIn(*to, game);
            announce(*to);
        }
    } else if (kind == Keyword::Datasend || kind == SendKind::Igno) {
        relayTo(from, *to, kind, rest);
    }
}

bool LobbyCore::mayPass(const Client& from, const Client& to, QByteArrayView kind, QByteArrayView text) const
{
    // Game data flows only between a host and the players of its game, so nobody can fill another
    // player's connection with it.
    if (kind == Keyword::Datasend)
        return from.sharesGameWith(to);
    if (text.size() > m_limits.longestText)
        return false;
    if (kind == SendKind::Pmes)
        return true;
    if (kind == SendKind::Join)
        return to.hostsShownGame();
    if (kind == SendKind::Invite)
        return from.hostsShownGame() && text.size() <= 64;
    // The answers to a join request go only to a player who asked this host.
    if (kind == SendKind::Iptj || kind == SendKind::Igno)
        return to.askedToJoin == from.name;
    return false;
}

bool LobbyCore::relayTo(Client& from, Client& to, QByteArrayView kind, QByteArrayView text)
{
    if (!mayPass(from, to, kind, text))
        return false;
    if (kind == SendKind::Join)
        from.askedToJoin = to.name;
    else if (kind == SendKind::Iptj || kind == SendKind::Igno)
        to.askedToJoin.clear();
    if (kind == Keyword::Datasend)
        pass(from, to, kind, text);
    else
        pass(from, to, kind, oneLine(text));
    return true;
}

void LobbyCore::pass(const Client& from, Client& to, QByteArrayView kind, QByteArrayView text)
{
    if (!to.node.isEmpty()) {
        publishTo(kNodeChannelPrefix + to.node, {kRelayEvent, m_node, kind, from.name, to.name, text});
        return;
    }
    if (kind == Keyword::Datasend)
        send(to, wireLine({Keyword::Datasend, from.name, text}));
    else if (kind == SendKind::Igno) // the refused player reads its own name first, then the host's
        send(to, wireLine({Keyword::Send, to.name, kind, from.name}));
    else
        send(to, wireLine({Keyword::Send, from.name, kind, text}));
}

void LobbyCore::invite(Client& from, QByteArrayView rest)
{
    const QByteArrayView toName = GetToken(rest, '|');
    Client* to = findAnywhere(toName);
    if (to && mayPass(from, *to, SendKind::Invite, rest) && mayTalk(from))
        relayTo(from, *to, SendKind::Invite, rest);
}

void LobbyCore::userInfo(Client& client, QByteArrayView rest)
{
    const QByteArray name = GetToken(rest, '|').toByteArray();
    if (!isUserName(name) || !mayTalk(client))
        return;
    const ClientId id = client.id;
    m_ports.accounts.find(name, [this, id, name](AccountAnswer answer) {
        Client* asker = find(id);
        if (!asker || asker->state != Client::State::LoggedIn)
            return;
        if (answer.outcome != AccountOutcome::Ok) {
            error(*asker, answer.outcome == AccountOutcome::Refused ? "There is no player called " + name + "."
                                                                    : answer.message);
            return;
        }
        // Another player's e-mail address and last name stay private.
        if (answer.user.UserName != asker->name) {
            answer.user.Email.clear();
            answer.user.LastName.clear();
        }
        const Client* owner = findOnline(answer.user.UserName);
        const qint64 silencedUntil = owner ? owner->silencedUntil : answer.silencedUntil;
        send(*asker, wireLine({Keyword::UserInfo, recordText(answer.user, silencedUntil)}));
    });
}

void LobbyCore::userUpdate(Client& client, QByteArrayView rest)
{
    const QByteArrayView name = GetToken(rest, '|');
    const QByteArrayView text = GetToken(rest, '|');
    TVexaUser record;
    if (name != client.name || !record.Parse(text) || record.UserName != client.name || !mayTalk(client))
        return;
    const ClientId id = client.id;
    m_ports.accounts.update(std::move(record), [this, id](AccountAnswer answer) {
        Client* owner = find(id);
        if (!owner || owner->state != Client::State::LoggedIn)
            return;
        if (answer.outcome != AccountOutcome::Ok) {
            error(*owner, answer.message);
            return;
        }
        send(*owner, wireLine({Keyword::UserInfo, recordText(answer.user, owner->silencedUntil)}));
        if (answer.user.Hat != owner->hat) {
            bool isNumber = false;
            answer.user.Hat.toInt(&isNumber);
            if (isNumber) {
                owner->hat = answer.user.Hat;
                refreshEntry(*owner);
                announce(*owner);
            }
        }
    });
}

void LobbyCore::admin(Client& moderator, QByteArrayView rest)
{
    const QByteArrayView code = GetToken(rest, '|');
    const QByteArrayView name = GetToken(rest, '|');
    const QByteArrayView action = GetToken(rest, '|');
    const QByteArray target = GetToken(rest, '|').toByteArray();
    if (code != kAccessCode || name != moderator.name || !isModeratorClass(moderator.accountClass)) {
        error(moderator, "Only moderators may do that.");
        return;
    }
    if (!isUserName(target))
        return;
    Client* player = findOnline(target);
    if (action == "BOOT") {
        if (player != &moderator && (player || m_remote.count(target) > 0)) {
            m_ports.log(describe(moderator) + " boots " + target);
            remove(target, RemovedByModerator);
        }
        return;
    }
    qint64 until = 0;
    qint64 minutes = 0;
    if (action == "SILENCE") {
        bool ok = false;
        minutes = GetToken(rest, '|').toLongLong(&ok);
        if (!ok || minutes < 1 || minutes > kLongestSilenceMinutes)
            return;
        until = m_ports.epochSeconds() + minutes * 60;
    } else if (action != "UNSILENCE") {
        return;
    }
    if (player)
        silence(*player, until, minutes);
    else if (const auto elsewhere = m_remote.find(target); elsewhere != m_remote.end())
        publishTo(kNodeChannelPrefix + elsewhere->second->node,
                  {kSilenceEvent, m_node, target, QByteArray::number(until), QByteArray::number(minutes)});
    m_ports.log(describe(moderator) + " " + action.toByteArray().toLower() + "s " + target);
    m_ports.accounts.setSilencedUntil(target, until);
}

// A silence of some minutes, or its end when there are none.
void LobbyCore::silence(Client& player, qint64 until, qint64 minutes)
{
    if (minutes > 0)
        error(player, "A moderator has silenced you for " + minutesText(minutes) + ".");
    player.silencedUntil = until;
}

// ---- Operator ----

void LobbyCore::shout(QByteArrayView text)
{
    const QByteArray field = fieldText(text);
    sendToAll(wireLine({Keyword::Shout, field}));
    publish({kShoutEvent, m_node, field});
}

void LobbyCore::setNews(News news)
{
    showNews(std::move(news));
    publish({kNewsEvent, m_node, m_data.news.id, m_data.news.body});
}

void LobbyCore::showNews(News news)
{
    news.id = fieldText(news.id);
    news.body = fieldText(news.body);
    m_data.news = std::move(news);
    m_newsLine.clear();
    if (m_data.news.id.isEmpty() && m_data.news.body.isEmpty())
        return;
    m_newsLine = wireLine({Keyword::News, m_data.news.id, m_data.news.body});
    sendToAll(m_newsLine);
}

bool LobbyCore::remove(const QByteArray& name, QByteArrayView reason)
{
    if (Client* player = findOnline(name)) {
        finish(*player, reason);
        return true;
    }
    const auto elsewhere = m_remote.find(name);
    if (elsewhere == m_remote.end())
        return false;
    publishTo(kNodeChannelPrefix + elsewhere->second->node, {kFinishEvent, m_node, name, reason});
    return true;
}

std::vector<OnlinePlayer> LobbyCore::who() const
{
    std::vector<OnlinePlayer> players;
    players.reserve(m_everyone.size());
    for (const Client* client : m_everyone)
        players.push_back({client->name, client->room->name, client->shownGame,
                           client->peer             ? client->address
                           : client->node.isEmpty() ? QByteArray("house")
                                                    : "process " + client->node});
    std::sort(players.begin(), players.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return players;
}

CoreStats LobbyCore::stats() const
{
    CoreStats figures = m_counts;
    figures.connections = m_clients.size();
    figures.online = m_everyone.size();
    return figures;
}

} // namespace marlix::server
