#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace marlix::load {

// The server's counts from its control command "stats".
struct Stats
{
    long long linesIn = 0;
    long long linesDelivered = 0;
    long long cpuMs = 0;
    long long online = 0;
};

// A program the run starts on a fresh folder of its own; what it prints goes to KIND.log there.
class OwnProcess
{
public:
    explicit OwnProcess(const std::string& kind);
    ~OwnProcess();
    OwnProcess(const OwnProcess&) = delete;
    OwnProcess& operator=(const OwnProcess&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }
    // Starts args[0] (looked up in PATH when it has no '/') and waits until its output holds every
    // marker; gives that output back, or fails the run when the program ends first.
    std::string start(std::vector<std::string> args, const std::vector<std::string>& markers);
    long long rssKb() const;
    // Its most memory so far, from the kernel's count; -1 when it can no longer be read.
    long long peakKb() const;
    pid_t pid() const { return m_pid; }
    // Its user and system time, from the kernel's counts in clock ticks.
    long long cpuMs() const;
    // Descriptors it may still open: its limit less those it holds.
    int descriptorsFree() const;
    // Ends it with SIGTERM, as an operator would; the time it took, or a failure when it would not end.
    double stop();
    // Leaves the folder and the log for a look once the run is over.
    void keepFolder() { m_keep = true; }

private:
    void drain();
    std::string procFile(const char* name) const;
    // A field of its status in KB ("VmRSS:"); -1 when the field is not there.
    long long statusKb(const char* field) const;

    std::string m_kind;
    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    int m_log = -1;
    bool m_keep = false;
    std::thread m_drain;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_logClosed = false;
};

// One marlix-lobbyd on a fresh folder and a free port, and with TLS on another (its certificate made
// in the folder); on a bus when one is given, and then ready only once it is on it.
class ServerProcess
{
public:
    enum class AccountBudget
    {
        // The load's players make their accounts by the thousand from a few addresses.
        None,
        Default,
    };
    // With metrics, it serves /metrics on a port of its own too.
    ServerProcess(const std::filesystem::path& program, int perAddress, bool cheapHashing,
                  const std::string& busUrl = {}, AccountBudget budget = AccountBudget::None, bool metrics = false);

    std::uint16_t port() const { return m_port; }
    std::uint16_t tlsPort() const { return m_tlsPort; }
    std::uint16_t metricsPort() const { return m_metricsPort; }
    // Asks over the control socket.
    Stats stats() const;
    OwnProcess& process() { return m_process; }

private:
    OwnProcess m_process;
    std::uint16_t m_port = 0;
    std::uint16_t m_tlsPort = 0;
    std::uint16_t m_metricsPort = 0;
};

// A Redis server of the run's own on a free loopback port, keeping nothing on disk.
class RedisProcess
{
public:
    explicit RedisProcess(const std::string& program);

    std::string url() const;
    OwnProcess& process() { return m_process; }

private:
    OwnProcess m_process;
    std::uint16_t m_port = 0;
};

} // namespace marlix::load
