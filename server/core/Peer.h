#pragma once

#include <QByteArray>

namespace marlix::server {

// One client connection as the lobby sees it. The network layer implements it; the lobby never
// touches a socket.
class Peer
{
public:
    virtual ~Peer() = default;

    // Queues one whole wire line: already scrambled, its LF at the end. A broadcast builds the line
    // once and hands the same bytes to every receiver.
    virtual void deliver(const QByteArray& wireLine) = 0;
    // Sends what is queued, then ends the connection; the lobby hears of it through disconnected().
    virtual void closeAfterFlush() = 0;

protected:
    Peer() = default;
    Peer(const Peer&) = default;
    Peer& operator=(const Peer&) = default;
};

} // namespace marlix::server
