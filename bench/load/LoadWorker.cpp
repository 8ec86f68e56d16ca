#include "LoadWorker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <string_view>

#include <openssl/ssl.h>

#include "wire/EncryptIt.h"
#include "wire/VexaCommands.h"
#include "wire/VexaUser.h"

namespace marlix::load {

namespace {

constexpr char kPassword[] = "quill4ink";
// The clients' source addresses, 127.0.0.2 to 127.0.0.250: one address would run out of ports.
constexpr int kSourceAddresses = 249;

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// A keyword and its separator as they look scrambled, for matching the start of a received line.
std::string scrambledField(const QByteArray& keyword)
{
    return Encrypt(keyword + '|').toStdString();
}

class Worker
{
public:
    Worker(int control, std::vector<QByteArray> rooms, unsigned seed);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void run();

private:
    static constexpr std::size_t kHeadBytes = 64;
    static constexpr std::uint64_t kControlKey = ~std::uint64_t(0);

    enum class State : std::uint8_t
    {
        Connecting,
        Handshaking,
        LoggingIn,
        AwaitingSnapshot,
        Ready,
        Closed,
    };

    // Only the start of each line is kept: it tells a client's own answers from the broadcasts, which
    // are counted and dropped.
    struct Client
    {
        int fd = -1;
        // Over TLS: the session on fd.
        SSL* tls = nullptr;
        State state = State::Connecting;
        char group = 'u';
        int number = 0;
        std::uint8_t room = 0;
        bool moving = false;
        bool syncing = false;
        bool probing = false;
        std::uint8_t headSize = 0;
        char head[kHeadBytes];
        std::uint32_t probeSeq = 0;
        std::int64_t probeSentNs = 0;
        QByteArray pending;
    };

    enum class TimerKind : std::uint8_t
    {
        Act,
        Probe,
    };
    struct Timer
    {
        std::int64_t dueNs;
        std::size_t client;
        std::uint32_t epoch;
        TimerKind kind;
        bool operator>(const Timer& other) const { return dueNs > other.dueNs; }
    };

    void command();
    void reply(bool withProbes = false);
    void problem(const QByteArray& text);

    void startLogin();
    void connectDone(std::size_t index);
    void handshake(std::size_t index);
    void sendLogin(std::size_t index);
    // Over TLS, what a failed read or write of the session needs: true while it waits for the socket.
    bool tlsWaits(std::size_t index, int result, const char* what);
    ssize_t sendBytes(std::size_t index, const char* data, std::size_t size);
    void loginFinished(std::size_t index, bool ok);
    void readable(std::size_t index);
    void scan(std::size_t index, const char* data, std::size_t size);
    void lineEnded(std::size_t index, std::string_view line);
    void tokenEchoed(std::size_t index, std::string_view token);
    void send(std::size_t index, const QByteArray& line);
    void writable(std::size_t index);
    void watch(std::size_t index, bool wantWrite);
    void close(std::size_t index);
    void lose(std::size_t index, const QByteArray& why);

    void schedule(std::size_t index, TimerKind kind, std::int64_t dueNs);
    void runTimers();
    void act(std::size_t index);
    void probe(std::size_t index, std::int64_t dueNs);
    void probeArrived(const Client& to, std::string_view scrambledFrom, std::string_view scrambledText);
    std::int64_t nextActionDelayNs();
    int timeoutMs() const;
    void finishJobs();

    int m_control;
    int m_epoll;
    // The players' side of TLS; the server's certificate is not checked: this is a load, not a login.
    std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> m_tls{nullptr, SSL_CTX_free};
    bool m_quit = false;
    std::vector<char> m_buffer;
    std::mt19937_64 m_random;
    std::deque<Client> m_clients;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> m_timers;
    Counters m_counters;
    std::string m_problem;
    Report m_report;

    std::vector<QByteArray> m_moveLines;
    std::vector<QByteArray> m_chatTexts;
    struct Words
    {
        std::string addGuest = scrambledField(Keyword::AddGuest);
        std::string send = scrambledField(Keyword::Send);
        std::string separator = Encrypt("|").toStdString();
        std::string ghat = scrambledField(SendKind::Ghat);
        std::string pmes = scrambledField(SendKind::Pmes);
        std::string probeMark = Encrypt("@").toStdString();
        std::string ping = scrambledField(Keyword::Ping);
        std::string joinSubject = scrambledField(Keyword::JoinSubject);
        std::string loginSucceeded = scrambledField(QByteArray(Keyword::Login) + '|' + LoginSucceeded);
        std::string login = scrambledField(Keyword::Login);
        std::string error = scrambledField(Keyword::Error);
        std::string finished = scrambledField(Keyword::Finished);
    } m_words;
    QByteArray m_pingAnswer = wireLine(Prefix::Ping);

    // The job the controller waits for; probing runs beside it.
    Command m_job;
    bool m_busy = false;
    int m_nextLogin = 0;
    int m_loginsRunning = 0;
    std::int64_t m_actEndNs = 0;
    std::int64_t m_meanActionNs = 0;
    // Actions still to come when each player acts once.
    int m_onceLeft = 0;
    int m_movesWaiting = 0;
    int m_syncWaiting = 0;
    std::uint32_t m_syncRound = 0;
    std::uint32_t m_actEpoch = 0;
    std::uint32_t m_probeEpoch = 0;
    bool m_probing = false;
    Command m_probeJob;
    std::int64_t m_probeIntervalNs = 0;
    DelayHistogram m_probeDelays;
    DelayHistogram m_crossingDelays;
    DelayHistogram m_probeLateness;
};

Worker::Worker(int control, std::vector<QByteArray> rooms, unsigned seed)
    : m_control(control), m_epoll(epoll_create1(EPOLL_CLOEXEC)), m_buffer(256 * 1024), m_random(seed)
{
    if (m_epoll < 0)
        throw RunFailure(systemError("epoll_create1"));
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kControlKey;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_control, &event);
    for (const QByteArray& room : rooms)
        m_moveLines.push_back(wireLine(Prefix::JoinSubject + room));
    for (const char* text : {"anyone up for a quick round?|clBlack", "gg all, that was close|clNavy", "brb|clBlack",
                             "who hosts the ladder game tonight?|clMaroon", "hi everyone|clGreen",
                             "that last hand was something else lol|clBlack"})
        m_chatTexts.push_back(text);
}

Worker::~Worker()
{
    for (std::size_t i = 0; i < m_clients.size(); ++i)
        close(i);
    ::close(m_epoll);
}

void Worker::run()
{
    std::vector<epoll_event> events(512);
    while (!m_quit) {
        const int ready = epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), timeoutMs());
        if (ready < 0 && errno != EINTR)
            throw RunFailure(systemError("epoll_wait"));
        for (int i = 0; i < ready; ++i) {
            const epoll_event& event = events[static_cast<std::size_t>(i)];
            if (event.data.u64 == kControlKey) {
                command();
                continue;
            }
            const std::size_t index = event.data.u64;
            if (m_clients[index].state == State::Connecting) {
                connectDone(index);
                continue;
            }
            if (m_clients[index].state == State::Handshaking) {
                handshake(index);
                continue;
            }
            if (event.events & (EPOLLIN | EPOLLHUP | EPOLLERR))
                readable(index);
            if ((event.events & EPOLLOUT) && m_clients[index].state != State::Closed)
                writable(index);
        }
        runTimers();
        finishJobs();
    }
}

void Worker::command()
{
    Command order;
    const ssize_t got = recv(m_control, &order, sizeof order, 0);
    if (got != static_cast<ssize_t>(sizeof order)) {
        // The controller is gone: nobody is left to report to.
        m_quit = true;
        return;
    }
    switch (order.order) {
    case Order::Login:
        m_job = order;
        m_busy = true;
        m_nextLogin = order.first;
        for (int i = 0; i < std::max(1, order.inflight) && m_nextLogin < order.first + order.count; ++i)
            startLogin();
        break;
    case Order::Act:
        m_job = order;
        m_busy = true;
        m_actEndNs = nowNs() + std::int64_t(order.durationMs) * 1'000'000;
        m_meanActionNs = order.once ? 0 : static_cast<std::int64_t>(60e9 / order.actionsPerMinute);
        m_onceLeft = 0;
        ++m_actEpoch;
        for (std::size_t i = 0; i < m_clients.size(); ++i) {
            const Client& client = m_clients[i];
            if (client.state == State::Ready && client.group == order.group && client.number >= order.first &&
                client.number < order.first + order.count) {
                const std::int64_t delay =
                    order.steady ? std::uniform_int_distribution<std::int64_t>(0, m_meanActionNs)(m_random)
                                 : nextActionDelayNs();
                schedule(i, TimerKind::Act, nowNs() + delay);
                m_onceLeft += order.once;
            }
        }
        break;
    case Order::ProbeStart:
        m_probing = true;
        m_probeJob = order;
        m_probeIntervalNs = std::int64_t(order.intervalMs) * 1'000'000;
        m_probeDelays = DelayHistogram();
        m_crossingDelays = DelayHistogram();
        m_probeLateness = DelayHistogram();
        ++m_probeEpoch;
        for (std::size_t i = 0; i < m_clients.size(); ++i) {
            Client& client = m_clients[i];
            client.probing = false;
            const bool sends = !order.privateProbes || client.number % 2 == 0;
            if (client.state == State::Ready && client.group == order.group && sends) {
                // Spread over one interval, so the probes sample the server evenly.
                std::uniform_int_distribution<std::int64_t> offset(0, m_probeIntervalNs);
                schedule(i, TimerKind::Probe, nowNs() + offset(m_random));
            }
        }
        reply();
        break;
    case Order::ProbeStop:
        m_probing = false;
        ++m_probeEpoch;
        reply(true);
        break;
    case Order::Sync: {
        m_job = order;
        m_busy = true;
        ++m_syncRound;
        const QByteArray token = wireLine(Prefix::Ping + ('s' + QByteArray::number(m_syncRound)));
        for (std::size_t i = 0; i < m_clients.size(); ++i) {
            if (m_clients[i].state != State::Ready)
                continue;
            m_clients[i].syncing = true;
            ++m_syncWaiting;
            send(i, token);
        }
        break;
    }
    case Order::Reset:
        for (std::size_t i = 0; i < m_clients.size(); ++i)
            close(i);
        m_clients.clear();
        m_timers = {};
        m_counters = Counters();
        m_problem.clear();
        m_probing = false;
        reply();
        break;
    case Order::Leave:
        for (std::size_t i = 0; i < m_clients.size(); ++i) {
            const Client& client = m_clients[i];
            if (client.state == State::Ready && client.group == order.group && client.number >= order.first &&
                client.number < order.first + order.count) {
                close(i);
                ++m_counters.left;
            }
        }
        reply();
        break;
    case Order::Quit:
        m_quit = true;
        break;
    }
}

void Worker::reply(bool withProbes)
{
    Report& report = m_report;
    report.counters = m_counters;
    report.online = static_cast<std::int32_t>(
        std::count_if(m_clients.begin(), m_clients.end(), [](const Client& c) { return c.state == State::Ready; }));
    report.probes = withProbes ? m_probeDelays : DelayHistogram();
    report.crossing = withProbes ? m_crossingDelays : DelayHistogram();
    report.lateness = withProbes ? m_probeLateness : DelayHistogram();
    std::snprintf(report.problem, sizeof report.problem, "%s", m_problem.c_str());
    if (::send(m_control, &report, sizeof report, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof report))
        m_quit = true;
}

void Worker::problem(const QByteArray& text)
{
    if (m_problem.empty())
        m_problem = text.toStdString();
}

void Worker::finishJobs()
{
    if (!m_busy)
        return;
    bool done = false;
    switch (m_job.order) {
    case Order::Login:
        done = m_loginsRunning == 0 && m_nextLogin >= m_job.first + m_job.count;
        break;
    case Order::Act:
        done = (m_job.once ? m_onceLeft == 0 : nowNs() >= m_actEndNs) && m_movesWaiting == 0;
        break;
    case Order::Sync:
        done = m_syncWaiting == 0;
        break;
    default:
        break;
    }
    if (done) {
        m_busy = false;
        if (m_job.order == Order::Act)
            ++m_actEpoch;
        reply();
    }
}

// ---- Connections ----

void Worker::startLogin()
{
    const int number = m_nextLogin++;
    ++m_loginsRunning;
    m_clients.emplace_back();
    const std::size_t index = m_clients.size() - 1;
    Client& client = m_clients.back();
    client.group = m_job.group;
    client.number = number;
    client.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (client.fd < 0) {
        problem(systemError("socket").c_str());
        loginFinished(index, false);
        return;
    }
    const int on = 1;
    setsockopt(client.fd, SOL_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
    setsockopt(client.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 2 + static_cast<unsigned>(number % kSourceAddresses));
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(m_job.ports[number % std::max(1, m_job.servers)]);
    if (bind(client.fd, reinterpret_cast<sockaddr*>(&source), sizeof source) < 0 ||
        (connect(client.fd, reinterpret_cast<sockaddr*>(&server), sizeof server) < 0 && errno != EINPROGRESS)) {
        problem(systemError("connect").c_str());
        loginFinished(index, false);
        return;
    }
    epoll_event event{};
    event.events = EPOLLOUT;
    event.data.u64 = index;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, client.fd, &event);
}

void Worker::connectDone(std::size_t index)
{
    Client& client = m_clients[index];
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(client.fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) {
        problem(QByteArray("connect: ") + std::strerror(error));
        loginFinished(index, false);
        return;
    }
    if (m_job.tls) {
        if (!m_tls) {
            m_tls.reset(SSL_CTX_new(TLS_client_method()));
            SSL_CTX_set_mode(m_tls.get(), SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
        }
        client.tls = SSL_new(m_tls.get());
        SSL_set_fd(client.tls, client.fd);
        SSL_set_connect_state(client.tls);
        client.state = State::Handshaking;
        handshake(index);
        return;
    }
    client.state = State::LoggingIn;
    watch(index, false);
    sendLogin(index);
}

void Worker::handshake(std::size_t index)
{
    Client& client = m_clients[index];
    const int result = SSL_do_handshake(client.tls);
    if (result != 1) {
        if (!tlsWaits(index, result, "TLS handshake"))
            loginFinished(index, false);
        return;
    }
    client.state = State::LoggingIn;
    watch(index, false);
    sendLogin(index);
}

bool Worker::tlsWaits(std::size_t index, int result, const char* what)
{
    switch (SSL_get_error(m_clients[index].tls, result)) {
    case SSL_ERROR_WANT_READ:
        // Input is watched from the login on; a handshake came from waiting for the connect.
        if (m_clients[index].state == State::Handshaking)
            watch(index, false);
        return true;
    case SSL_ERROR_WANT_WRITE:
        watch(index, true);
        return true;
    default:
        problem(QByteArray(what) + " failed");
        return false;
    }
}

ssize_t Worker::sendBytes(std::size_t index, const char* data, std::size_t size)
{
    Client& client = m_clients[index];
    if (!client.tls)
        return ::send(client.fd, data, size, MSG_NOSIGNAL);
    std::size_t written = 0;
    const int result = SSL_write_ex(client.tls, data, size, &written);
    if (result == 1)
        return static_cast<ssize_t>(written);
    const int error = SSL_get_error(client.tls, result);
    errno = error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ ? EAGAIN : EPIPE;
    return -1;
}

void Worker::sendLogin(std::size_t index)
{
    Client& client = m_clients[index];
    const QByteArray name = playerName(client.group, client.number);
    if (m_job.returning) {
        send(index, wireLine(Prefix::Login + name + LoginSeparator + kPassword));
        return;
    }
    TVexaUser record;
    record.UserName = name;
    record.Password = kPassword;
    send(index, wireLine(Prefix::LoginNew + name + LoginSeparator + record.Write()));
}

void Worker::loginFinished(std::size_t index, bool ok)
{
    --m_loginsRunning;
    if (ok) {
        ++m_counters.loggedIn;
        m_clients[index].state = State::Ready;
    } else {
        ++m_counters.failedLogins;
        close(index);
    }
    if (m_nextLogin < m_job.first + m_job.count)
        startLogin();
}

void Worker::watch(std::size_t index, bool wantWrite)
{
    epoll_event event{};
    event.events = EPOLLIN | (wantWrite ? EPOLLOUT : 0u);
    event.data.u64 = index;
    epoll_ctl(m_epoll, EPOLL_CTL_MOD, m_clients[index].fd, &event);
}

void Worker::close(std::size_t index)
{
    Client& client = m_clients[index];
    SSL_free(client.tls);
    client.tls = nullptr;
    if (client.fd >= 0)
        ::close(client.fd);
    client.fd = -1;
    client.state = State::Closed;
    client.pending = QByteArray();
}

void Worker::lose(std::size_t index, const QByteArray& why)
{
    Client& client = m_clients[index];
    const State was = client.state;
    problem(playerName(client.group, client.number) + ": " + why);
    if (client.moving)
        --m_movesWaiting;
    if (client.syncing)
        --m_syncWaiting;
    client.moving = client.syncing = false;
    if (was == State::Ready) {
        ++m_counters.lost;
        close(index);
    } else if (was != State::Closed) {
        loginFinished(index, false);
    }
}

void Worker::send(std::size_t index, const QByteArray& line)
{
    Client& client = m_clients[index];
    ++m_counters.linesOut;
    if (!client.pending.isEmpty()) {
        client.pending += line;
        return;
    }
    const ssize_t written = sendBytes(index, line.constData(), static_cast<std::size_t>(line.size()));
    if (written == line.size())
        return;
    if (written < 0 && errno != EAGAIN) {
        lose(index, systemError("send").c_str());
        return;
    }
    client.pending = line.mid(std::max<qsizetype>(written, 0));
    watch(index, true);
}

void Worker::writable(std::size_t index)
{
    Client& client = m_clients[index];
    if (client.pending.isEmpty())
        return;
    // Over TLS a write that had to wait is offered again from the same bytes.
    const ssize_t written =
        sendBytes(index, client.pending.constData(), static_cast<std::size_t>(client.pending.size()));
    if (written < 0) {
        if (errno != EAGAIN)
            lose(index, systemError("send").c_str());
        return;
    }
    client.pending.remove(0, written);
    if (client.pending.isEmpty())
        watch(index, false);
}

void Worker::readable(std::size_t index)
{
    if (SSL* tls = m_clients[index].tls) {
        for (;;) {
            std::size_t got = 0;
            const int result = SSL_read_ex(tls, m_buffer.data(), m_buffer.size(), &got);
            if (result != 1) {
                if (!tlsWaits(index, result, "TLS read"))
                    lose(index, "the server closed the TLS connection");
                return;
            }
            scan(index, m_buffer.data(), got);
            if (m_clients[index].state == State::Closed)
                return;
        }
    }
    for (;;) {
        const ssize_t got = read(m_clients[index].fd, m_buffer.data(), m_buffer.size());
        if (got > 0) {
            scan(index, m_buffer.data(), static_cast<std::size_t>(got));
            if (m_clients[index].state == State::Closed || static_cast<std::size_t>(got) < m_buffer.size())
                return;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return;
        lose(index,
             got == 0 ? QByteArray("the server closed the connection") : QByteArray(systemError("read").c_str()));
        return;
    }
}

// Finds the line ends; of each line only the first bytes are looked at.
void Worker::scan(std::size_t index, const char* data, std::size_t size)
{
    Client& client = m_clients[index];
    const char* const end = data + size;
    while (data < end) {
        const char* lf = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
        const char* const stop = lf ? lf : end;
        const std::size_t take = std::min(kHeadBytes - client.headSize, static_cast<std::size_t>(stop - data));
        std::memcpy(client.head + client.headSize, data, take);
        client.headSize = static_cast<std::uint8_t>(client.headSize + take);
        if (!lf)
            return;
        ++m_counters.linesIn;
        const std::string_view line(client.head, client.headSize);
        client.headSize = 0;
        lineEnded(index, line);
        if (client.state == State::Closed)
            return;
        data = lf + 1;
    }
}

void Worker::lineEnded(std::size_t index, std::string_view line)
{
    Client& client = m_clients[index];
    const Words& w = m_words;
    if (startsWith(line, w.addGuest)) {
        ++m_counters.addGuest;
    } else if (startsWith(line, w.send)) {
        // SEND|sender|KIND|...
        const std::string_view rest = line.substr(w.send.size());
        const std::size_t bar = rest.find(w.separator);
        const std::string_view kind = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
        if (startsWith(kind, w.ghat)) {
            ++m_counters.ghat;
        } else if (startsWith(kind, w.pmes)) {
            ++m_counters.pmes;
            if (m_probing && client.group == m_probeJob.group)
                probeArrived(client, rest.substr(0, bar), kind.substr(w.pmes.size()));
        }
    } else if (startsWith(line, w.ping)) {
        const std::string_view token = line.substr(w.ping.size());
        if (token.empty()) {
            // The server's keep-alive, which must be answered.
            send(index, m_pingAnswer);
        } else {
            tokenEchoed(index, token);
        }
    } else if (startsWith(line, w.joinSubject)) {
        if (client.state == State::AwaitingSnapshot) {
            loginFinished(index, true);
        } else if (client.moving) {
            client.moving = false;
            --m_movesWaiting;
        }
    } else if (startsWith(line, w.loginSucceeded)) {
        if (client.state == State::LoggingIn)
            client.state = State::AwaitingSnapshot;
    } else if (startsWith(line, w.login)) {
        if (client.state == State::LoggingIn) {
            problem(playerName(client.group, client.number) +
                    " refused: " + Decrypt(QByteArray(line.data(), static_cast<qsizetype>(line.size()))));
            loginFinished(index, false);
        }
    } else if (startsWith(line, w.error) || startsWith(line, w.finished)) {
        ++m_counters.complaints;
        problem(playerName(client.group, client.number) +
                " was told: " + Decrypt(QByteArray(line.data(), static_cast<qsizetype>(line.size()))));
    }
}

void Worker::tokenEchoed(std::size_t index, std::string_view scrambledToken)
{
    Client& client = m_clients[index];
    const QByteArray token = Decrypt(QByteArray(scrambledToken.data(), static_cast<qsizetype>(scrambledToken.size())));
    const std::uint32_t number = token.mid(1).toUInt();
    if (token.startsWith('s') && client.syncing && number == m_syncRound) {
        client.syncing = false;
        --m_syncWaiting;
    } else if (token.startsWith('p') && client.probing && number == client.probeSeq) {
        client.probing = false;
        if (m_probing)
            m_probeDelays.add(nowNs() - client.probeSentNs);
    }
}

// ---- Timed actions ----

void Worker::schedule(std::size_t index, TimerKind kind, std::int64_t dueNs)
{
    m_timers.push({dueNs, index, kind == TimerKind::Act ? m_actEpoch : m_probeEpoch, kind});
}

int Worker::timeoutMs() const
{
    const std::int64_t now = nowNs();
    std::int64_t due = m_timers.empty() ? -1 : m_timers.top().dueNs;
    // The end of the actions wakes the loop once; after it only the answers to the last moves count.
    if (m_busy && m_job.order == Order::Act && m_actEndNs > now)
        due = due < 0 ? m_actEndNs : std::min(due, m_actEndNs);
    if (due < 0)
        return -1;
    return static_cast<int>(std::max<std::int64_t>(0, (due - now + 999'999) / 1'000'000));
}

void Worker::runTimers()
{
    const std::int64_t now = nowNs();
    while (!m_timers.empty() && m_timers.top().dueNs <= now) {
        const Timer timer = m_timers.top();
        m_timers.pop();
        const bool ready = m_clients[timer.client].state == State::Ready;
        if (timer.kind == TimerKind::Probe) {
            if (ready && timer.epoch == m_probeEpoch)
                probe(timer.client, timer.dueNs);
            continue;
        }
        if (timer.epoch != m_actEpoch)
            continue;
        // A late loop still makes every single action, or the round would be short of moves.
        if (m_job.once)
            --m_onceLeft;
        if (ready && (m_job.once || now < m_actEndNs))
            act(timer.client);
    }
}

// Players act at random moments (a Poisson process), the way a crowd does.
std::int64_t Worker::nextActionDelayNs()
{
    if (m_job.once)
        return std::uniform_int_distribution<std::int64_t>(0, std::int64_t(m_job.durationMs) * 1'000'000)(m_random);
    if (m_job.steady)
        return m_meanActionNs;
    std::exponential_distribution<double> delay(1.0 / static_cast<double>(m_meanActionNs));
    return static_cast<std::int64_t>(delay(m_random));
}

void Worker::act(std::size_t index)
{
    Client& client = m_clients[index];
    if (!m_job.once)
        schedule(index, TimerKind::Act, nowNs() + nextActionDelayNs());
    // A player whose move is not answered yet waits for it, as a person at a client would.
    if (client.moving)
        return;
    const Mix& mix = m_job.mix;
    std::uint32_t pick = std::uniform_int_distribution<std::uint32_t>(0, mix.total() - 1)(m_random);
    const QByteArray& text = m_chatTexts[m_random() % m_chatTexts.size()];
    if (pick < mix.move) {
        const auto rooms = static_cast<std::uint8_t>(m_moveLines.size());
        auto room = static_cast<std::uint8_t>(m_random() % (rooms - 1u));
        if (room >= client.room)
            ++room;
        client.room = room;
        client.moving = true;
        ++m_movesWaiting;
        ++m_counters.movesSent;
        send(index, m_moveLines[room]);
        return;
    }
    pick -= mix.move;
    if (pick < mix.chat) {
        ++m_counters.chatsSent;
        send(index, wireLine(Prefix::SendChat + text));
        return;
    }
    pick -= mix.chat;
    if (pick < mix.ghat) {
        ++m_counters.ghatsSent;
        send(index, wireLine(Prefix::SendGhat + text));
        return;
    }
    int to = (client.number + m_job.partnerShift) % m_job.population;
    if (!m_job.partnerShift) {
        to = static_cast<int>(m_random() % static_cast<std::uint64_t>(m_job.population - 1));
        if (client.group == m_job.group && to >= client.number)
            ++to;
    }
    ++m_counters.pmsSent;
    send(index, wireLine(Prefix::SendPmes + playerName(m_job.group, to) + '|' + text.left(text.indexOf('|'))));
}

// One probe in flight per prober: a late echo is measured when it comes, and the next probe waits.
void Worker::probe(std::size_t index, std::int64_t dueNs)
{
    Client& client = m_clients[index];
    const std::int64_t now = nowNs();
    // How late this process woke up: delay the machine adds on the probing side, not the server's.
    m_probeLateness.add(now - dueNs);
    schedule(index, TimerKind::Probe, now + m_probeIntervalNs);
    if (m_probeJob.privateProbes) {
        const int to = (client.number + (client.number % 4 == 0 ? 1 : 2)) % m_probeJob.population;
        ++m_counters.pmsSent;
        send(index, wireLine(Prefix::SendPmes + playerName(client.group, to) + "|@" + QByteArray::number(now)));
        return;
    }
    if (client.probing)
        return;
    client.probing = true;
    client.probeSentNs = now;
    ++client.probeSeq;
    send(index, wireLine(Prefix::Ping + ('p' + QByteArray::number(client.probeSeq))));
}

// The partner of a private probe measures it: the time in the text is the sender's clock, which is
// this machine's too.
void Worker::probeArrived(const Client& to, std::string_view scrambledFrom, std::string_view scrambledText)
{
    if (!startsWith(scrambledText, m_words.probeMark))
        return;
    const std::int64_t now = nowNs();
    const QByteArray from = Decrypt(QByteArray(scrambledFrom.data(), static_cast<qsizetype>(scrambledFrom.size())));
    bool ok = false;
    const std::int64_t sentNs =
        Decrypt(QByteArray(scrambledText.data(), static_cast<qsizetype>(scrambledText.size()))).mid(1).toLongLong(&ok);
    if (!ok || sentNs > now)
        return;
    const int servers = std::max(1, m_probeJob.servers);
    const bool crossed = from.mid(1).toInt() % servers != to.number % servers;
    (crossed ? m_crossingDelays : m_probeDelays).add(now - sentNs);
}

} // namespace

Workers::Workers(int count, const std::vector<QByteArray>& rooms)
{
    for (int w = 0; w < count; ++w) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) < 0)
            throw RunFailure(systemError("socketpair"));
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid < 0)
            throw RunFailure(systemError("fork"));
        if (pid == 0) {
            for (int fd : m_fds)
                ::close(fd);
            ::close(pair[0]);
            int status = 0;
            try {
                Worker worker(pair[1], rooms, 7919u * static_cast<unsigned>(w + 1));
                worker.run();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "lobbyd_load worker %d: %s\n", w, e.what());
                status = 1;
            }
            std::_Exit(status);
        }
        ::close(pair[1]);
        m_fds.push_back(pair[0]);
        m_pids.push_back(pid);
    }
}

Workers::~Workers()
{
    Command quit;
    quit.order = Order::Quit;
    for (std::size_t w = 0; w < m_fds.size(); ++w) {
        if (m_stuck)
            kill(m_pids[w], SIGKILL);
        else
            ::send(m_fds[w], &quit, sizeof quit, MSG_NOSIGNAL);
        ::close(m_fds[w]);
    }
    for (pid_t pid : m_pids)
        waitpid(pid, nullptr, 0);
}

void Workers::send(int worker, const Command& command)
{
    if (::send(m_fds[static_cast<std::size_t>(worker)], &command, sizeof command, MSG_NOSIGNAL) < 0)
        throw RunFailure(systemError("a worker is gone"));
}

std::unique_ptr<Report> Workers::receive(int worker, std::chrono::seconds timeout)
{
    pollfd wait{m_fds[static_cast<std::size_t>(worker)], POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(timeout.count() * 1000));
    auto report = std::make_unique<Report>();
    if (ready <= 0 || recv(wait.fd, report.get(), sizeof *report, 0) != static_cast<ssize_t>(sizeof *report)) {
        m_stuck = true;
        throw RunFailure("worker " + std::to_string(worker) + " did not finish within " +
                         std::to_string(timeout.count()) + " s: the server stopped answering");
    }
    return report;
}

std::vector<std::unique_ptr<Report>> Workers::all(const Command& command, std::chrono::seconds timeout)
{
    for (int w = 0; w < count(); ++w)
        send(w, command);
    std::vector<std::unique_ptr<Report>> reports;
    for (int w = 0; w < count(); ++w)
        reports.push_back(receive(w, timeout));
    return reports;
}

} // namespace marlix::load
