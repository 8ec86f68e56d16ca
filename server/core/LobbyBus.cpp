// The bus: what this process tells the other processes of the lobby, and what it takes from them,
// checked as if hostile.

#include <array>
#include <random>

#include "core/Bus.h"
#include "core/LobbyCoreParts.h"

namespace marlix::server {

using namespace lobby;

namespace {

// How far the clocks of two machines of one lobby may differ, for the end of a silence one of them
// sets.
constexpr qint64 kClockSkewSeconds = 300;
// What a bus message may hold beside a relayed text.
constexpr qsizetype kBusMessageFields = 256;
// The byte that scrambles to a line end. No client line holds it, since the network cuts the stream
// there, so nothing a process relays does either.
const char kBecomesLineEnd = Encrypt("\n").at(0);

QByteArray randomNodeName()
{
    std::random_device random;
    const auto high = static_cast<quint64>(random()) << 32;
    return QByteArray::number(high | random(), 16);
}

// The room's name in a game entry; empty when the entry is no game.
QByteArrayView gameRoomOf(QByteArrayView shownEntry)
{
    const QByteArrayView entry = withoutPrivateMark(shownEntry);
    const qsizetype separator = entry.indexOf(kGameSeparator);
    return separator < 0 ? QByteArrayView() : entry.sliced(separator + kGameSeparator.size());
}

// Which of two logins of one name is the later: the higher number, or the same one from the process
// with the greater name. Every process comes to the same answer.
bool isLaterLogin(quint64 session, QByteArrayView node, quint64 otherSession, QByteArrayView otherNode)
{
    return session != otherSession ? session > otherSession : node > otherNode;
}

} // namespace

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

} // namespace marlix::server
