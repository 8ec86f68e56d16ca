// The lobby's core: its construction, the table of client commands and their budgets, delivery,
// connections coming and going, and the housekeeping beat. The handlers live in the Lobby*.cpp files
// beside this one, one concern each.

#include <algorithm>

#include "core/Bus.h"
#include "core/LobbyCoreParts.h"
#include "core/Peer.h"

namespace marlix::server {

using namespace lobby;

namespace {

constexpr char kSentTooFast[] = "You sent commands faster than the server allows.";

} // namespace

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
    if (m_ports.bus)
        figures.busUp = m_busUp;
    return figures;
}

} // namespace marlix::server
