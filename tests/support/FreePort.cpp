#include "FreePort.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>

namespace marlix::test {

namespace {

// The lowest port the system hands out by itself (to a bind to port 0 or an outgoing connection).
quint16 lowestEphemeralPort()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    bool ok = false;
    const uint low = range.open(QIODevice::ReadOnly) ? range.readAll().simplified().split(' ').value(0).toUInt(&ok) : 0;
    return ok && low > 1024 && low <= 65535 ? static_cast<quint16>(low) : 32768;
}

// Binds every address at the port (0: one the system picks) and gives the port bound, 0 when taken.
quint16 bindAndRelease(quint16 port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    auto* generic = static_cast<sockaddr*>(static_cast<void*>(&address));
    quint16 bound = 0;
    if (::bind(socket, generic, length) == 0 && ::getsockname(socket, generic, &length) == 0)
        bound = ntohs(address.sin_port);
    ::close(socket);
    return bound;
}

} // namespace

quint16 freeLoopbackPort()
{
    // Below the system's own range: a port asked for here and bound a moment later by another
    // program cannot meanwhile go to any of the many sockets the system numbers itself (servers on
    // port 0, outgoing connections), which on a busy machine it did.
    constexpr quint16 lowest = 20000;
    const quint16 end = lowestEphemeralPort();
    for (int attempt = 0; end > lowest && attempt < 100; ++attempt) {
        const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(uint(lowest), uint(end)));
        if (bindAndRelease(port) == port)
            return port;
    }
    return bindAndRelease(0);
}

} // namespace marlix::test
