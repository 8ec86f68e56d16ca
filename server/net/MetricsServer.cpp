/*
 * Serves Prometheus text metrics over a minimal HTTP/1.1 exchange on an asio acceptor.
 * MetricsServer accepts connections one after another and hands each socket to an Exchange owned
 * through shared pointers. The Exchange reads one request head, answers it with a single write and
 * shuts the socket down. A counter shared between the server and its exchanges caps how many are
 * alive at once. For each served request, renderMetrics turns the MetricsSample returned by the
 * server's sample callback into exposition text, and sampleProcess fills in the process's CPU time
 * and resident memory.
 */
#include "MetricsServer.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string_view>

#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

namespace marlix::server {

namespace {

// A monitoring system's request is a few hundred bytes; anything larger is not one.
constexpr std::size_t kLongestRequest = 8192;
// Bounds the read of the request head and, armed again in answer(), the write of the reply; on
// expiry the socket is closed, which ends the pending operation.
constexpr auto kRequestTimeout = std::chrono::seconds(5);
// Scrapers come one at a time; more at once than this are turned away at once.
constexpr int kMostExchanges = 16;

struct Metric
{
    const char* name;
    const char* type;
    const char* help;
};

// Writes the HELP and TYPE lines that precede a family's samples, e.g. "# HELP
// marlix_lobbyd_connections Open player connections." then "# TYPE marlix_lobbyd_connections
// gauge".
void family(std::string& out, const Metric& metric)
{
    out += "# HELP ";
    out += metric.name;
    out += ' ';
    out += metric.help;
    out += "\n# TYPE ";
    out += metric.name;
    out += ' ';
    out += metric.type;
    out += '\n';
}

// Appends one sample line with the labels straight after the name, e.g.
// marlix_lobbyd_logins_total{result="ok"} 12; std::to_string prints a double with six decimals, so
// 3.25 CPU seconds becomes 3.250000.
template <typename Number> void value(std::string& out, const char* name, Number number, const char* labels = "")
{
    out += name;
    out += labels;
    out += ' ';
    out += std::to_string(number);
    out += '\n';
}

template <typename Number> void metric(std::string& out, const Metric& metric, Number number)
{
    family(out, metric);
    value(out, metric.name, number);
}

// Content-Length is the body's byte count, and Connection: close tells the client nothing follows;
// each header in headers must end with CRLF, because the blank line that closes the head is
// appended right after them.
std::string response(std::string_view status, std::string_view headers, std::string_view body)
{
    std::string text = "HTTP/1.1 ";
    text += status;
    text += "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    text += headers;
    text += "\r\n";
    text += body;
    return text;
}

} // namespace

std::string renderMetrics(const MetricsSample& sample)
{
    std::string out;
    out.reserve(2048);
    metric(out, {"marlix_lobbyd_connections", "gauge", "Open player connections."}, sample.lobby.connections);
    metric(out, {"marlix_lobbyd_players_online", "gauge", "Players logged in to the lobby."}, sample.lobby.online);
    metric(out, {"marlix_lobbyd_lines_received_total", "counter", "Lines received from players."},
           sample.lobby.linesIn);
    metric(out, {"marlix_lobbyd_lines_sent_total", "counter", "Lines sent to players."}, sample.lobby.linesDelivered);
    // Logins are one family with two labelled series, so HELP and TYPE are written once and
    // value() is called once per result.
    constexpr Metric logins{"marlix_lobbyd_logins_total", "counter", "Logins answered, by result."};
    family(out, logins);
    value(out, logins.name, sample.lobby.logins, "{result=\"ok\"}");
    value(out, logins.name, sample.lobby.loginsFailed, "{result=\"failed\"}");
    metric(out, {"marlix_lobbyd_accounts_created_total", "counter", "Accounts made by players."},
           sample.lobby.accountsCreated);
    metric(out, {"marlix_lobbyd_output_queued_bytes", "gauge", "Output waiting for players that have not read it."},
           sample.outputQueuedBytes);
    metric(out,
           {"marlix_lobbyd_account_jobs_waiting", "gauge",
            "Password checks and account writes waiting for the hashing workers."},
           sample.accountJobsWaiting);
    // When busUp holds no value the bus gauge is left out entirely rather than reported as 0.
    if (sample.lobby.busUp)
        metric(out, {"marlix_lobbyd_bus_up", "gauge", "1 while the link to the other servers of the lobby is up."},
               *sample.lobby.busUp ? 1 : 0);
    metric(out, {"process_cpu_seconds_total", "counter", "User and system CPU time spent, in seconds."},
           sample.cpuSeconds);
    metric(out, {"process_resident_memory_bytes", "gauge", "Resident memory, in bytes."}, sample.residentBytes);
    return out;
}

void sampleProcess(MetricsSample& sample)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Adds the microseconds as a fraction: tv_sec 3 and tv_usec 250000 give 3.25 seconds.
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    sample.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // statm's second field: resident pages now (getrusage only knows the peak).
    if (std::FILE* statm = std::fopen("/proc/self/statm", "re")) {
        long long size = 0;
        long long resident = 0;
        // Both fields must parse, otherwise residentBytes keeps its previous value; pages times
        // page size, so 2500 resident pages of 4096 bytes give 10240000 bytes. The "e" in the open
        // mode makes the file close-on-exec under glibc.
        if (std::fscanf(statm, "%lld %lld", &size, &resident) == 2)
            sample.residentBytes = resident * sysconf(_SC_PAGESIZE);
        std::fclose(statm);
    }
}

// One scrape, kept alive by the shared pointers its pending handlers capture; it counts itself in
// the server's open counter for its lifetime, and because that counter is a shared_ptr copied in,
// the decrement stays valid even if the exchange outlives the server.
class MetricsServer::Exchange : public std::enable_shared_from_this<Exchange>
{
public:
    Exchange(MetricsServer& server, asio::ip::tcp::socket socket)
        : m_server(server), m_socket(std::move(socket)), m_input(kLongestRequest),
          m_deadline(server.m_io, kRequestTimeout), m_open(server.m_open)
    {
        ++*m_open;
    }
    ~Exchange() { --*m_open; }

    void start()
    {
        // The timer and the read race: the timer closing the socket makes the read fail, and a
        // finished read cancels the timer, whose handler then sees an error and does nothing.
        m_deadline.async_wait([self = shared_from_this()](asio::error_code ec) {
            if (!ec)
                self->m_socket.close(ec);
        });
        asio::async_read_until(m_socket, m_input, "\r\n\r\n",
                               [self = shared_from_this()](asio::error_code ec, std::size_t size) {
                                   self->m_deadline.cancel();
                                   // Any other error, such as the socket closed by the deadline,
                                   // gets no reply; the exchange ends when its last handler
                                   // returns.
                                   if (ec == asio::error::not_found)
                                       self->answer(response("431 Request Header Fields Too Large", "", ""));
                                   else if (!ec)
                                       self->answer(self->reply(size));
                               });
    }

private:
    // size counts the bytes up to and including the blank line. For "GET /metrics?x=1 HTTP/1.1"
    // the method is GET and the target /metrics?x=1, whose query is cut before comparing; a
    // request line with no space makes the whole line the method, so it gets 405.
    std::string reply(std::size_t size)
    {
        const auto* begin = static_cast<const char*>(m_input.data().data());
        const std::string_view head(begin, size);
        const std::string_view requestLine = head.substr(0, head.find("\r\n"));
        const std::size_t space = requestLine.find(' ');
        const std::string_view method = requestLine.substr(0, space);
        std::string_view target = space == std::string_view::npos ? std::string_view() : requestLine.substr(space + 1);
        target = target.substr(0, target.find(' '));
        if (method != "GET")
            return response("405 Method Not Allowed", "Allow: GET\r\n", "");
        if (target.substr(0, target.find('?')) != "/metrics")
            return response("404 Not Found", "Content-Type: text/plain\r\n", "only /metrics is served here\n");
        // The sample is taken only for a GET of /metrics, so refused requests cost no sampling.
        return response("200 OK", "Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n",
                        renderMetrics(m_server.m_sample()));
    }

    // m_reply holds the text because async_write only refers to the buffer until it completes; the
    // deadline is armed afresh so a peer that never reads cannot hold the exchange open.
    void answer(std::string text)
    {
        m_reply = std::move(text);
        m_deadline.expires_after(kRequestTimeout);
        m_deadline.async_wait([self = shared_from_this()](asio::error_code ec) {
            if (!ec)
                self->m_socket.close(ec);
        });
        asio::async_write(m_socket, asio::buffer(m_reply), [self = shared_from_this()](asio::error_code, std::size_t) {
            asio::error_code ignored;
            self->m_deadline.cancel();
            // Success or not, completion stops the deadline and shuts both directions; the socket
            // itself closes when the last handler releases the Exchange.
            self->m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        });
    }

    MetricsServer& m_server;
    asio::ip::tcp::socket m_socket;
    asio::streambuf m_input;
    asio::steady_timer m_deadline;
    std::shared_ptr<int> m_open;
    std::string m_reply;
};

MetricsServer::MetricsServer(asio::io_context& io, std::function<MetricsSample()> sample)
    : m_io(io), m_sample(std::move(sample)), m_acceptor(io), m_acceptRetry(io), m_open(std::make_shared<int>(0))
{}

MetricsServer::~MetricsServer()
{
    stop();
}

void MetricsServer::listen(const asio::ip::tcp::endpoint& endpoint)
{
    m_acceptor.open(endpoint.protocol());
    // Lets the port be bound again while earlier connections on it linger in TIME_WAIT.
    m_acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen();
    accept();
}

asio::ip::tcp::endpoint MetricsServer::localEndpoint() const
{
    return m_acceptor.local_endpoint();
}

void MetricsServer::stop()
{
    // m_stopped keeps the accept handler from arming again; closing the acceptor makes the pending
    // accept complete with an error, and cancelling the timer ends a pending retry.
    m_stopped = true;
    asio::error_code ignored;
    m_acceptor.close(ignored);
    m_acceptRetry.cancel();
}

void MetricsServer::accept()
{
    m_acceptor.async_accept([this](asio::error_code ec, asio::ip::tcp::socket socket) {
        if (m_stopped)
            return;
        if (ec) {
            // Out of descriptors, most likely: the lobby's players come first; try again shortly.
            m_acceptRetry.expires_after(std::chrono::seconds(1));
            // No accept is pending during the second's wait; the retry is skipped if stop() ran or
            // the timer was cancelled.
            m_acceptRetry.async_wait([this](asio::error_code waited) {
                if (!waited && !m_stopped)
                    accept();
            });
            return;
        }
        // At kMostExchanges live exchanges the new socket is not served: it goes out of scope at
        // the end of the handler and is closed. Either way the next accept is armed.
        if (*m_open < kMostExchanges)
            std::make_shared<Exchange>(*this, std::move(socket))->start();
        accept();
    });
}

} // namespace marlix::server
