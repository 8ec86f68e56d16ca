#pragma once

#include <cstddef>
#include <functional>
#include <set>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <QByteArray>

#include "net/BusEngines.h"

struct redisAsyncContext;

namespace marlix::server {

class LobbyCore;

// The bus on Redis publish/subscribe, driven by the io_context's thread: one connection publishes,
// which keeps this process's order, and one listens. Both log in first (AUTH) when the address
// has credentials; a refusal counts as a lost link. A lost connection is retried every second;
// the lobby hears that the link is down at once and that it is up once the subscriptions stand.
class RedisBus final : public EngineBus
{
public:
    RedisBus(asio::io_context& io, BusAddress address, std::function<void(const QByteArray&)> log);
    ~RedisBus() override;
    RedisBus(const RedisBus&) = delete;
    RedisBus& operator=(const RedisBus&) = delete;

    void start(LobbyCore& core) override;

    void publish(const QByteArray& channel, const QByteArray& message) override;
    void subscribe(const QByteArray& channel) override;
    void unsubscribe(const QByteArray& channel) override;

private:
    static void connected(const redisAsyncContext* context, int status);
    static void disconnected(const redisAsyncContext* context, int status);
    static void subscriptionReply(redisAsyncContext* context, void* reply, void* data);
    static void publishReply(redisAsyncContext* context, void* reply, void* data);
    static void authReply(redisAsyncContext* context, void* reply, void* data);

    void connect();
    redisAsyncContext* open();
    // The connection is up and, where the address has credentials, Redis has taken them.
    void ready(const redisAsyncContext* context);
    void sendSubscription(const char* verb, const QByteArray& channel);
    void checkUp();
    // Drops both connections, tells the lobby, and tries again in a moment.
    void lost(const redisAsyncContext* context, const char* why);
    // Frees the connections still open; their disconnect callbacks find them gone and do nothing.
    void closeAll();

    asio::io_context& m_io;
    BusAddress m_address;
    std::function<void(const QByteArray&)> m_log;
    LobbyCore* m_core = nullptr;
    asio::steady_timer m_retry;
    redisAsyncContext* m_publisher = nullptr;
    redisAsyncContext* m_listener = nullptr;
    bool m_publisherReady = false;
    bool m_listenerReady = false;
    bool m_up = false;
    // One line in the log per outage, not one per attempt.
    bool m_outageLogged = false;
    // Subscriptions not yet confirmed while coming up.
    std::size_t m_unconfirmed = 0;
    // Publications Redis has not answered yet: past a bound the link counts as stalled, so memory
    // stays bounded when Redis stops reading.
    std::size_t m_unanswered = 0;
    std::set<QByteArray> m_channels;
};

} // namespace marlix::server
