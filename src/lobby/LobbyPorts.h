#pragma once

#include <QByteArrayList>
#include <QByteArrayView>

#include "platform/ChatLinePort.h"
#include "platform/Port.h"
#include "platform/SoundPort.h"

namespace marlix {

class OptionsState;
class Prompter;
class TVexaUser;

// What the lobby state needs of the rest of the program. The references must outlive the state.
// The session fills the functions; each says whose answer it is. An answer whose owner is not part
// of the program yet keeps its harmless default.
struct LobbyPorts
{
    SoundPort& sound;
    ChatLinePort& chat;
    Prompter& prompter;
    // The options as they are at the moment of asking ("Join/Disconnect Notices", "Sound on
    // Friends Arrival").
    const OptionsState& options;

    // The connection: the logged-in user's record (null before the first login) and the request
    // to enter a room.
    Port<const TVexaUser*()> currentUser{};
    Port<void(QByteArrayView room)> joinSubject{};
    // The settings file: the lists as the views hold them, written whole on every change.
    Port<void(const QByteArrayList& entries)> storeFriends{};
    Port<void(const QByteArrayList& names)> storeIgnored{};
    // The game catalogue: whether a room is on the favourite games list.
    Port<bool(QByteArrayView room)> isFavourite{};
    // Hosting: whether the user hosts a game right now.
    Port<bool()> hostingGame{};
    // Private messages: whether a message from the player waits unread.
    Port<bool(QByteArrayView name)> hasUnreadFrom{};
    // News: a double-click in the rooms tree stops the news indicator.
    Port<void()> stopNewsIndicator{};
};

} // namespace marlix
