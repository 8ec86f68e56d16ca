#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <vector>

#include <QByteArray>

#include "load/LoadShared.h"

namespace marlix::load {

// The client processes: each runs many clients on one epoll loop (one process may not hold
// descriptors for them all) and carries out one order at a time.
class Workers
{
public:
    Workers(int count, const std::vector<QByteArray>& rooms);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    int count() const { return static_cast<int>(m_fds.size()); }
    void send(int worker, const Command& command);
    // Waits for the worker's answer to its command; a worker that takes longer fails the run.
    std::unique_ptr<Report> receive(int worker, std::chrono::seconds timeout);
    // The command to every worker, then their answers.
    std::vector<std::unique_ptr<Report>> all(const Command& command, std::chrono::seconds timeout);

private:
    std::vector<int> m_fds;
    std::vector<pid_t> m_pids;
    bool m_stuck = false;
};

} // namespace marlix::load
