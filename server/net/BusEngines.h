#pragma once

#include <functional>
#include <memory>
#include <string>

#include <asio/io_context.hpp>

#include <QByteArray>

#include "core/Bus.h"

namespace marlix::server {

class LobbyCore;

// Where a bus engine listens, from --bus: "redis://HOST:PORT" or "nats://HOST:PORT" (the port may
// be left out for the engine's usual one), with the credentials before the host:
// "USER:PASSWORD@" (a Redis ACL user, a NATS user) or "SECRET@" (Redis's password of its default
// user, a NATS token). "tls://HOST:PORT?ca=FILE" is NATS over TLS, its certificate checked against
// the system's authorities or the one in FILE, and against the host.
struct BusAddress
{
    enum class Engine
    {
        Redis,
        Nats
    };
    Engine engine = Engine::Redis;
    std::string host;
    int port = 0;
    std::string user;
    // The password, or the secret alone when there is no user.
    std::string password;
    bool tls = false;
    // The authority that vouches for the engine's certificate; empty: the system's.
    std::string caFile;

    // Throws std::invalid_argument, saying what is wrong.
    static BusAddress parse(const std::string& url);
    // Without the credentials, for the log.
    std::string url() const;
};

// A bus on one engine, driven by the server's io_context.
class EngineBus : public Bus
{
public:
    // Connects and hands what arrives to the core, on the io_context's thread, from then on.
    virtual void start(LobbyCore& core) = 0;
};

// The one place an address picks its engine.
std::unique_ptr<EngineBus> openBus(asio::io_context& io, const BusAddress& address,
                                   std::function<void(const QByteArray&)> log);

} // namespace marlix::server
