#include "ServerProcess.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "load/LoadShared.h"

namespace fs = std::filesystem;

namespace marlix::load {

ServerProcess::ServerProcess(const fs::path& program, int perAddress, bool cheapHashing)
{
    std::string pattern = (fs::temp_directory_path() / "lobbyd_load.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw RunFailure(systemError("mkdtemp"));
    m_folder = pattern;
    std::vector<std::string> args = {program.string(), "--listen", "127.0.0.1:0", "--data", m_folder.string()};
    args.insert(args.end(), {"--per-address", std::to_string(perAddress)});
    if (cheapHashing)
        args.push_back("--cheap-hashing");
    const Child child = startChild(std::move(args), ChildPipe::Output);
    m_pid = child.pid;
    m_log = child.pipe;

    // The server says where it listens in its first lines.
    std::string seen;
    char chunk[4096];
    const std::string marker = "listening on ";
    while (m_port == 0) {
        pollfd wait{m_log, POLLIN, 0};
        const ssize_t got = poll(&wait, 1, 30'000) > 0 ? read(m_log, chunk, sizeof chunk) : -1;
        if (got <= 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            ::close(m_log);
            throw RunFailure("the server did not start:\n" + seen);
        }
        seen.append(chunk, static_cast<std::size_t>(got));
        const std::size_t at = seen.find(marker);
        const std::size_t end = at == std::string::npos ? at : seen.find(',', at);
        if (end == std::string::npos)
            continue;
        const std::string endpoint = seen.substr(at + marker.size(), end - at - marker.size());
        m_port = static_cast<std::uint16_t>(std::stoi(endpoint.substr(endpoint.rfind(':') + 1)));
    }
    std::ofstream(m_folder / "server.log") << seen;
    m_drain = std::thread([this] { drain(); });
}

ServerProcess::~ServerProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_drain.joinable())
        m_drain.join();
    if (m_log >= 0)
        ::close(m_log);
    std::error_code ignored;
    if (m_keep || std::uncaught_exceptions() > 0)
        std::fprintf(stderr, "lobbyd_load: the server's folder and log are kept in %s\n", m_folder.c_str());
    else
        fs::remove_all(m_folder, ignored);
}

// The server logs every login: the pipe is emptied into its log file so the server never blocks.
void ServerProcess::drain()
{
    std::ofstream log(m_folder / "server.log", std::ios::app);
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        const ssize_t got = read(m_log, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        log.write(chunk.data(), got);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logClosed = true;
    m_ended.notify_all();
}

Stats ServerProcess::stats() const
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (m_folder / "control.sock").c_str());
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        const std::string why = systemError("the server's control socket");
        if (fd >= 0)
            ::close(fd);
        throw RunFailure(why);
    }
    const char command[] = "stats\n";
    ::send(fd, command, sizeof command - 1, MSG_NOSIGNAL);
    std::string reply;
    char chunk[1024];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
        reply.append(chunk, static_cast<std::size_t>(got));
    ::close(fd);
    auto figure = [&reply](const std::string& name) {
        const std::size_t at = ('\n' + reply).find('\n' + name + ' ');
        if (at == std::string::npos)
            throw RunFailure("the server's stats lack " + name + ":\n" + reply);
        return std::atoll(reply.c_str() + at + name.size() + 1);
    };
    return {figure("lines_in"), figure("lines_delivered"), figure("cpu_ms"), figure("online")};
}

std::string ServerProcess::procFile(const char* name) const
{
    std::ifstream file("/proc/" + std::to_string(m_pid) + "/" + name);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

long long ServerProcess::rssKb() const
{
    const std::string status = procFile("status");
    const std::size_t at = status.find("VmRSS:");
    if (at == std::string::npos)
        throw RunFailure("no VmRSS for the server: is it still running?");
    return std::atoll(status.c_str() + at + 6);
}

int ServerProcess::descriptorsFree() const
{
    const std::string limits = procFile("limits");
    const std::size_t at = limits.find("Max open files");
    if (at == std::string::npos)
        throw RunFailure("no descriptor limit for the server");
    const long long limit = std::atoll(limits.c_str() + at + std::strlen("Max open files"));
    std::error_code error;
    const auto open = std::distance(fs::directory_iterator("/proc/" + std::to_string(m_pid) + "/fd", error),
                                    fs::directory_iterator());
    return static_cast<int>(limit - open);
}

double ServerProcess::stop()
{
    const std::int64_t start = nowNs();
    kill(m_pid, SIGTERM);
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_ended.wait_for(lock, std::chrono::seconds(120), [this] { return m_logClosed; }))
            throw RunFailure("the server did not end within 120 s of SIGTERM");
    }
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw RunFailure("the server ended with status " + std::to_string(status) + " on SIGTERM");
    return static_cast<double>(nowNs() - start) / 1e9;
}

} // namespace marlix::load
