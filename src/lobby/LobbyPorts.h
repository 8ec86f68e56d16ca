#pragma once

#include <functional>

#include <QByteArrayList>
#include <QByteArrayView>

#include "platform/ChatLinePort.h"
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
    std::function<const TVexaUser*()> currentUser = [] { return nullptr; };
    std::function<void(QByteArrayView room)> joinSubject = [](QByteArrayView) {};
    // The settings file: the lists as the views hold them, written whole on every change.
    std::function<void(const QByteArrayList& entries)> storeFriends = [](const QByteArrayList&) {};
    std::function<void(const QByteArrayList& names)> storeIgnored = [](const QByteArrayList&) {};
    // The game catalogue: whether a room is on the favourite games list.
    std::function<bool(QByteArrayView room)> isFavourite = [](QByteArrayView) { return false; };
    // Hosting: whether the user hosts a game right now.
    std::function<bool()> hostingGame = [] { return false; };
    // Private messages: whether a message from the player waits unread.
    std::function<bool(QByteArrayView name)> hasUnreadFrom = [](QByteArrayView) { return false; };
    // News: a double-click in the rooms tree stops the news indicator.
    std::function<void()> stopNewsIndicator = [] {};
};

} // namespace marlix
