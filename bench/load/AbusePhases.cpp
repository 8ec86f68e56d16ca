#include "AbusePhases.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "load/LoadShared.h"
#include "wire/EncryptIt.h"
#include "wire/LineFramer.h"
#include "wire/VexaCommands.h"
#include "wire/VexaUser.h"

namespace marlix::load {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double mib(long long kb)
{
    return static_cast<double>(kb) / 1024.0;
}

// A player on a blocking socket of its own: it writes whole lines and reads only when told to.
class RawPlayer
{
public:
    // A narrow player keeps what it has not read in the server: small segments, a small receive buffer.
    RawPlayer(std::uint16_t port, bool narrow = false) : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const int segment = 536;
        const int buffer = 32 * 1024;
        if (narrow) {
            setsockopt(m_fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
            setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw RunFailure(systemError("connecting a player"));
    }
    ~RawPlayer() { ::close(m_fd); }
    RawPlayer(const RawPlayer&) = delete;
    RawPlayer& operator=(const RawPlayer&) = delete;

    int fd() const { return m_fd; }

    // False once the server has closed the connection.
    bool write(const QByteArray& bytes)
    {
        for (qsizetype at = 0; at < bytes.size();) {
            const ssize_t sent =
                ::send(m_fd, bytes.constData() + at, static_cast<std::size_t>(bytes.size() - at), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            at += sent;
        }
        return true;
    }
    bool send(const QByteArray& plain) { return write(wireLine(plain)); }

    // The next line with the prefix, unscrambled, read as it comes; fails the run after 30 s.
    QByteArray waitLine(QByteArrayView prefix)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        QByteArray line;
        while (Clock::now() < deadline) {
            while (m_framer.takeLine(line)) {
                EncryptIt(line);
                if (line.startsWith(prefix))
                    return line;
            }
            pollfd ready{m_fd, POLLIN, 0};
            if (::poll(&ready, 1, 1000) > 0) {
                char buffer[65536];
                const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                m_framer.append(QByteArrayView(buffer, got));
            }
        }
        throw RunFailure("no line starting with " + prefix.toByteArray().toStdString());
    }

    void logIn(const QByteArray& name)
    {
        TVexaUser record;
        record.UserName = name;
        record.Password = "secret1";
        send(Prefix::LoginNew + name + LoginSeparator + record.Write());
        if (!waitLine(QByteArray(Keyword::Login) + '|').startsWith(QByteArray(Keyword::Login) + '|' + LoginSucceeded))
            throw RunFailure("a login failed: " + name.toStdString());
    }

private:
    int m_fd;
    LineFramer m_framer;
};

} // namespace

void lockStepReader(ServerProcess& server, double seconds)
{
    std::printf("\n== lock-step reader: a host floods game data, its joiner reads it as it comes ==\n");
    RawPlayer host(server.port());
    RawPlayer joiner(server.port(), true);
    host.logIn("lockhost");
    joiner.logIn("lockjoin");
    host.send(Prefix::JoinSubject + QByteArray("Plonk"));
    host.send(Prefix::AddGame + QByteArray("lockhost - Plonk"));
    host.waitLine("ADDGUEST|lockhost+1+Plonk+lockhost - Plonk");
    joiner.send(Prefix::SendJoin + QByteArray("lockhost|+"));
    host.waitLine("SEND|lockjoin|JOIN|");
    host.send(Prefix::SendIptj + QByteArray("lockjoin|10.0.0.1"));
    joiner.waitLine("SEND|lockhost|IPTJ|");

    const long long before = server.process().rssKb();
    // Some 6 MB ahead of the reader: under the 8 MiB one client may hold, so the joiner stays.
    constexpr long long kAhead = 100;
    const QByteArray chunk = wireLine(Prefix::SendDatasend + QByteArray("lockjoin|") + QByteArray(60 * 1024, 'd'));
    std::mutex mutex;
    std::condition_variable moved;
    long long sent = 0;
    long long arrived = 0;
    bool over = false;
    std::thread flood([&] {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            moved.wait(lock, [&] { return over || sent - arrived < kAhead; });
            if (over)
                return;
            ++sent;
            lock.unlock();
            if (!host.write(chunk))
                return;
        }
    });
    const auto start = Clock::now();
    long long bytes = 0;
    long long highest = before;
    char buffer[65536];
    // The joiner reads steadily but slower than the host sends, as over a player's line: the
    // backlog stays in the server, some megabytes, never emptied.
    constexpr double kReadBytesPerSecond = 20e6;
    while (secondsSince(start) < seconds) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                                  static_cast<double>(bytes) / kReadBytesPerSecond)));
        pollfd ready{joiner.fd(), POLLIN, 0};
        if (::poll(&ready, 1, 1000) <= 0)
            continue;
        const ssize_t got = ::recv(joiner.fd(), buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        bytes += got;
        const long long lines = std::count(buffer, buffer + got, '\n');
        if (lines > 0) {
            std::lock_guard<std::mutex> lock(mutex);
            arrived += lines;
            moved.notify_one();
            if (arrived % 50 < lines)
                highest = std::max(highest, server.process().rssKb());
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        over = true;
    }
    moved.notify_one();
    ::shutdown(host.fd(), SHUT_RDWR);
    flood.join();
    const double took = secondsSince(start);
    std::printf("  %.0f MB of game data in %.1f s; server RSS %.1f MiB before, at most %.1f MiB while it "
                "flowed (peak %.1f MiB)\n",
                static_cast<double>(bytes) / 1e6, took, mib(before), mib(highest), mib(server.process().peakKb()));
}

void nonReaders(ServerProcess& server, int players)
{
    std::printf("\n== %d players who never read while each sends 13 lobby chat lines of 2,000 bytes ==\n", players);
    std::vector<std::unique_ptr<RawPlayer>> everyone;
    for (int i = 0; i < players; ++i) {
        everyone.push_back(std::make_unique<RawPlayer>(server.port()));
        everyone.back()->logIn(playerName('n', i));
    }
    const long long before = server.process().rssKb();
    const QByteArray line = wireLine(Prefix::SendGhat + QByteArray(2000, 'g') + "|clRed");
    QByteArray thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen += line;
    const auto start = Clock::now();
    for (const auto& player : everyone)
        player->write(thirteen);
    // The server is done once its memory stops growing for two seconds.
    long long highest = server.process().rssKb();
    auto grew = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - grew).count() < 2.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long long now = server.process().rssKb();
        if (now > highest) {
            highest = now;
            grew = Clock::now();
        }
    }
    const Stats stats = server.stats();
    std::printf("  server RSS %.1f MiB before, %.1f MiB at most (peak %.1f MiB) within %.1f s; "
                "%lld of %d still online\n",
                mib(before), mib(highest), mib(server.process().peakKb()), secondsSince(start), stats.online, players);
}

void moveFlood(ServerProcess& server, int online, double seconds)
{
    std::printf("\n== one player floods room moves with %d players online ==\n", online);
    std::vector<std::unique_ptr<RawPlayer>> readers;
    for (int i = 0; i < online; ++i) {
        readers.push_back(std::make_unique<RawPlayer>(server.port()));
        readers.back()->logIn(playerName('r', i));
    }
    RawPlayer pinger(server.port());
    pinger.logIn("pinger");
    RawPlayer attacker(server.port());
    attacker.logIn("mover");

    // Every reader's bytes are counted as they come.
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    for (const auto& reader : readers) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = reader->fd();
        epoll_ctl(epoll, EPOLL_CTL_ADD, reader->fd(), &event);
    }
    std::atomic<long long> received{0};
    std::atomic<bool> over{false};
    std::thread reading([&] {
        std::vector<epoll_event> events(256);
        char buffer[65536];
        while (!over) {
            const int ready = epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 100);
            for (int i = 0; i < ready; ++i) {
                const ssize_t got =
                    ::recv(events[static_cast<std::size_t>(i)].data.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got > 0)
                    received += got;
            }
        }
    });
    // The pinger's round trips, one every 50 ms.
    auto pings = [&](double forSeconds) {
        std::vector<double> delays;
        const auto start = Clock::now();
        for (int n = 0; secondsSince(start) < forSeconds; ++n) {
            const QByteArray token = "probe" + QByteArray::number(n);
            const auto sent = Clock::now();
            pinger.send(Prefix::Ping + token);
            pinger.waitLine(Prefix::Ping + token);
            delays.push_back(secondsSince(sent) * 1000);
            std::this_thread::sleep_until(sent + std::chrono::milliseconds(50));
        }
        std::sort(delays.begin(), delays.end());
        return delays;
    };
    const std::vector<double> quiet = pings(2.0);

    QByteArray moves;
    for (int i = 0; i < 10'000; ++i)
        moves += wireLine(Prefix::JoinSubject + QByteArray(i % 2 ? "Plonk" : "Wordlark"));
    const long long receivedBefore = received;
    std::atomic<long long> attackerBytes{0};
    std::atomic<bool> cutOff{false};
    const auto start = Clock::now();
    std::thread flooding([&] {
        while (!over && secondsSince(start) < seconds) {
            for (qsizetype at = 0; at < moves.size();) {
                const ssize_t sent = ::send(attacker.fd(), moves.constData() + at,
                                            static_cast<std::size_t>(moves.size() - at), MSG_NOSIGNAL);
                if (sent <= 0) {
                    cutOff = true;
                    return;
                }
                at += sent;
                attackerBytes += sent;
                // The mover reads what it is sent, so that only a limit on moves can stop it.
                char answers[65536];
                while (::recv(attacker.fd(), answers, sizeof answers, MSG_DONTWAIT) > 0) {
                }
            }
        }
    });
    const std::vector<double> flooded = pings(seconds);
    over = true;
    ::shutdown(attacker.fd(), SHUT_RDWR);
    flooding.join();
    reading.join();
    ::close(epoll);
    const double ratio =
        attackerBytes > 0 ? static_cast<double>(received - receivedBefore) / static_cast<double>(attackerBytes.load())
                          : 0;
    auto median = [](const std::vector<double>& sorted) { return sorted.empty() ? 0.0 : sorted[sorted.size() / 2]; };
    std::printf("  the mover sent %.2f MB%s; the %d readers received %.2f MB: %.2f times the mover's bytes\n",
                static_cast<double>(attackerBytes.load()) / 1e6,
                cutOff ? " before the server closed it" : " and was never closed", online,
                static_cast<double>(received - receivedBefore) / 1e6, ratio);
    std::printf("  a bystander's ping: median %.2f ms (worst %.1f ms) before, median %.2f ms (worst %.1f ms) during "
                "the flood\n",
                median(quiet), quiet.empty() ? 0.0 : quiet.back(), median(flooded),
                flooded.empty() ? 0.0 : flooded.back());
}

} // namespace marlix::load
