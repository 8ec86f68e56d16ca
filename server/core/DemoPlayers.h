#pragma once

#include <functional>
#include <random>
#include <vector>

#include <QByteArray>

#include "core/LobbyCore.h"

namespace marlix::server {

// Players of the server's own, so that a newcomer finds a living lobby: every few seconds one of
// them moves to another room, says something or starts or ends a game. They go through the same
// lines as real clients.
class DemoPlayers
{
public:
    using After = std::function<void(qint64 delayMs, std::function<void()>)>;

    DemoPlayers(LobbyCore& core, int count, After after, unsigned seed = std::random_device{}());

private:
    struct Player
    {
        ClientId id = 0;
        QByteArray name;
        QByteArray room;
        bool hosting = false;
    };

    void scheduleNext(std::size_t index);
    void act(std::size_t index);
    qint64 pause(qint64 shortest, qint64 longest);

    LobbyCore& m_core;
    After m_after;
    std::mt19937 m_random;
    std::vector<Player> m_players;
};

} // namespace marlix::server
