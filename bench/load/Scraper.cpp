#include "load/Scraper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "load/LoadShared.h"

namespace marlix::load {

Scraper::Scraper(std::uint16_t port, std::chrono::milliseconds interval)
    : m_port(port), m_interval(interval), m_thread([this] { run(); })
{}

Scraper::~Scraper()
{
    finish();
}

Scraper::Figures Scraper::finish()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    return m_figures;
}

void Scraper::run()
{
    const std::int64_t startNs = nowNs();
    auto next = std::chrono::steady_clock::now();
    while (!m_stop) {
        const std::int64_t beforeNs = nowNs();
        if (scrapeOnce())
            m_figures.milliseconds.push_back(static_cast<double>(nowNs() - beforeNs) / 1e6);
        else
            ++m_figures.failures;
        ++m_figures.scrapes;
        next += m_interval;
        std::this_thread::sleep_until(next);
    }
    m_figures.seconds = static_cast<double>(nowNs() - startNs) / 1e9;
}

bool Scraper::scrapeOnce() const
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        constexpr char kRequest[] = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (write(fd, kRequest, sizeof kRequest - 1) == static_cast<ssize_t>(sizeof kRequest - 1)) {
            char buffer[4096];
            ssize_t got = 0;
            while ((got = read(fd, buffer, sizeof buffer)) > 0)
                answer.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(fd);
    return answer.rfind("HTTP/1.1 200 ", 0) == 0 && answer.find("marlix_lobbyd_lines_sent_total") != std::string::npos;
}

} // namespace marlix::load
