#pragma once

#include <cstdint>

#include "load/ServerProcess.h"

// What a public server meets from those who mean it harm, measured on the server's own memory and
// on what its other players receive: a joiner that reads a host's flood of game data in lock-step,
// players that never read while the lobby chat fills their output, a player who floods moves.
namespace marlix::load {

// The host floods game data for at most `seconds` while the joiner reads it as it comes, some
// megabytes behind.
void lockStepReader(ServerProcess& server, double seconds);
// `players` log in, then never read again while each sends 13 lobby chat lines of 2,000 bytes.
void nonReaders(ServerProcess& server, int players);
// `online` players read everything while one of them sends room moves as fast as the server takes
// them for at most `seconds`, and another one pings.
void moveFlood(ServerProcess& server, int online, double seconds);

} // namespace marlix::load
