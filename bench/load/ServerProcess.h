#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace marlix::load {

// The server's counts from its control command "stats".
struct Stats
{
    long long linesIn = 0;
    long long linesDelivered = 0;
    long long cpuMs = 0;
    long long online = 0;
};

// One marlix-lobbyd on a fresh folder and a free port; its log goes to server.log there.
class ServerProcess
{
public:
    ServerProcess(const std::filesystem::path& program, int perAddress, bool cheapHashing);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    std::uint16_t port() const { return m_port; }
    // Asks over the control socket.
    Stats stats() const;
    long long rssKb() const;
    // Descriptors the server may still open: its limit less those it holds.
    int descriptorsFree() const;
    // Ends it with SIGTERM, as an operator would; the time it took, or a failure when it would not end.
    double stop();
    // Leaves the folder and the log for a look once the run is over.
    void keepFolder() { m_keep = true; }

private:
    void drain();
    std::string procFile(const char* name) const;

    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    int m_log = -1;
    std::uint16_t m_port = 0;
    bool m_keep = false;
    std::thread m_drain;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_logClosed = false;
};

} // namespace marlix::load
