#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <QByteArray>

#include <nats/nats.h>

#include "net/BusEngines.h"

namespace marlix::server {

// The bus on NATS, through cnats on one connection, which keeps this process's order. cnats reads,
// reconnects and delivers on threads of its own; everything that reaches the lobby is posted to the
// io_context's thread, in the order it arrived on every subject alike. The lobby hears that the
// link is down at once, and that it is up once a message sent to this process itself came back
// through every subscription made before it.
class NatsBus final : public EngineBus
{
public:
    NatsBus(asio::io_context& io, BusAddress address, std::function<void(const QByteArray&)> log);
    ~NatsBus() override;
    NatsBus(const NatsBus&) = delete;
    NatsBus& operator=(const NatsBus&) = delete;

    void start(LobbyCore& core) override;

    void publish(const QByteArray& channel, const QByteArray& message) override;
    void subscribe(const QByteArray& channel) override;
    void unsubscribe(const QByteArray& channel) override;

private:
    // On cnats's threads.
    static void received(natsConnection* connection, natsSubscription* subscription, natsMsg* message, void* bus);
    static void echoed(natsConnection* connection, natsSubscription* subscription, natsMsg* message, void* bus);
    static void linked(natsConnection* connection, void* bus);
    static void unlinked(natsConnection* connection, void* bus);
    static void failed(natsConnection* connection, natsSubscription* subscription, natsStatus status, void* bus);
    // Drops what arrives until the next round trip and tells the routing thread the link is lost:
    // a message missed leaves the lobby out of step, as a lost connection does.
    void stumble(const QByteArray& why);

    // On the routing thread.
    natsSubscription* open(const QByteArray& subject, natsMsgHandler handler);
    // Makes the subscriptions still missing and sends a message to this process itself.
    void roundTrip();
    void lost(const QByteArray& why);
    // A round trip every second until one comes back.
    void keepTrying();

    asio::io_context& m_io;
    BusAddress m_address;
    std::function<void(const QByteArray&)> m_log;
    LobbyCore* m_core = nullptr;
    asio::steady_timer m_retry;
    natsOptions* m_options = nullptr;
    natsConnection* m_connection = nullptr;
    // Where this process's round trips come back; nobody else listens there.
    QByteArray m_echoSubject;
    natsSubscription* m_echo = nullptr;
    // Null until cnats took the subscription.
    std::map<QByteArray, natsSubscription*> m_subscriptions;
    // The round trip that brings the link up; an older one coming back late counts for nothing.
    std::uint64_t m_round = 0;
    bool m_up = false;
    // One line in the log per outage, not one per attempt.
    bool m_outageLogged = false;
    // Messages posted to the routing thread and not handled yet, with their bookkeeping: past a
    // bound the routing thread has fallen behind, so memory stays bounded when it stops reading.
    std::atomic<std::size_t> m_queuedBytes{0};
    std::atomic<bool> m_stumbled{false};
};

} // namespace marlix::server
