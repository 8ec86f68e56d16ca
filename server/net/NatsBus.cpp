/*
 * Carries the lobby's bus over NATS with the cnats client on a single connection whose callbacks
 * run on cnats's threads and only post work to the io_context, where the link state lives. The
 * link counts as up only when a numbered message published to this process's own inbox subject
 * comes back carrying the current round number; keepTrying repeats that round trip every second
 * while down. Disconnects, slow consumers, failed publishes or subscriptions and an overfull
 * routing queue go through stumble or lost, which mark the link down and drop incoming messages
 * until a fresh round trip succeeds.
 */
#include "NatsBus.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>

#include <asio/post.hpp>

#include "core/LobbyCore.h"

namespace marlix::server {

namespace {

constexpr auto kRetryDelay = std::chrono::seconds(1);
constexpr int kReconnectWaitMs = 1000;
// A server that stops answering pings, or stops reading what this process writes, is lost.
constexpr int kPingIntervalMs = 5000;
constexpr std::int64_t kWriteDeadlineMs = 2000;
// cnats's own buffer per subscription, between its reader and its delivery thread.
constexpr int kMostPendingMessages = 65'536;
constexpr int kMostPendingBytes = 16 << 20;
// What may wait for the routing thread, counting a copy's bookkeeping beside its bytes.
constexpr std::size_t kMostQueuedBytes = 64 << 20;
constexpr std::size_t kMessageOverhead = 64;
constexpr std::int64_t kLibraryCloseWaitMs = 5000;

NatsBus& busOf(void* bus)
{
    return *static_cast<NatsBus*>(bus);
}

QByteArray statusText(natsStatus status)
{
    return natsStatus_GetText(status);
}

// Every setup step in start() goes through here, so a failure throws naming the step.
void check(natsStatus status, const char* what)
{
    if (status != NATS_OK)
        throw std::runtime_error(std::string("NATS bus: ") + what + ": " + natsStatus_GetText(status));
}

} // namespace

NatsBus::NatsBus(asio::io_context& io, BusAddress address, std::function<void(const QByteArray&)> log)
    : m_io(io), m_address(std::move(address)), m_log(std::move(log)), m_retry(io)
{}

// A null m_options means start() never created options, so nothing was made. Otherwise
// subscriptions are destroyed before the connection and the connection before its options, and the
// library is closed last.
NatsBus::~NatsBus()
{
    m_core = nullptr;
    if (!m_options)
        return;
    for (const auto& subscription : m_subscriptions)
        natsSubscription_Destroy(subscription.second);
    natsSubscription_Destroy(m_echo);
    natsConnection_Destroy(m_connection);
    natsOptions_Destroy(m_options);
    // Once cnats's threads have ended, none of them reaches for this object any more.
    nats_CloseAndWait(kLibraryCloseWaitMs);
}

void NatsBus::start(LobbyCore& core)
{
    m_core = &core;
    // One delivery thread for every subscription: what one process published on several subjects
    // reaches the lobby in its order.
    check(nats_SetMessageDeliveryPoolSize(1), "delivery pool");
    check(natsOptions_Create(&m_options), "options");
    check(natsOptions_SetURL(m_options, m_address.url().c_str()), "address");
    check(natsOptions_SetName(m_options, "marlix-lobbyd"), "name");
    if (m_address.tls) {
        check(natsOptions_SetSecure(m_options, true), "TLS");
        check(natsOptions_SetExpectedHostname(m_options, m_address.host.c_str()), "TLS host name");
        if (!m_address.caFile.empty())
            check(natsOptions_LoadCATrustedCertificates(m_options, m_address.caFile.c_str()),
                  "the certificate authority of --bus");
    }
    if (!m_address.user.empty())
        check(natsOptions_SetUserInfo(m_options, m_address.user.c_str(), m_address.password.c_str()), "credentials");
    else if (!m_address.password.empty())
        check(natsOptions_SetToken(m_options, m_address.password.c_str()), "token");
    // Puts the subscriptions on the shared delivery pool sized to one thread above, rather than a
    // thread each.
    check(natsOptions_UseGlobalMessageDelivery(m_options, true), "delivery");
    // -1 sets no limit on reconnect attempts.
    check(natsOptions_SetMaxReconnect(m_options, -1), "reconnecting");
    check(natsOptions_SetReconnectWait(m_options, kReconnectWaitMs), "reconnecting");
    // With retry on failed connect, a first connect that fails leaves cnats trying in the
    // background and calling linked once it gets through; the same handler serves reconnects.
    check(natsOptions_SetRetryOnFailedConnect(m_options, true, &NatsBus::linked, this), "connecting");
    check(natsOptions_SetReconnectedCB(m_options, &NatsBus::linked, this), "reconnecting");
    check(natsOptions_SetDisconnectedCB(m_options, &NatsBus::unlinked, this), "disconnecting");
    check(natsOptions_SetErrorHandler(m_options, &NatsBus::failed, this), "errors");
    check(natsOptions_SetPingInterval(m_options, kPingIntervalMs), "pings");
    check(natsOptions_SetWriteDeadline(m_options, kWriteDeadlineMs), "writing");
    natsInbox* inbox = nullptr;
    check(natsInbox_Create(&inbox), "round trips");
    // The inbox name is copied into a QByteArray so the cnats inbox can be freed at once.
    m_echoSubject = inbox;
    natsInbox_Destroy(inbox);

    const natsStatus connected = natsConnection_Connect(&m_connection, m_options);
    // NATS_NOT_YET_CONNECTED is the retrying case set up above: start() returns and the link comes
    // up later, while any other failure throws.
    if (connected == NATS_NOT_YET_CONNECTED) {
        // Says whether the server is not there or refused the credentials.
        const char* why = nullptr;
        natsConnection_GetLastError(m_connection, &why);
        m_log("cannot reach the bus at " + QByteArray::fromStdString(m_address.url()) + " (" +
              QByteArray(why && *why ? why : "no answer") + "): trying every second");
        m_outageLogged = true;
    } else {
        check(connected, "connecting");
    }
    // The first round trip goes out at once; keepTrying repeats it each second until one comes
    // back.
    roundTrip();
    keepTrying();
}

// Both the subscription and its pending limits must succeed; the limits make cnats report a slow
// consumer instead of buffering without bound.
natsSubscription* NatsBus::open(const QByteArray& subject, natsMsgHandler handler)
{
    natsSubscription* subscription = nullptr;
    natsStatus status = natsConnection_Subscribe(&subscription, m_connection, subject.constData(), handler, this);
    if (status == NATS_OK)
        status = natsSubscription_SetPendingLimits(subscription, kMostPendingMessages, kMostPendingBytes);
    if (status == NATS_OK)
        return subscription;
    // lost is posted rather than called so it runs after the roundTrip that called open has
    // published; its increment of m_round then voids that round trip.
    natsSubscription_Destroy(subscription);
    // The round trip after the loss tries again.
    asio::post(m_io, [this, why = "cannot subscribe: " + statusText(status)] { lost(why); });
    return nullptr;
}

void NatsBus::roundTrip()
{
    // Clearing m_stumbled lets received() deliver again; null entries are those not yet taken or
    // failed in open(), so each round trip retries them.
    m_stumbled = false;
    if (!m_echo)
        m_echo = open(m_echoSubject, &NatsBus::echoed);
    for (auto& [channel, subscription] : m_subscriptions) {
        if (!subscription)
            subscription = open(channel, &NatsBus::received);
    }
    // The round number is the payload: with m_round at 4 the message is "5", and only "5" echoed
    // back can bring the link up.
    const QByteArray round = QByteArray::number(static_cast<qulonglong>(++m_round));
    natsConnection_Publish(m_connection, m_echoSubject.constData(), round.constData(), static_cast<int>(round.size()));
}

void NatsBus::keepTrying()
{
    m_retry.expires_after(kRetryDelay);
    m_retry.async_wait([this](asio::error_code ec) {
        // Ends on cancellation or once up; lost() starts a new loop when an up link goes down.
        if (ec || m_up)
            return;
        roundTrip();
        keepTrying();
    });
}

void NatsBus::lost(const QByteArray& why)
{
    if (!m_outageLogged)
        m_log("lost the bus: " + why);
    m_outageLogged = true;
    // A round trip under way proves nothing about the link that comes next.
    ++m_round;
    // keepTrying is restarted only on the change from up to down, since the loop already runs
    // while down.
    if (m_up) {
        m_up = false;
        if (m_core)
            m_core->busChanged(false);
        keepTrying();
    }
}

void NatsBus::received(natsConnection*, natsSubscription*, natsMsg* message, void* bus)
{
    NatsBus& self = busOf(bus);
    // While stumbled, messages are dropped until roundTrip clears the flag.
    if (self.m_stumbled) {
        natsMsg_Destroy(message);
        return;
    }
    QByteArray channel(natsMsg_GetSubject(message));
    QByteArray payload(natsMsg_GetData(message), natsMsg_GetDataLength(message));
    natsMsg_Destroy(message);
    const std::size_t cost = static_cast<std::size_t>(channel.size() + payload.size()) + kMessageOverhead;
    // fetch_add returns the total before this message, so the check is on the total including it;
    // past the bound the reservation is undone and the link is given up.
    if (self.m_queuedBytes.fetch_add(cost) + cost > kMostQueuedBytes) {
        self.m_queuedBytes -= cost;
        self.stumble("the server fell behind the bus");
        return;
    }
    // The cost is released when the handler runs, delivered or not; delivery needs the link up and
    // a lobby at that moment.
    asio::post(self.m_io, [&self, cost, channel = std::move(channel), payload = std::move(payload)] {
        self.m_queuedBytes -= cost;
        if (self.m_up && self.m_core)
            self.m_core->busMessage(channel, payload);
    });
}

void NatsBus::echoed(natsConnection*, natsSubscription*, natsMsg* message, void* bus)
{
    NatsBus& self = busOf(bus);
    bool number = false;
    const std::uint64_t round =
        QByteArray(natsMsg_GetData(message), natsMsg_GetDataLength(message)).toULongLong(&number);
    natsMsg_Destroy(message);
    // A payload that is not a number is not a round trip and is ignored.
    if (!number)
        return;
    asio::post(self.m_io, [&self, round] {
        // Only the latest round counts, and only while down: an echo of round 4 arriving after
        // round 5 was sent changes nothing.
        if (self.m_up || round != self.m_round || !self.m_core)
            return;
        self.m_up = true;
        self.m_outageLogged = false;
        self.m_log("bus connected to " + QByteArray::fromStdString(self.m_address.url()));
        self.m_core->busChanged(true);
    });
}

void NatsBus::linked(natsConnection*, void* bus)
{
    NatsBus& self = busOf(bus);
    asio::post(self.m_io, [&self] {
        // Ignored while up; otherwise a round trip goes out at once instead of waiting for the
        // timer.
        if (!self.m_up)
            self.roundTrip();
    });
}

void NatsBus::unlinked(natsConnection*, void* bus)
{
    NatsBus& self = busOf(bus);
    asio::post(self.m_io, [&self] { self.lost("the connection closed"); });
}

void NatsBus::failed(natsConnection*, natsSubscription*, natsStatus status, void* bus)
{
    // A slow consumer means a subscription passed the pending limits set in open().
    busOf(bus).stumble(status == NATS_SLOW_CONSUMER ? QByteArray("the server fell behind the bus")
                                                    : statusText(status));
}

void NatsBus::stumble(const QByteArray& why)
{
    // exchange lets only the first stumble post lost until roundTrip clears the flag, so a burst
    // of failures posts once.
    if (!m_stumbled.exchange(true))
        asio::post(m_io, [this, why] { lost(why); });
}

void NatsBus::publish(const QByteArray& channel, const QByteArray& message)
{
    // Messages published while the link is down are dropped, not held.
    if (!m_up)
        return;
    const natsStatus status = natsConnection_Publish(m_connection, channel.constData(), message.constData(),
                                                     static_cast<int>(message.size()));
    if (status != NATS_OK)
        stumble("cannot publish: " + statusText(status));
}

void NatsBus::subscribe(const QByteArray& channel)
{
    // Before start(), the first round trip makes it.
    const auto [entry, added] = m_subscriptions.emplace(channel, nullptr);
    // A duplicate channel is ignored. After start() the subscription is taken at once; if open()
    // fails the entry stays null and the next round trip tries again.
    if (added && m_connection)
        entry->second = open(channel, &NatsBus::received);
}

void NatsBus::unsubscribe(const QByteArray& channel)
{
    const auto entry = m_subscriptions.find(channel);
    if (entry == m_subscriptions.end())
        return;
    // Takes the interest from the server too.
    natsSubscription_Destroy(entry->second);
    m_subscriptions.erase(entry);
}

} // namespace marlix::server
