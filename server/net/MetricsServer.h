#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "core/LobbyCore.h"

namespace marlix::server {

// What one scrape reports: counters since the start, gauges as they are now.
struct MetricsSample
{
    CoreStats lobby;
    std::int64_t outputQueuedBytes = 0;
    std::size_t accountJobsWaiting = 0;
    double cpuSeconds = 0;
    std::int64_t residentBytes = 0;
};

// The sample in the Prometheus text exposition format.
std::string renderMetrics(const MetricsSample& sample);

// The process's own CPU time and resident memory, filled into sample.
void sampleProcess(MetricsSample& sample);

// A small HTTP server for monitoring: GET /metrics answers the sample of the moment, anything else
// is refused. It runs on the lobby's thread, so a sample reads the lobby without locks; a scrape
// costs one sample and one short write. Requests are small, few at once and time-limited, as the
// port may be reachable by more than the monitoring.
class MetricsServer
{
public:
    MetricsServer(asio::io_context& io, std::function<MetricsSample()> sample);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Throws asio::system_error when the address cannot be bound.
    void listen(const asio::ip::tcp::endpoint& endpoint);
    asio::ip::tcp::endpoint localEndpoint() const;
    void stop();

private:
    class Exchange;
    void accept();

    asio::io_context& m_io;
    std::function<MetricsSample()> m_sample;
    asio::ip::tcp::acceptor m_acceptor;
    asio::steady_timer m_acceptRetry;
    std::shared_ptr<int> m_open;
    bool m_stopped = false;
};

} // namespace marlix::server
