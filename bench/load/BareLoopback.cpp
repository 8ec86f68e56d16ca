#include "BareLoopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>

#include "load/LoadShared.h"

namespace marlix::load {

namespace {

std::int64_t threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

BareLoopback::BareLoopback(int connections) : m_epoll(epoll_create1(EPOLL_CLOEXEC)), m_wake(eventfd(0, EFD_CLOEXEC))
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), size) < 0 ||
        listen(listener, connections) < 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) < 0)
        throw RunFailure(systemError("the baseline's listener"));
    for (int i = 0; i < connections; ++i) {
        const int writer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(writer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0)
            throw RunFailure(systemError("the baseline's connection"));
        m_writers.push_back(writer);
        m_readers.push_back(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = m_readers.back();
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_readers.back(), &event);
    }
    ::close(listener);
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = m_wake;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &wake);
    m_drain = std::thread([this] {
        std::vector<char> buffer(256 * 1024);
        epoll_event events[64];
        for (;;) {
            const int ready = epoll_wait(m_epoll, events, 64, -1);
            for (int i = 0; i < ready; ++i) {
                if (events[i].data.fd == m_wake)
                    return;
                while (read(events[i].data.fd, buffer.data(), buffer.size()) > 0) {
                }
            }
        }
    });
}

BareLoopback::~BareLoopback()
{
    const std::uint64_t one = 1;
    if (write(m_wake, &one, sizeof one) == sizeof one)
        m_drain.join();
    else
        m_drain.detach();
    for (int fd : m_writers)
        ::close(fd);
    for (int fd : m_readers)
        ::close(fd);
    ::close(m_wake);
    ::close(m_epoll);
}

double BareLoopback::linesPerCpuSecond(const QByteArray& line, std::chrono::milliseconds wall)
{
    const std::int64_t cpuStart = threadCpuNs();
    const std::int64_t end = nowNs() + std::chrono::nanoseconds(wall).count();
    std::uint64_t lines = 0;
    while (nowNs() < end) {
        for (int i = 0; i < 256; ++i, ++lines) {
            const int fd = m_writers[lines % m_writers.size()];
            if (::send(fd, line.constData(), static_cast<std::size_t>(line.size()), MSG_NOSIGNAL) != line.size())
                throw RunFailure(systemError("the baseline's write"));
        }
    }
    return static_cast<double>(lines) * 1e9 / static_cast<double>(threadCpuNs() - cpuStart);
}

} // namespace marlix::load
