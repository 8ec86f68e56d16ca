// Games and relay: hosting, seats, the end of a game, and the lines that go from one player to
// another.

#include "core/LobbyCoreParts.h"

namespace marlix::server {

using namespace lobby;

namespace {

constexpr char kAssistedAddress[] = "ASSISTED";

} // namespace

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
    // The sender of a letter that cannot go is told, so that it is not taken for sent.
    if (kind == SendKind::Pmes && rest.size() > m_limits.longestPrivateMessage) {
        error(from, "Your private message is too long to send: at most " +
                        QByteArray::number(m_limits.longestPrivateMessage) + " bytes.");
        return;
    }
    // Game data is bounded by the line cap alone; texts for people by what a person types.
    if (kind != Keyword::Datasend && kind != SendKind::Pmes && rest.size() > m_limits.longestText)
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
    if (kind == SendKind::Pmes)
        return to.name.size() + 1 + text.size() <= m_limits.longestPrivateMessage;
    if (text.size() > m_limits.longestText)
        return false;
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

} // namespace marlix::server
