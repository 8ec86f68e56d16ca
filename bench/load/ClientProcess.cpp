#include "ClientProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "load/LoadShared.h"

namespace marlix::load {

ClientProcess::ClientProcess(const std::filesystem::path& program, std::uint16_t port)
{
    const Child child = startChild({program.string(), "--port", std::to_string(port)}, ChildPipe::Input);
    m_pid = child.pid;
    m_input = child.pipe;
}

ClientProcess::~ClientProcess()
{
    if (m_input >= 0)
        ::close(m_input);
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

bool ClientProcess::running()
{
    if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == m_pid)
        m_pid = -1;
    return m_pid > 0;
}

bool ClientProcess::finish()
{
    ::close(m_input);
    m_input = -1;
    const std::int64_t patienceNs = nowNs() + 60'000'000'000;
    int status = 0;
    pid_t ended = 0;
    while (m_pid > 0 && (ended = waitpid(m_pid, &status, WNOHANG)) == 0 && nowNs() < patienceNs)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended != m_pid)
        return false;
    m_pid = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace marlix::load
