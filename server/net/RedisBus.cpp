/*
 * Carries the lobby's bus over Redis pub/sub with two hiredis asynchronous connections: one
 * publishes, the other subscribes and listens. Watch and attach drive hiredis from the io_context,
 * so every callback here runs on the io_context's thread. The link counts as up once both
 * connections are ready, authenticated when a password is set, and the listener's SUBSCRIBE for
 * each known channel has been confirmed. Losing either connection frees both, tells the lobby, and
 * reconnects both a second later.
 */
#include "RedisBus.h"

#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include <asio/posix/stream_descriptor.hpp>

#include <hiredis/async.h>
#include <hiredis/hiredis.h>

#include "core/LobbyCore.h"

namespace marlix::server {

namespace {

constexpr auto kRetryDelay = std::chrono::seconds(1);
// Publishes sent without a reply yet; reaching this many treats the server as gone.
constexpr std::size_t kMostUnanswered = 100'000;

// Watches one hiredis connection's socket on the io_context and calls hiredis when it is ready.
// hiredis asks for reading and writing through the hooks below and ends the watch through
// cleanup() when it frees the connection, possibly from inside one of its own handlers: waits still
// pending then find the watch closed.
struct Watch
{
    Watch(asio::io_context& io, redisAsyncContext* connection) : descriptor(io, connection->c.fd), context(connection)
    {}

    asio::posix::stream_descriptor descriptor;
    redisAsyncContext* context;
    // False once hiredis freed the connection; waits still pending then leave it alone.
    bool open = true;
    // What hiredis currently asks for, set and cleared through its hooks.
    bool reading = false;
    bool writing = false;
    // An async_wait is pending for that direction, so a second one is never started.
    bool readArmed = false;
    bool writeArmed = false;
};

// Keeps at most one read wait pending; the handler's copy of the shared pointer keeps the Watch
// alive past cleanup(). After each read the wait is armed again unless hiredis freed the
// connection or stopped reading during it.
void armRead(const std::shared_ptr<Watch>& watch)
{
    if (watch->readArmed || !watch->reading || !watch->open)
        return;
    watch->readArmed = true;
    watch->descriptor.async_wait(asio::posix::stream_descriptor::wait_read, [watch](asio::error_code ec) {
        watch->readArmed = false;
        if (ec || !watch->open || !watch->reading)
            return;
        redisAsyncHandleRead(watch->context);
        armRead(watch);
    });
}

// Same as armRead for writability; the loop ends once delWrite clears writing.
void armWrite(const std::shared_ptr<Watch>& watch)
{
    if (watch->writeArmed || !watch->writing || !watch->open)
        return;
    watch->writeArmed = true;
    watch->descriptor.async_wait(asio::posix::stream_descriptor::wait_write, [watch](asio::error_code ec) {
        watch->writeArmed = false;
        if (ec || !watch->open || !watch->writing)
            return;
        redisAsyncHandleWrite(watch->context);
        armWrite(watch);
    });
}

std::shared_ptr<Watch>& watchOf(void* data)
{
    return *static_cast<std::shared_ptr<Watch>*>(data);
}

void attach(asio::io_context& io, redisAsyncContext* context)
{
    // The hooks get only a void*, so ev.data holds a heap-allocated shared pointer that shares
    // ownership with pending waits; cleanup() deletes it.
    context->ev.data = new std::shared_ptr<Watch>(std::make_shared<Watch>(io, context));
    context->ev.addRead = [](void* data) {
        watchOf(data)->reading = true;
        armRead(watchOf(data));
    };
    context->ev.delRead = [](void* data) { watchOf(data)->reading = false; };
    context->ev.addWrite = [](void* data) {
        watchOf(data)->writing = true;
        armWrite(watchOf(data));
    };
    context->ev.delWrite = [](void* data) { watchOf(data)->writing = false; };
    context->ev.cleanup = [](void* data) {
        auto* holder = static_cast<std::shared_ptr<Watch>*>(data);
        Watch& watch = **holder;
        watch.open = false;
        // hiredis closes the socket itself.
        watch.descriptor.release();
        delete holder;
    };
}

RedisBus& busOf(const redisAsyncContext* context)
{
    return *static_cast<RedisBus*>(context->data);
}

} // namespace

RedisBus::RedisBus(asio::io_context& io, BusAddress address, std::function<void(const QByteArray&)> log)
    : m_io(io), m_address(std::move(address)), m_log(std::move(log)), m_retry(io)
{}

RedisBus::~RedisBus()
{
    m_core = nullptr;
    closeAll();
}

void RedisBus::start(LobbyCore& core)
{
    m_core = &core;
    connect();
}

redisAsyncContext* RedisBus::open()
{
    redisAsyncContext* context = redisAsyncConnect(m_address.host.c_str(), m_address.port);
    // A null context and one returned with err set are both treated as failure; the outage is
    // logged once.
    if (!context || context->err) {
        if (!m_outageLogged)
            m_log("cannot reach the bus: " + QByteArray(context ? context->errstr : "out of memory"));
        m_outageLogged = true;
        if (context)
            redisAsyncFree(context);
        return nullptr;
    }
    // busOf() reads the bus back from data in every callback.
    context->data = this;
    attach(m_io, context);
    redisAsyncSetConnectCallback(context, &RedisBus::connected);
    redisAsyncSetDisconnectCallback(context, &RedisBus::disconnected);
    return context;
}

void RedisBus::connect()
{
    m_publisher = open();
    // The listener is opened only if the publisher was; a null context always counts as current in
    // lost(), which frees whichever was made and schedules the retry.
    m_listener = m_publisher ? open() : nullptr;
    if (!m_listener)
        lost(nullptr, "cannot connect");
}

void RedisBus::connected(const redisAsyncContext* context, int status)
{
    RedisBus& bus = busOf(context);
    if (status != REDIS_OK) {
        bus.lost(context, context->errstr);
        return;
    }
    if (bus.m_address.password.empty()) {
        bus.ready(context);
        return;
    }
    const BusAddress& address = bus.m_address;
    // With a user the command is AUTH user password, three arguments; without one it is AUTH
    // password and the third array entry goes unused, so no user and password pw sends AUTH pw.
    const bool named = !address.user.empty();
    std::array<const char*, 3> arguments{"AUTH", named ? address.user.c_str() : address.password.c_str(),
                                         address.password.c_str()};
    const std::array<std::size_t, 3> lengths{4, named ? address.user.size() : address.password.size(),
                                             address.password.size()};
    // hiredis takes a const context in its callbacks but a mutable one for commands.
    redisAsyncCommandArgv(const_cast<redisAsyncContext*>(context), &RedisBus::authReply, nullptr, named ? 3 : 2,
                          arguments.data(), lengths.data());
}

void RedisBus::authReply(redisAsyncContext* context, void* reply, void*)
{
    const auto* answer = static_cast<const redisReply*>(reply);
    RedisBus& bus = busOf(context);
    // Replies can reach a connection already freed or replaced; those are ignored.
    if (context != bus.m_publisher && context != bus.m_listener)
        return;
    if (!answer || answer->type == REDIS_REPLY_ERROR) {
        const QByteArray why = answer ? QByteArray(answer->str, static_cast<qsizetype>(answer->len)) : "no answer";
        bus.lost(context, ("Redis refused the credentials: " + why).constData());
        return;
    }
    bus.ready(context);
}

void RedisBus::ready(const redisAsyncContext* context)
{
    if (context == m_publisher) {
        m_publisherReady = true;
    } else if (context == m_listener) {
        m_listenerReady = true;
        // Each SUBSCRIBE must be confirmed before checkUp reports up: with three channels the link
        // waits for three confirmations, with none it is up as soon as both connections are ready.
        m_unconfirmed = m_channels.size();
        for (const QByteArray& channel : m_channels)
            sendSubscription("SUBSCRIBE", channel);
    }
    checkUp();
}

void RedisBus::disconnected(const redisAsyncContext* context, int status)
{
    // REDIS_OK here means an orderly close, any other status an error described in errstr.
    busOf(context).lost(context, status == REDIS_OK ? "closed" : context->errstr);
}

void RedisBus::lost(const redisAsyncContext* context, const char* why)
{
    // Only a connection still in use counts; freeing the other one below comes back here as well.
    if (context && context != m_publisher && context != m_listener)
        return;
    // The lost connection's slot is cleared first so closeAll() frees only the other one.
    if (m_publisher == context)
        m_publisher = nullptr;
    if (m_listener == context)
        m_listener = nullptr;
    closeAll();
    m_publisherReady = m_listenerReady = false;
    // Publishes sent on the old connection are no longer awaited, so the count starts over.
    m_unanswered = 0;
    if (!m_outageLogged)
        m_log("lost the bus: " + QByteArray(why));
    m_outageLogged = true;
    if (m_up) {
        m_up = false;
        if (m_core)
            m_core->busChanged(false);
    }
    // With no lobby, as after the destructor cleared it, there is no retry.
    if (!m_core)
        return;
    m_retry.expires_after(kRetryDelay);
    m_retry.async_wait([this](asio::error_code ec) {
        // Connects again only if no connection was made in the meantime.
        if (!ec && !m_publisher && !m_listener)
            connect();
    });
}

void RedisBus::closeAll()
{
    // Each slot is emptied before its free, so a disconnect callback raised by the free finds the
    // connection no longer in use and returns.
    for (redisAsyncContext** slot : {&m_publisher, &m_listener}) {
        if (redisAsyncContext* open = std::exchange(*slot, nullptr))
            redisAsyncFree(open);
    }
}

void RedisBus::checkUp()
{
    // The log line and the lobby's notice come once per outage, on the first call that finds
    // everything in place.
    if (m_up || !m_publisherReady || !m_listenerReady || m_unconfirmed > 0)
        return;
    m_up = true;
    m_outageLogged = false;
    m_log("bus connected to " + QByteArray::fromStdString(m_address.host) + ':' + QByteArray::number(m_address.port));
    m_core->busChanged(true);
}

void RedisBus::sendSubscription(const char* verb, const QByteArray& channel)
{
    std::array<const char*, 2> arguments{verb, channel.constData()};
    const std::array<std::size_t, 2> lengths{std::strlen(verb), static_cast<std::size_t>(channel.size())};
    // In subscriber mode hiredis hands both the confirmation and every later message on that
    // channel to subscriptionReply.
    redisAsyncCommandArgv(m_listener, &RedisBus::subscriptionReply, nullptr, 2, arguments.data(), lengths.data());
}

void RedisBus::subscriptionReply(redisAsyncContext* context, void* reply, void*)
{
    const auto* answer = static_cast<const redisReply*>(reply);
    RedisBus& bus = busOf(context);
    // Pub/sub replies are three-element arrays of kind, channel and payload or count; anything
    // else, or a reply on a listener no longer current, is ignored.
    if (!answer || answer->type != REDIS_REPLY_ARRAY || answer->elements != 3 || context != bus.m_listener)
        return;
    const redisReply* kind = answer->element[0];
    const redisReply* channel = answer->element[1];
    const redisReply* message = answer->element[2];
    if (kind->type != REDIS_REPLY_STRING || channel->type != REDIS_REPLY_STRING)
        return;
    const QByteArrayView what(kind->str, static_cast<qsizetype>(kind->len));
    // Messages are passed on only while up; unsubscribe confirmations fall through and are
    // ignored.
    if (what == "message" && message->type == REDIS_REPLY_STRING && bus.m_up) {
        bus.m_core->busMessage(QByteArrayView(channel->str, static_cast<qsizetype>(channel->len)),
                               QByteArrayView(message->str, static_cast<qsizetype>(message->len)));
    } else if (what == "subscribe" && bus.m_unconfirmed > 0) {
        --bus.m_unconfirmed;
        bus.checkUp();
    }
}

void RedisBus::publishReply(redisAsyncContext* context, void* reply, void*)
{
    RedisBus& bus = busOf(context);
    // Only replies on the current publisher count, and the guard keeps late ones from taking the
    // count below zero after a reset.
    if (reply && context == bus.m_publisher && bus.m_unanswered > 0)
        --bus.m_unanswered;
}

void RedisBus::publish(const QByteArray& channel, const QByteArray& message)
{
    if (!m_up)
        return;
    // At kMostUnanswered outstanding publishes the server is treated as gone and both connections
    // are dropped.
    if (m_unanswered >= kMostUnanswered) {
        lost(m_publisher, "Redis stopped answering");
        return;
    }
    std::array<const char*, 3> arguments{"PUBLISH", channel.constData(), message.constData()};
    const std::array<std::size_t, 3> lengths{7, static_cast<std::size_t>(channel.size()),
                                             static_cast<std::size_t>(message.size())};
    // Only commands hiredis accepted are counted, matching the replies publishReply will see.
    if (redisAsyncCommandArgv(m_publisher, &RedisBus::publishReply, nullptr, 3, arguments.data(), lengths.data()) ==
        REDIS_OK)
        ++m_unanswered;
}

void RedisBus::subscribe(const QByteArray& channel)
{
    // Duplicates are ignored. Before the listener is ready the channel is only remembered and
    // ready() subscribes it; when ready but not yet up, one more confirmation is awaited before
    // checkUp reports up.
    if (m_channels.insert(channel).second && m_listenerReady) {
        if (!m_up)
            ++m_unconfirmed;
        sendSubscription("SUBSCRIBE", channel);
    }
}

void RedisBus::unsubscribe(const QByteArray& channel)
{
    // Unknown channels are ignored; without a ready listener, removing the channel from m_channels
    // is enough, since ready() subscribes only what remains.
    if (m_channels.erase(channel) > 0 && m_listenerReady)
        sendSubscription("UNSUBSCRIBE", channel);
}

} // namespace marlix::server
