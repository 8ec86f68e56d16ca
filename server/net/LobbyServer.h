#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <asio/buffer.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/steady_timer.hpp>

#include <QByteArray>

#include "core/LobbyCore.h"

namespace marlix::server {

class TlsContext;

struct NetLimits
{
    // A line longer than this closes the connection: no honest client sends one.
    qsizetype longestLine = 64 * 1024;
    // Input a client sent while it waits for its command budgets; past it the client is closed.
    // A person's client never gets near it: it sends a few lines, then waits for their answers.
    qsizetype heldInput = 128 * 1024;
    // Output waiting for a client that does not read; past it the client is dropped. The login
    // snapshot of everyone online (some 30 bytes a player) must fit well below it.
    qsizetype outputCap = 8 * 1024 * 1024;
    // Output waiting for all clients together. Past it the clients holding the most are dropped
    // until an eighth of it is free again: many slow readers together must not take the machine's
    // memory, each under its own cap.
    qsizetype maxQueuedBytes = qsizetype(256) * 1024 * 1024;
};

// Answers one line of the operator's control socket with the lines of its reply.
using ControlHandler = std::function<std::vector<QByteArray>(const QByteArray& command)>;
// One line of the server's log; the port adds the time.
using LogPort = std::function<void(const QByteArray&)>;

// The lobby's network: accepts clients on TCP, plain or in TLS, cuts and unscrambles their lines for the core and
// sends the core's lines back, all on the thread that runs the io_context. Lines for one client are
// gathered and written together once the handlers that are ready have run, so a burst of events
// costs one write per client instead of one per line.
class LobbyServer
{
public:
    LobbyServer(asio::io_context& io, LobbyCore& core, NetLimits limits, LogPort log);
    ~LobbyServer();
    LobbyServer(const LobbyServer&) = delete;
    LobbyServer& operator=(const LobbyServer&) = delete;

    // Starts listening, for TLS when tls is given (it must outlive the server); throws
    // asio::system_error when the address cannot be bound. Gives the address bound.
    asio::ip::tcp::endpoint listen(const asio::ip::tcp::endpoint& endpoint, const TlsContext* tls = nullptr);
    // Output waiting for any client, in bytes.
    qsizetype queuedBytes() const { return m_queuedBytes; }
    // The operator's socket: one command line in, the reply out, closed.
    void listenControl(const std::string& path, ControlHandler handler);
    // Closes every connection and stops listening; run() returns once the handlers have ended.
    void stop();

    // The timer service the core's ports use.
    void after(qint64 delayMs, std::function<void()> action);

    class Connection;

private:
    friend class Connection;

    struct Listener;

    void accept(Listener& listener);
    void adopt(asio::ip::tcp::socket socket, const TlsContext* tls);
    void beat();
    void markDirty(const std::shared_ptr<Connection>& connection);
    void flushDirty();
    void forget(Connection* connection);
    // Keeps the output of all clients within the budget by dropping those holding the most.
    void enforceQueuedBudget();
    // After an accept error (out of descriptors, most likely): waits a moment instead of spinning on
    // the error, then accepts again.
    void retryAccept(asio::steady_timer& timer, const char* what, const asio::error_code& error,
                     std::function<void()> acceptAgain);
    void acceptControl();
    void serveControl(asio::local::stream_protocol::socket socket);

    asio::io_context& m_io;
    LobbyCore& m_core;
    NetLimits m_limits;
    LogPort m_log;
    // Output waiting for any client, in bytes.
    qsizetype m_queuedBytes = 0;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    asio::steady_timer m_beat;
    std::vector<std::shared_ptr<Connection>> m_connections;
    std::vector<std::shared_ptr<Connection>> m_dirty;
    bool m_flushPosted = false;
    bool m_stopped = false;
    // One read buffer for every connection: reads happen one at a time on this thread, and an idle
    // connection then holds no buffer of its own.
    std::vector<char> m_readBuffer;
    // The pieces of one write, kept for the next.
    std::vector<asio::const_buffer> m_writeBuffers;

    asio::local::stream_protocol::acceptor m_control;
    asio::steady_timer m_controlRetry;
    std::string m_controlPath;
    ControlHandler m_controlHandler;
};

} // namespace marlix::server
