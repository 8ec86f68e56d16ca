#pragma once

#include <QByteArray>

namespace marlix::server {

// The link to the other processes of one lobby: publish and subscribe on named channels. Messages
// of one process arrive everywhere in the order it published them; nothing orders those of two
// processes. What arrives is handed to LobbyCore::busMessage on the routing thread, and the state of
// the link to LobbyCore::busChanged.
class Bus
{
public:
    virtual ~Bus() = default;

    // Dropped while the link is down: the lobby renews what matters once it is up again.
    virtual void publish(const QByteArray& channel, const QByteArray& message) = 0;
    // Kept across a lost link: the subscriptions are made again before the link counts as up.
    virtual void subscribe(const QByteArray& channel) = 0;
    virtual void unsubscribe(const QByteArray& channel) = 0;

protected:
    Bus() = default;
    Bus(const Bus&) = default;
    Bus& operator=(const Bus&) = default;
};

} // namespace marlix::server
