#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace marlix::load {

// What a monitoring system does: GET /metrics from the server every interval, on a thread of its
// own, from construction until finish().
class Scraper
{
public:
    struct Figures
    {
        int scrapes = 0;
        int failures = 0;
        double seconds = 0;
        // Each answered scrape's time from connecting to the end of the answer.
        std::vector<double> milliseconds;
    };

    Scraper(std::uint16_t port, std::chrono::milliseconds interval);
    ~Scraper();
    Scraper(const Scraper&) = delete;
    Scraper& operator=(const Scraper&) = delete;

    Figures finish();

private:
    void run();
    // True when the server answered 200 with the page.
    bool scrapeOnce() const;

    std::uint16_t m_port;
    std::chrono::milliseconds m_interval;
    std::atomic<bool> m_stop{false};
    Figures m_figures;
    std::thread m_thread;
};

} // namespace marlix::load
