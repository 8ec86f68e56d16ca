#include "LobbyServer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include <asio/post.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "TlsContext.h"
#include "core/Peer.h"
#include "wire/EncryptIt.h"
#include "wire/LineFramer.h"

namespace marlix::server {

namespace {

constexpr std::size_t kReadBufferBytes = 64 * 1024;
// Output storage a connection keeps between bursts; more is given back once it is sent.
constexpr qsizetype kKeptOutputBytes = 4096;
// Lines are gathered in chunks of up to this size; a line of a quarter of it or more is kept as it
// is, without a copy.
constexpr qsizetype kOutputChunkBytes = 64 * 1024;
// Pieces of output handed to one write.
constexpr std::size_t kBuffersPerWrite = 64;
constexpr std::size_t kLongestControlLine = 4096;
// An operator's command arrives at once; a connection that sends none is not kept waiting for.
constexpr auto kControlReadTimeout = std::chrono::seconds(5);
// Connections taken from the backlog in one turn of the loop, beside the one the wait brought.
constexpr int kAcceptsPerTurn = 256;
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(100);
// The first byte of a TLS handshake record. Scrambled, it would be a control character no command
// starts with, so on the plain port it can only be a client that speaks TLS.
constexpr char kTlsHandshakeRecord = 0x16;

struct FreeTlsSession
{
    void operator()(SSL* session) const { SSL_free(session); }
};

} // namespace

class LobbyServer::Connection final : public Peer, public std::enable_shared_from_this<Connection>
{
public:
    Connection(LobbyServer& server, asio::ip::tcp::socket socket, const TlsContext* tls)
        : m_server(server), m_socket(std::move(socket)), m_tlsContext(tls)
    {}

    // Where the server keeps it, for a constant-time goodbye.
    std::size_t slot = 0;

    void start()
    {
        asio::error_code ec;
        m_socket.non_blocking(true, ec);
        m_socket.set_option(asio::ip::tcp::no_delay(true), ec);
        const auto remote = m_socket.remote_endpoint(ec);
        m_address = ec ? QByteArray("unknown") : QByteArray::fromStdString(remote.address().to_string());
        // Until a TLS handshake is done nothing is read or sent; the lobby counts the connection in
        // from the start, so its limit per address and its grace for a login hold for a handshake
        // that stalls.
        m_handshaking = m_tlsContext != nullptr;
        m_id = m_server.m_core.connected(*this, m_address);
        if (!m_handshaking) {
            waitReadable();
            return;
        }
        if (m_closeWhenSent)
            return;
        m_tls.reset(m_tlsContext->newSession(m_socket.native_handle()));
        if (!m_tls) {
            m_server.m_log("closing a client for want of memory for its TLS session: " + describe());
            closeNow();
            return;
        }
        handshake();
    }

    // Output waiting for the client, in bytes.
    qsizetype queued() const { return m_queued; }

    void deliver(const QByteArray& wireLine) override
    {
        if (m_closed || m_overflowed)
            return;
        append(wireLine);
        if (m_queued > m_server.m_limits.outputCap) {
            drop("dropping a client that does not read");
            return;
        }
        if (m_server.m_queuedBytes > m_server.m_limits.maxQueuedBytes) {
            m_server.enforceQueuedBudget();
            if (m_overflowed)
                return;
        }
        if (!m_dirty) {
            m_dirty = true;
            m_server.markDirty(shared_from_this());
        }
    }

    void closeAfterFlush() override
    {
        if (m_closed)
            return;
        m_closeWhenSent = true;
        if (!m_dirty) {
            m_dirty = true;
            m_server.markDirty(shared_from_this());
        }
    }

    // A client that stops reading must not grow the server: what waits for it goes, and so does
    // the client.
    void drop(const char* why)
    {
        m_server.m_log(QByteArray(why) + ": " + describe() + ", " + QByteArray::number(m_queued) +
                       " bytes unread, all clients " + QByteArray::number(m_server.m_queuedBytes));
        m_overflowed = true;
        releaseOutput();
        asio::post(m_server.m_io, [self = shared_from_this()] { self->closeNow(); });
    }

    void flush()
    {
        m_dirty = false;
        if (m_closed || m_writeWaiting)
            return;
        if (m_handshaking) {
            // Lines for a client whose handshake is not done wait for it; a goodbye to such a client
            // is never sent in the clear.
            if (m_closeWhenSent)
                closeNow();
            return;
        }
        std::vector<asio::const_buffer>& buffers = m_server.m_writeBuffers;
        while (m_queued > 0) {
            buffers.clear();
            for (std::size_t i = m_front; i < m_chunks.size() && buffers.size() < kBuffersPerWrite; ++i) {
                const qsizetype from = i == m_front ? m_frontSent : 0;
                buffers.emplace_back(m_chunks[i].constData() + from,
                                     static_cast<std::size_t>(m_chunks[i].size() - from));
            }
            asio::error_code ec;
            asio::socket_base::wait_type retryOn = asio::socket_base::wait_write;
            const std::size_t written = send(buffers, ec, retryOn);
            if (ec == asio::error::would_block || ec == asio::error::try_again) {
                m_writeWaiting = true;
                m_socket.async_wait(retryOn, [self = shared_from_this()](asio::error_code error) {
                    self->m_writeWaiting = false;
                    if (!error)
                        self->flush();
                });
                return;
            }
            if (ec) {
                closeNow();
                return;
            }
            consume(static_cast<qsizetype>(written));
        }
        if (m_closeWhenSent)
            closeNow();
    }

    void closeNow()
    {
        if (m_closed)
            return;
        closeSocket();
        leave();
    }

    // Nothing is queued for the client from here on, though the lobby still counts it in until
    // leave().
    void closeSocket()
    {
        m_closed = true;
        releaseOutput();
        asio::error_code ec;
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        m_socket.close(ec);
        m_tls.reset();
    }

    void leave()
    {
        m_server.m_core.disconnected(m_id);
        m_server.forget(this);
    }

private:
    QByteArray describe() const
    {
        return m_address + " (client " + QByteArray::number(static_cast<qulonglong>(m_id)) + ')';
    }

    // Small lines are copied into the last chunk while it has room; a long one is kept as it is.
    void append(const QByteArray& line)
    {
        const bool fits = m_backOwned && m_front < m_chunks.size() &&
                          m_chunks.back().capacity() - m_chunks.back().size() >= line.size();
        if (fits) {
            m_chunks.back().append(line);
        } else if (line.size() >= kOutputChunkBytes / 4) {
            m_chunks.push_back(line);
            m_backOwned = false;
        } else {
            // Chunks grow with the backlog, so a burst costs few allocations and an idle
            // connection little memory.
            QByteArray chunk;
            chunk.reserve(std::clamp(m_queued, kKeptOutputBytes, kOutputChunkBytes));
            chunk.append(line);
            m_chunks.push_back(std::move(chunk));
            m_backOwned = true;
        }
        m_queued += line.size();
        m_server.m_queuedBytes += line.size();
    }

    // Sent chunks are let go at once: a client that reads slowly but steadily holds only what it
    // has not read yet, never all it was sent since its output last ran dry.
    void consume(qsizetype written)
    {
        m_queued -= written;
        m_server.m_queuedBytes -= written;
        while (written > 0) {
            const qsizetype left = m_chunks[m_front].size() - m_frontSent;
            if (written < left) {
                m_frontSent += written;
                return;
            }
            written -= left;
            m_frontSent = 0;
            if (++m_front < m_chunks.size())
                m_chunks[m_front - 1] = QByteArray();
        }
        if (m_queued == 0) {
            // Once everything is out, a small last chunk stays for the next burst.
            QByteArray kept;
            if (m_backOwned && m_chunks.back().capacity() <= kKeptOutputBytes) {
                kept = std::move(m_chunks.back());
                kept.resize(0);
            }
            m_chunks.clear();
            m_front = 0;
            if (!kept.isNull())
                m_chunks.push_back(std::move(kept));
            else
                m_backOwned = false;
        } else if (m_front * 2 > m_chunks.size()) {
            m_chunks.erase(m_chunks.begin(), m_chunks.begin() + static_cast<std::ptrdiff_t>(m_front));
            m_front = 0;
        }
    }

    void releaseOutput()
    {
        m_server.m_queuedBytes -= m_queued;
        m_queued = 0;
        m_chunks = {};
        m_front = 0;
        m_frontSent = 0;
        m_backOwned = false;
    }

    // A wait of an earlier epoch finds its reading done by another road and ends quietly.
    void waitReadable(asio::socket_base::wait_type wait = asio::socket_base::wait_read)
    {
        m_socket.async_wait(wait, [self = shared_from_this(), epoch = m_readEpoch](asio::error_code ec) {
            if (!ec && !self->m_closed && epoch == self->m_readEpoch)
                self->readable();
        });
    }

    void waitThen(asio::socket_base::wait_type wait, void (Connection::*step)())
    {
        m_socket.async_wait(wait, [self = shared_from_this(), step](asio::error_code ec) {
            if (!ec && !self->m_closed)
                (self.get()->*step)();
        });
    }

    void handshake()
    {
        if (m_closeWhenSent)
            return;
        ERR_clear_error();
        const int result = SSL_do_handshake(m_tls.get());
        if (result == 1) {
            m_handshaking = false;
            if (m_queued > 0)
                flush();
            readable();
            return;
        }
        asio::socket_base::wait_type retryOn = asio::socket_base::wait_read;
        const asio::error_code ec = tlsFailure(result, retryOn);
        if (ec == asio::error::would_block) {
            waitThen(retryOn, &Connection::handshake);
            return;
        }
        // A plain client on this port ends here at its first line ("wrong version number").
        m_server.m_log("closing a client whose TLS handshake failed: " + describe() + ": " +
                       QByteArray::fromStdString(m_failure));
        closeNow();
    }

    // What a failed TLS call means for the connection: would_block with the readiness to wait for
    // (the protocol may need to read while sending and the other way round), or the end of it.
    asio::error_code tlsFailure(int result, asio::socket_base::wait_type& retryOn)
    {
        switch (SSL_get_error(m_tls.get(), result)) {
        case SSL_ERROR_WANT_READ:
            retryOn = asio::socket_base::wait_read;
            return asio::error::would_block;
        case SSL_ERROR_WANT_WRITE:
            retryOn = asio::socket_base::wait_write;
            return asio::error::would_block;
        case SSL_ERROR_ZERO_RETURN:
            return asio::error::eof;
        default:
            m_failure = takeTlsErrors();
            return asio::error::connection_aborted;
        }
    }

    // Bytes from the client, opened from their TLS records where it speaks TLS. more tells that
    // bytes may be left over: the socket only says when new ones arrive, so those are read without
    // waiting for it.
    std::size_t receive(std::vector<char>& buffer, asio::error_code& ec, asio::socket_base::wait_type& retryOn,
                        bool& more)
    {
        if (!m_tls) {
            const std::size_t got = m_socket.read_some(asio::buffer(buffer), ec);
            more = got == buffer.size();
            return got;
        }
        // A read opens one record at most: as many as fill the buffer, like one read in the clear.
        std::size_t total = 0;
        while (total < buffer.size()) {
            ERR_clear_error();
            std::size_t got = 0;
            const int result = SSL_read_ex(m_tls.get(), buffer.data() + total, buffer.size() - total, &got);
            if (result != 1) {
                if (total == 0)
                    ec = tlsFailure(result, retryOn);
                // After some bytes, anything but the end of the input is met again by the next read.
                else
                    more = SSL_get_error(m_tls.get(), result) != SSL_ERROR_WANT_READ;
                return total;
            }
            total += got;
        }
        more = true;
        return total;
    }

    // Writes what the socket takes of the buffers. TLS goes a record at a time: a write it could not
    // finish is offered again from the same bytes, which stay at the front of the output until then.
    std::size_t send(const std::vector<asio::const_buffer>& buffers, asio::error_code& ec,
                     asio::socket_base::wait_type& retryOn)
    {
        if (!m_tls)
            return m_socket.write_some(buffers, ec);
        std::size_t total = 0;
        for (const asio::const_buffer& buffer : buffers) {
            ERR_clear_error();
            std::size_t written = 0;
            const int result = SSL_write_ex(m_tls.get(), buffer.data(), buffer.size(), &written);
            if (result != 1) {
                if (total == 0)
                    ec = tlsFailure(result, retryOn);
                return total;
            }
            total += written;
            if (written < buffer.size())
                return total;
        }
        return total;
    }

    // Input keeps being read while the client waits for its budgets, so one that goes on sending is
    // noticed and closed instead of being held back by its kernel buffers for ever.
    void readable()
    {
        if (m_closed || m_closeWhenSent)
            return;
        std::vector<char>& buffer = m_server.m_readBuffer;
        asio::error_code ec;
        asio::socket_base::wait_type retryOn = asio::socket_base::wait_read;
        bool more = false;
        const std::size_t got = receive(buffer, ec, retryOn, more);
        if (ec == asio::error::would_block || ec == asio::error::try_again) {
            waitReadable(retryOn);
            return;
        }
        if (ec) {
            closeNow();
            return;
        }
        if (!m_heard && !m_tls && got > 0 && buffer[0] == kTlsHandshakeRecord) {
            m_server.m_log("closing a client that speaks TLS on the plain port: " + describe());
            closeNow();
            return;
        }
        m_heard = true;
        m_framer.append(QByteArrayView(buffer.data(), static_cast<qsizetype>(got)));
        if (!m_held)
            takeLines();
        else if (m_framer.pendingBytes() > m_server.m_limits.heldInput)
            m_server.m_core.sentTooFast(m_id);
        if (m_closed || m_closeWhenSent)
            return;
        // Bytes left over are read on at once, but while the client waits for its budgets only as
        // new ones arrive, as in the clear: then what is left is read when the wait ends.
        if (more && !m_held) {
            asio::post(m_server.m_io, [self = shared_from_this()] { self->readable(); });
            return;
        }
        m_unread = more;
        waitReadable();
    }

    // Hands the complete lines to the lobby until one leaves the client over a budget; the rest
    // wait that long.
    void takeLines()
    {
        QByteArray line;
        while (!m_closed && !m_closeWhenSent && m_framer.takeLine(line)) {
            if (line.size() > m_server.m_limits.longestLine) {
                tooLong();
                return;
            }
            EncryptIt(line);
            const qint64 waitMs = m_server.m_core.received(m_id, line);
            if (waitMs > 0 && !m_closed && !m_closeWhenSent) {
                m_held = true;
                m_server.after(waitMs, [self = shared_from_this()] {
                    self->m_held = false;
                    self->takeLines();
                    if (self->m_unread && !self->m_held && !self->m_closed && !self->m_closeWhenSent) {
                        self->m_unread = false;
                        ++self->m_readEpoch;
                        self->readable();
                    }
                });
                return;
            }
        }
        if (m_closed || m_closeWhenSent)
            return;
        if (m_framer.pendingBytes() > m_server.m_limits.longestLine) {
            tooLong();
            return;
        }
        if (m_framer.pendingBytes() == 0)
            m_framer.clear();
    }

    void tooLong()
    {
        m_server.m_log("closing a client whose line is too long: " + describe());
        closeNow();
    }

    LobbyServer& m_server;
    asio::ip::tcp::socket m_socket;
    const TlsContext* m_tlsContext;
    std::unique_ptr<SSL, FreeTlsSession> m_tls;
    // Why TLS gave up on the connection, for the log.
    std::string m_failure;
    ClientId m_id = 0;
    QByteArray m_address;
    LineFramer m_framer;
    // What waits to be sent: the chunks from m_front on, the first of them from m_frontSent on.
    std::vector<QByteArray> m_chunks;
    std::size_t m_front = 0;
    qsizetype m_frontSent = 0;
    qsizetype m_queued = 0;
    // The last chunk is this connection's own, so lines may be added to it without a copy of it.
    bool m_backOwned = false;
    // Waiting for its budgets: lines are read but not taken.
    bool m_held = false;
    // Bytes may wait to be read that no news from the socket will announce.
    bool m_unread = false;
    unsigned m_readEpoch = 0;
    bool m_dirty = false;
    bool m_writeWaiting = false;
    bool m_closeWhenSent = false;
    bool m_overflowed = false;
    bool m_closed = false;
    bool m_handshaking = false;
    // Some bytes have come from the client.
    bool m_heard = false;
};

struct LobbyServer::Listener
{
    Listener(asio::io_context& io, const TlsContext* context) : acceptor(io), retry(io), tls(context) {}

    asio::ip::tcp::acceptor acceptor;
    asio::steady_timer retry;
    const TlsContext* tls;
};

LobbyServer::LobbyServer(asio::io_context& io, LobbyCore& core, NetLimits limits, LogPort log)
    : m_io(io), m_core(core), m_limits(limits), m_log(std::move(log)), m_beat(io), m_readBuffer(kReadBufferBytes),
      m_control(io), m_controlRetry(io)
{
    m_writeBuffers.reserve(kBuffersPerWrite);
    beat();
}

LobbyServer::~LobbyServer()
{
    if (!m_controlPath.empty())
        std::remove(m_controlPath.c_str());
}

asio::ip::tcp::endpoint LobbyServer::listen(const asio::ip::tcp::endpoint& endpoint, const TlsContext* tls)
{
    auto listener = std::make_unique<Listener>(m_io, tls);
    asio::ip::tcp::acceptor& acceptor = listener->acceptor;
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    acceptor.non_blocking(true);
    m_listeners.push_back(std::move(listener));
    accept(*m_listeners.back());
    return acceptor.local_endpoint();
}

void LobbyServer::accept(Listener& listener)
{
    listener.acceptor.async_accept([this, &listener](asio::error_code ec, asio::ip::tcp::socket socket) {
        if (m_stopped)
            return;
        if (ec) {
            retryAccept(listener.retry, listener.tls ? "players' TLS" : "players'", ec,
                        [this, &listener] { accept(listener); });
            return;
        }
        adopt(std::move(socket), listener.tls);
        // Every turn of the loop ends with a write to each client that has lines waiting, which
        // takes long with thousands online: taking one connection per turn would let newcomers in
        // at the pace of those writes. Those already waiting come in together.
        for (int i = 0; i < kAcceptsPerTurn; ++i) {
            asio::ip::tcp::socket next(m_io);
            listener.acceptor.accept(next, ec);
            if (ec)
                break;
            adopt(std::move(next), listener.tls);
        }
        accept(listener);
    });
}

void LobbyServer::retryAccept(asio::steady_timer& timer, const char* what, const asio::error_code& error,
                              std::function<void()> acceptAgain)
{
    m_log(QByteArray("accept failed on the ") + what + " socket: " + QByteArray::fromStdString(error.message()));
    timer.expires_after(kAcceptRetryDelay);
    timer.async_wait([this, acceptAgain = std::move(acceptAgain)](asio::error_code ec) {
        if (!ec && !m_stopped)
            acceptAgain();
    });
}

void LobbyServer::adopt(asio::ip::tcp::socket socket, const TlsContext* tls)
{
    auto connection = std::make_shared<Connection>(*this, std::move(socket), tls);
    connection->slot = m_connections.size();
    m_connections.push_back(connection);
    connection->start();
}

void LobbyServer::beat()
{
    m_beat.expires_after(std::chrono::seconds(1));
    m_beat.async_wait([this](asio::error_code ec) {
        if (ec || m_stopped)
            return;
        m_core.tick();
        beat();
    });
}

void LobbyServer::after(qint64 delayMs, std::function<void()> action)
{
    auto timer = std::make_shared<asio::steady_timer>(m_io, std::chrono::milliseconds(delayMs));
    timer->async_wait([timer, action = std::move(action), this](asio::error_code ec) {
        if (!ec && !m_stopped)
            action();
    });
}

void LobbyServer::markDirty(const std::shared_ptr<Connection>& connection)
{
    m_dirty.push_back(connection);
    if (!m_flushPosted) {
        m_flushPosted = true;
        // Runs after the handlers that are ready now, so their lines go out together.
        asio::post(m_io, [this] { flushDirty(); });
    }
}

void LobbyServer::flushDirty()
{
    m_flushPosted = false;
    std::vector<std::shared_ptr<Connection>> dirty;
    dirty.swap(m_dirty);
    for (const auto& connection : dirty)
        connection->flush();
}

void LobbyServer::forget(Connection* connection)
{
    const std::size_t slot = connection->slot;
    m_connections[slot] = std::move(m_connections.back());
    m_connections[slot]->slot = slot;
    m_connections.pop_back();
}

void LobbyServer::enforceQueuedBudget()
{
    std::vector<Connection*> holders;
    for (const auto& connection : m_connections) {
        if (connection->queued() > 0)
            holders.push_back(connection.get());
    }
    std::sort(holders.begin(), holders.end(),
              [](const Connection* a, const Connection* b) { return a->queued() > b->queued(); });
    const qsizetype enough = m_limits.maxQueuedBytes - m_limits.maxQueuedBytes / 8;
    for (Connection* connection : holders) {
        if (m_queuedBytes <= enough)
            break;
        connection->drop("dropping a client that holds the most unread output of all (--max-queued-bytes)");
    }
}

void LobbyServer::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    asio::error_code ec;
    for (const auto& listener : m_listeners) {
        listener->acceptor.close(ec);
        listener->retry.cancel();
    }
    m_control.close(ec);
    m_beat.cancel();
    m_controlRetry.cancel();
    // Every socket closes before the lobby hears of the first departure: otherwise each departure
    // would be queued for everyone still connected, thousands of lines for each of thousands of
    // clients that are about to go as well.
    const auto connections = m_connections;
    for (const auto& connection : connections)
        connection->closeSocket();
    for (const auto& connection : connections)
        connection->leave();
}

void LobbyServer::listenControl(const std::string& path, ControlHandler handler)
{
    std::remove(path.c_str());
    m_control.open();
    m_control.bind(asio::local::stream_protocol::endpoint(path));
    // Only the account that runs the server may give it orders.
    ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
    m_control.listen();
    m_controlPath = path;
    m_controlHandler = std::move(handler);
    acceptControl();
}

void LobbyServer::acceptControl()
{
    m_control.async_accept([this](asio::error_code ec, asio::local::stream_protocol::socket socket) {
        if (m_stopped)
            return;
        if (ec) {
            retryAccept(m_controlRetry, "control", ec, [this] { acceptControl(); });
            return;
        }
        serveControl(std::move(socket));
        acceptControl();
    });
}

void LobbyServer::serveControl(asio::local::stream_protocol::socket socket)
{
    auto peer = std::make_shared<asio::local::stream_protocol::socket>(std::move(socket));
    auto input = std::make_shared<asio::streambuf>(kLongestControlLine);
    auto deadline = std::make_shared<asio::steady_timer>(m_io, kControlReadTimeout);
    deadline->async_wait([peer](asio::error_code ec) {
        if (!ec)
            peer->close(ec);
    });
    asio::async_read_until(
        *peer, *input, '\n', [this, peer, input, deadline](asio::error_code error, std::size_t size) {
            deadline->cancel();
            if (error || m_stopped)
                return;
            QByteArray command(static_cast<qsizetype>(size), Qt::Uninitialized);
            input->sgetn(command.data(), static_cast<std::streamsize>(size));
            command = command.trimmed();
            auto reply = std::make_shared<QByteArray>();
            for (const QByteArray& line : m_controlHandler(command))
                *reply += line + '\n';
            asio::async_write(*peer, asio::buffer(reply->constData(), static_cast<std::size_t>(reply->size())),
                              [peer, reply](asio::error_code, std::size_t) {});
        });
}

} // namespace marlix::server
