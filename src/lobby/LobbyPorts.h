#pragma once

#include <functional>

#include <QByteArrayList>
#include <QByteArrayView>
#include <QColor>
#include <QString>

namespace marlix {

class OptionsState;
class Prompter;
class TVexaUser;

// Plays one of the built-in sounds by its lower-case name ("friends", "enteralert", ...).
class SoundPort
{
public:
    virtual ~SoundPort() = default;
    virtual void play(const QString& name) = 0;
};

// The two chat panes: the room chat and the lobby chat pane. Each line is written in one colour,
// bold up to its first ":".
class ChatLinePort
{
public:
    virtual ~ChatLinePort() = default;
    virtual void addlinetochat(const QString& line, const QColor& colour) = 0;
    virtual void addlinetoalerts(const QString& line, const QColor& colour) = 0;
    // Entering a room starts its chat afresh.
    virtual void clearRoomChat() = 0;
};

// What the lobby state needs of the rest of the program. The references must outlive the state;
// the functions that other parts answer have harmless defaults until those parts are wired.
struct LobbyPorts
{
    SoundPort& sound;
    ChatLinePort& chat;
    Prompter& prompter;
    // The options as they are at the moment of asking ("Join/Disconnect Notices", "Sound on
    // Friends Arrival").
    const OptionsState& options;
    // The logged-in user's record; null before the first login.
    std::function<const TVexaUser*()> currentUser = [] { return nullptr; };
    // Asks the server to enter a room (the connection's JoinSubject).
    std::function<void(QByteArrayView room)> joinSubject = [](QByteArrayView) {};
    // The lists as the views hold them, written whole on every change.
    std::function<void(const QByteArrayList& entries)> storeFriends = [](const QByteArrayList&) {};
    std::function<void(const QByteArrayList& names)> storeIgnored = [](const QByteArrayList&) {};
    // Whether a room is on the favourite games list.
    std::function<bool(QByteArrayView room)> isFavourite = [](QByteArrayView) { return false; };
    // Whether the user hosts a game right now.
    std::function<bool()> hostingGame = [] { return false; };
    // Whether a private message from the player waits unread.
    std::function<bool(QByteArrayView name)> hasUnreadFrom = [](QByteArrayView) { return false; };
};

} // namespace marlix
