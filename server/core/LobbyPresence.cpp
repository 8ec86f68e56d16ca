// Presence: the player's entry and the rooms, as everyone sees them.

#include "core/Bus.h"
#include "core/LobbyCoreParts.h"

namespace marlix::server {

using namespace lobby;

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

} // namespace marlix::server
