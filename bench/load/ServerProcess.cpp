#include "ServerProcess.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "load/LoadShared.h"

namespace fs = std::filesystem;

namespace marlix::load {

namespace {

// A port nobody listens on now; another program may take it before ours binds it, which then fails
// the run with a clear word rather than measuring something else.
std::uint16_t freeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    const std::string why = ok ? std::string() : systemError("no free loopback port");
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        throw RunFailure(why);
    return ntohs(address.sin_port);
}

} // namespace

OwnProcess::OwnProcess(const std::string& kind) : m_kind(kind)
{
    std::string pattern = (fs::temp_directory_path() / ("lobbyd_load." + kind + ".XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw RunFailure(systemError("mkdtemp"));
    m_folder = pattern;
}

std::string OwnProcess::start(std::vector<std::string> args, const std::vector<std::string>& markers)
{
    const Child child = startChild(std::move(args), ChildPipe::Output);
    m_pid = child.pid;
    m_log = child.pipe;
    std::string seen;
    char chunk[4096];
    auto ready = [&] {
        return std::all_of(markers.begin(), markers.end(),
                           [&](const std::string& marker) { return seen.find(marker) != std::string::npos; });
    };
    while (!ready()) {
        pollfd wait{m_log, POLLIN, 0};
        const ssize_t got = poll(&wait, 1, 30'000) > 0 ? read(m_log, chunk, sizeof chunk) : -1;
        if (got <= 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            ::close(m_log);
            m_log = -1;
            throw RunFailure("the " + m_kind + " did not start:\n" + seen);
        }
        seen.append(chunk, static_cast<std::size_t>(got));
    }
    std::ofstream(m_folder / (m_kind + ".log")) << seen;
    m_drain = std::thread([this] { drain(); });
    return seen;
}

OwnProcess::~OwnProcess()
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
        std::fprintf(stderr, "lobbyd_load: the %s's folder and log are kept in %s\n", m_kind.c_str(), m_folder.c_str());
    else
        fs::remove_all(m_folder, ignored);
}

// The server logs every login: the pipe is emptied into its log file so the program never blocks.
void OwnProcess::drain()
{
    std::ofstream log(m_folder / (m_kind + ".log"), std::ios::app);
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

std::string OwnProcess::procFile(const char* name) const
{
    std::ifstream file("/proc/" + std::to_string(m_pid) + "/" + name);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

long long OwnProcess::statusKb(const char* field) const
{
    const std::string status = procFile("status");
    const std::size_t at = status.find(field);
    if (at == std::string::npos)
        return -1;
    return std::atoll(status.c_str() + at + std::strlen(field));
}

long long OwnProcess::rssKb() const
{
    const long long rss = statusKb("VmRSS:");
    if (rss < 0)
        throw RunFailure("no VmRSS for the " + m_kind + ": is it still running?");
    return rss;
}

long long OwnProcess::peakKb() const
{
    return statusKb("VmHWM:");
}

long long OwnProcess::cpuMs() const
{
    // The name in parentheses may hold blanks: the fields are counted from its closing one, where
    // utime and stime are the 12th and 13th.
    const std::string stat = procFile("stat");
    const std::size_t name = stat.rfind(')');
    if (name == std::string::npos)
        throw RunFailure("no CPU times for the " + m_kind + ": is it still running?");
    std::istringstream fields(stat.substr(name + 1));
    std::string skipped;
    for (int i = 0; i < 11; ++i)
        fields >> skipped;
    long long user = 0;
    long long system = 0;
    fields >> user >> system;
    return (user + system) * 1000 / sysconf(_SC_CLK_TCK);
}

int OwnProcess::descriptorsFree() const
{
    const std::string limits = procFile("limits");
    const std::size_t at = limits.find("Max open files");
    if (at == std::string::npos)
        throw RunFailure("no descriptor limit for the " + m_kind);
    const long long limit = std::atoll(limits.c_str() + at + std::strlen("Max open files"));
    std::error_code error;
    const auto open = std::distance(fs::directory_iterator("/proc/" + std::to_string(m_pid) + "/fd", error),
                                    fs::directory_iterator());
    return static_cast<int>(limit - open);
}

double OwnProcess::stop()
{
    const std::int64_t start = nowNs();
    kill(m_pid, SIGTERM);
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_ended.wait_for(lock, std::chrono::seconds(120), [this] { return m_logClosed; }))
            throw RunFailure("the " + m_kind + " did not end within 120 s of SIGTERM");
    }
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw RunFailure("the " + m_kind + " ended with status " + std::to_string(status) + " on SIGTERM");
    return static_cast<double>(nowNs() - start) / 1e9;
}

ServerProcess::ServerProcess(const fs::path& program, int perAddress, bool cheapHashing, const std::string& busUrl,
                             AccountBudget budget, bool metrics)
    : m_process("server")
{
    const fs::path tls = m_process.folder() / "tls";
    const std::string makeCertificate = "bash " MARLIX_LOCAL_CA " '" + tls.string() + "'";
    if (std::system(makeCertificate.c_str()) != 0)
        throw RunFailure("could not make the server's certificate: " + makeCertificate);
    std::vector<std::string> args = {program.string(),
                                     "--listen",
                                     "127.0.0.1:0",
                                     "--data",
                                     m_process.folder().string(),
                                     "--tls-listen",
                                     "127.0.0.1:0",
                                     "--tls-cert",
                                     (tls / "server.pem").string(),
                                     "--tls-key",
                                     (tls / "server.key").string()};
    args.insert(args.end(), {"--per-address", std::to_string(perAddress)});
    if (cheapHashing)
        args.push_back("--cheap-hashing");
    if (budget == AccountBudget::None)
        args.insert(args.end(), {"--new-accounts", "1000000000", "--new-accounts-per-address", "1000000000"});
    // The server says where it listens in its first lines, and when it has joined the bus.
    const std::string listening = "listening on ";
    std::vector<std::string> markers = {listening};
    if (!busUrl.empty()) {
        args.insert(args.end(), {"--bus", busUrl});
        markers.push_back("on the bus as process ");
    }
    const std::string metricsOn = "metrics on 127.0.0.1:";
    if (metrics) {
        args.insert(args.end(), {"--metrics", "127.0.0.1:0"});
        markers.push_back(metricsOn);
    }
    const std::string seen = m_process.start(std::move(args), markers);
    const std::size_t at = seen.find(listening);
    const std::size_t end = seen.find(',', at);
    if (end == std::string::npos)
        throw RunFailure("the server did not say where it listens:\n" + seen);
    const std::string endpoint = seen.substr(at + listening.size(), end - at - listening.size());
    m_port = static_cast<std::uint16_t>(std::stoi(endpoint.substr(endpoint.rfind(':') + 1)));
    const std::string tlsListening = "TLS on 127.0.0.1:";
    const std::size_t tlsAt = seen.find(tlsListening, end);
    if (tlsAt == std::string::npos)
        throw RunFailure("the server did not say where it listens for TLS:\n" + seen);
    m_tlsPort = static_cast<std::uint16_t>(std::stoi(seen.substr(tlsAt + tlsListening.size())));
    if (metrics)
        m_metricsPort = static_cast<std::uint16_t>(std::stoi(seen.substr(seen.find(metricsOn) + metricsOn.size())));
}

Stats ServerProcess::stats() const
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (m_process.folder() / "control.sock").c_str());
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

RedisProcess::RedisProcess(const std::string& program) : m_process("redis"), m_port(freeLoopbackPort())
{
    m_process.start({program, "--port", std::to_string(m_port), "--bind", "127.0.0.1", "--save", "", "--appendonly",
                     "no", "--dir", m_process.folder().string()},
                    {"Ready to accept connections"});
}

std::string RedisProcess::url() const
{
    return "redis://127.0.0.1:" + std::to_string(m_port);
}

} // namespace marlix::load
