// marlix-lobbyd: the lobby server. Runs the lobby on one thread; accounts live in SQLite in the data
// folder or in a PostgreSQL database (--db), hashed and stored on worker threads. Several servers on
// one bus (--bus) and one database make one lobby.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include "accounts/OperatorCommands.h"
#include "accounts/ThreadedAccountService.h"
#include "core/DemoPlayers.h"
#include "core/LobbyCore.h"
#include "net/BusEngines.h"
#include "net/LobbyServer.h"
#include "net/MetricsServer.h"
#include "net/TlsContext.h"

namespace fs = std::filesystem;
using namespace marlix::server;

namespace {

constexpr char kUsage[] = R"(Usage: marlix-lobbyd [options]
       marlix-lobbyd [--data DIR] COMMAND [ARGUMENTS]

Runs a lobby server for The Lobby.

Options:
  --listen ADDR:PORT        where players connect (default 127.0.0.1:9020; [::1]:9020 for IPv6,
                            0.0.0.0:9020 for every address of the machine); none: no plain
                            connections, only TLS
  --tls-listen ADDR:PORT    where players connect with TLS (9021 is usual), beside --listen or
                            alone with --listen none; needs --tls-cert and --tls-key
  --tls-cert FILE           the server's certificate in PEM, the chain after it allowed
  --tls-key FILE            its private key in PEM; both are read again on SIGHUP, the players
                            online staying connected (a file that fails keeps the old ones)
  --data DIR                the server's folder: accounts, catalogue.txt, news.txt, the control
                            socket (default $XDG_DATA_HOME/marlix-lobbyd)
  --db URL                  where the accounts are: postgresql://USER:PASSWORD@HOST:PORT/DATABASE
                            (postgres:// too), which several servers may share, or sqlite:PATH
                            (default: accounts.sqlite in the data folder)
  --bus URL                 redis://USER:PASSWORD@HOST:PORT or nats://USER:PASSWORD@HOST:PORT
                            (redis://PASSWORD@..., nats://TOKEN@... too; tls://...?ca=FILE for
                            NATS over TLS, checked against FILE): the servers on one bus
                            and one --db are one lobby, each player seeing everyone online on any
                            of them; players must never reach the bus (docs/scaling.md)
  --metrics [ADDR:]PORT     serves GET /metrics in the Prometheus text format there (ADDR is
                            127.0.0.1 unless given; never the players' port); off by default
  --demo N                  N players of the server's own who move between rooms, chat and host
  --per-address N           connections allowed from one address (default 16)
  --new-accounts N          new accounts the server makes per hour (default 600)
  --new-accounts-per-address N
                            new accounts per hour from one address, an IPv6 /64 counting as one
                            (default 5)
  --max-queued-bytes N      output waiting for all clients together (default 268435456, 256 MiB);
                            past it the clients that have read the least are dropped, until an
                            eighth of it is free again (one client may hold up to 8 MiB)
  --cheap-hashing           hash passwords at the lowest cost: only for load tests on a throwaway
                            data folder, never for real accounts
  --help, --version

Commands (to the server that runs on the data folder):
  who                       who is online, in which room and game
  stats                     connections, players, lines and the server's CPU time
  shout TEXT                a message box for everyone online
  news TEXT                 new news for everyone ("/r/" breaks lines); kept in news.txt
  kick NAME                 ends the player's connection
  account NAME PASSWORD     creates an account for a player
  moderator NAME PASSWORD   makes NAME a moderator, creating the account when it does not exist
                            (these two work whether the server runs or not, on --db's accounts)
  backup FILE               a consistent copy of the SQLite accounts into FILE, while the server
                            runs or not (for PostgreSQL use pg_dump)
A command that is unknown or fails says why on standard error and exits with a non-zero status.
)";

struct Options
{
    std::string listen = "127.0.0.1:9020";
    std::string tlsListen;
    std::string tlsCertificate;
    std::string tlsKey;
    std::string metrics;
    fs::path data;
    std::optional<AccountDatabase> database;
    std::optional<BusAddress> bus;
    int demo = 0;
    int perAddress = 16;
    LoginLimits logins;
    qint64 maxQueuedBytes = NetLimits{}.maxQueuedBytes;
    bool cheapHashing = false;
    std::vector<std::string> command;
};

[[noreturn]] void usageError(const std::string& message)
{
    std::cerr << "marlix-lobbyd: " << message << "\nTry 'marlix-lobbyd --help'.\n";
    std::exit(2);
}

int positiveNumber(const std::string& text, const char* option)
{
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used == text.size() && value >= 0)
            return value;
    } catch (const std::exception&) {
    }
    usageError(std::string(option) + " takes a whole number, not '" + text + "'");
}

fs::path defaultDataFolder()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return fs::path(xdg) / "marlix-lobbyd";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "marlix-lobbyd";
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    options.data = defaultDataFolder();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usageError(arg + " needs a value");
            return argv[++i];
        };
        if (!options.command.empty()) {
            options.command.push_back(arg);
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (arg == "--version") {
            std::cout << "marlix-lobbyd " << MARLIX_VERSION << '\n';
            std::exit(0);
        } else if (arg == "--listen") {
            options.listen = value();
        } else if (arg == "--tls-listen") {
            options.tlsListen = value();
        } else if (arg == "--tls-cert") {
            options.tlsCertificate = value();
        } else if (arg == "--tls-key") {
            options.tlsKey = value();
        } else if (arg == "--metrics") {
            options.metrics = value();
            if (options.metrics.find_first_not_of("0123456789") == std::string::npos)
                options.metrics = "127.0.0.1:" + options.metrics;
        } else if (arg == "--data") {
            options.data = value();
        } else if (arg == "--db") {
            try {
                options.database = AccountDatabase::fromUrl(value());
            } catch (const std::invalid_argument& error) {
                usageError(std::string("--db: ") + error.what());
            }
        } else if (arg == "--bus") {
            try {
                options.bus = BusAddress::parse(value());
            } catch (const std::invalid_argument& error) {
                usageError(std::string("--bus: ") + error.what());
            }
        } else if (arg == "--demo") {
            options.demo = positiveNumber(value(), "--demo");
        } else if (arg == "--per-address") {
            options.perAddress = positiveNumber(value(), "--per-address");
            if (options.perAddress < 1)
                usageError("--per-address must allow at least one connection");
        } else if (arg == "--new-accounts") {
            options.logins.newAccountsPerHour = positiveNumber(value(), "--new-accounts");
        } else if (arg == "--new-accounts-per-address") {
            options.logins.newAccountsPerAddressPerHour = positiveNumber(value(), "--new-accounts-per-address");
        } else if (arg == "--max-queued-bytes") {
            const std::string text = value();
            try {
                std::size_t used = 0;
                options.maxQueuedBytes = std::stoll(text, &used);
                if (used != text.size() || options.maxQueuedBytes < 1024 * 1024)
                    throw std::invalid_argument(text);
            } catch (const std::exception&) {
                usageError("--max-queued-bytes takes a number of bytes, at least 1048576, not '" + text + "'");
            }
        } else if (arg == "--cheap-hashing") {
            options.cheapHashing = true;
        } else if (arg.rfind("--", 0) == 0) {
            usageError("unknown option " + arg);
        } else {
            options.command.push_back(arg);
        }
    }
    if (!options.database)
        options.database = AccountDatabase::inDataFolder(options.data);
    if (options.command.empty()) {
        if (options.tlsListen.empty() != options.tlsCertificate.empty() ||
            options.tlsListen.empty() != options.tlsKey.empty())
            usageError("--tls-listen, --tls-cert and --tls-key go together");
        if (options.listen == "none" && options.tlsListen.empty())
            usageError("--listen none leaves nowhere to connect: give --tls-listen");
    }
    return options;
}

asio::ip::tcp::endpoint parseEndpoint(const std::string& text, const std::string& option)
{
    std::string host = text;
    std::string port = "9020";
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos)
            usageError(option + ": no ']' after the IPv6 address in '" + text + "'");
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':')
                usageError(option + ": expected ':' after ']' in '" + text + "'");
            port = text.substr(close + 2);
        }
    } else if (const auto colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    asio::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (ec)
        usageError(option + ": '" + host + "' is not an IP address");
    const int number = positiveNumber(port, (option + "'s port").c_str());
    if (number > 65535)
        usageError(option + ": port " + port + " is out of range");
    return {address, static_cast<unsigned short>(number)};
}

void logLine(const QByteArray& text)
{
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    std::fprintf(stderr, "%s %s\n", stamp, text.constData());
}

qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return static_cast<qint64>(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Hashing takes whole cores; one is left to the routing thread.
int hashingWorkers()
{
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1);
}

// Every connection is a descriptor: take all the process may have.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A reply that starts so is a refusal: the command tool shows it as an error and fails.
constexpr char kControlError[] = "error: ";

std::vector<QByteArray> control(LobbyCore& core, const fs::path& data, const QByteArray& line)
{
    const qsizetype space = line.indexOf(' ');
    const QByteArray verb = space < 0 ? line : line.left(space);
    const QByteArray argument = space < 0 ? QByteArray() : line.mid(space + 1).trimmed();
    if (verb == "who") {
        std::vector<QByteArray> lines;
        for (const OnlinePlayer& player : core.who())
            lines.push_back(player.name + '\t' + player.room + '\t' + player.game + '\t' + player.address);
        lines.push_back("online " + QByteArray::number(static_cast<qulonglong>(lines.size())));
        return lines;
    }
    if (verb == "stats") {
        const CoreStats stats = core.stats();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return {"connections " + QByteArray::number(static_cast<qulonglong>(stats.connections)),
                "online " + QByteArray::number(static_cast<qulonglong>(stats.online)),
                "lines_in " + QByteArray::number(static_cast<qulonglong>(stats.linesIn)),
                "lines_delivered " + QByteArray::number(static_cast<qulonglong>(stats.linesDelivered)),
                "logins " + QByteArray::number(static_cast<qulonglong>(stats.logins)),
                "cpu_ms " + QByteArray::number(cpuMs()),
                "max_rss_kb " + QByteArray::number(static_cast<qlonglong>(usage.ru_maxrss))};
    }
    if (verb == "shout" && !argument.isEmpty()) {
        core.shout(argument);
        logLine("operator shouts: " + argument);
        return {"ok"};
    }
    if (verb == "news" && !argument.isEmpty()) {
        News news{QByteArray::number(static_cast<qlonglong>(std::time(nullptr))), argument};
        saveNews(data, news);
        core.setNews(std::move(news));
        logLine("operator sets the news");
        return {"ok"};
    }
    if (verb == "kick" && !argument.isEmpty()) {
        const bool removed = core.remove(argument, LobbyCore::RemovedByOperator);
        return {removed ? QByteArray("ok") : QByteArray(kControlError) + "nobody called " + argument + " is online"};
    }
    return {QByteArray(kControlError) + "unknown command: " + verb +
            " (try: who, stats, shout TEXT, news TEXT, kick NAME)"};
}

// Sends one command to the running server and prints its reply. A server that is stuck, or out of
// descriptors, does not keep the operator waiting.
int sendCommand(const fs::path& socketPath, const std::string& line)
{
    constexpr auto kAnswerTimeout = std::chrono::seconds(10);
    asio::io_context io;
    asio::local::stream_protocol::socket socket(io);
    const std::string request = line + '\n';
    std::string reply;
    asio::error_code failure;
    bool answered = false;
    asio::steady_timer deadline(io, kAnswerTimeout);
    deadline.async_wait([&socket](asio::error_code ec) {
        if (!ec)
            socket.close(ec);
    });
    socket.async_connect(asio::local::stream_protocol::endpoint(socketPath.string()), [&](asio::error_code ec) {
        if (ec) {
            failure = ec;
            deadline.cancel();
            return;
        }
        asio::async_write(socket, asio::buffer(request), [&](asio::error_code, std::size_t) {
            asio::async_read(socket, asio::dynamic_buffer(reply), [&](asio::error_code end, std::size_t) {
                answered = end != asio::error::operation_aborted;
                deadline.cancel();
            });
        });
    });
    io.run();
    if (failure) {
        std::cerr << "marlix-lobbyd: no server runs on " << socketPath.parent_path() << " (" << failure.message()
                  << ")\n";
        return 1;
    }
    if (!answered) {
        std::cerr << "marlix-lobbyd: the server on " << socketPath.parent_path() << " did not answer within "
                  << kAnswerTimeout.count() << " seconds (it may be out of file descriptors or overloaded)\n";
        return 1;
    }
    if (reply.rfind(kControlError, 0) == 0) {
        std::cerr << "marlix-lobbyd: " << reply.substr(sizeof kControlError - 1);
        return 1;
    }
    std::cout << reply;
    return 0;
}

// Makes an account, or promotes one to moderator, straight in the account store.
int makeAccount(const AccountDatabase& database, const std::string& name, const std::string& password, bool moderator)
{
    const QByteArray user = QByteArray::fromStdString(name);
    AccountAnswer answer;
    answer.outcome = AccountOutcome::Refused;
    if (moderator)
        answer = setAccountClassNow(database, user, "T");
    if (answer.outcome == AccountOutcome::Refused) {
        marlix::TVexaUser record;
        record.UserName = user;
        record.Password = QByteArray::fromStdString(password);
        answer = createAccountNow(database, record, moderator ? "T" : "W");
    }
    if (answer.outcome != AccountOutcome::Ok) {
        std::cerr << "marlix-lobbyd: " << answer.message.toStdString() << '\n';
        return 1;
    }
    std::cout << name << (moderator ? " is a moderator now\n" : " has an account now\n");
    return 0;
}

int runCommand(const Options& options)
{
    const std::string& verb = options.command.front();
    if (verb == "moderator" || verb == "account") {
        if (options.command.size() != 3)
            usageError(verb + " takes a name and a password");
        return makeAccount(*options.database, options.command[1], options.command[2], verb == "moderator");
    }
    if (verb == "backup") {
        if (options.command.size() != 2)
            usageError("backup takes the file to write");
        options.database->backUpTo(options.command[1]);
        std::cout << "the accounts are copied to " << options.command[1] << '\n';
        return 0;
    }
    std::string line = verb;
    for (std::size_t i = 1; i < options.command.size(); ++i)
        line += ' ' + options.command[i];
    return sendCommand(options.data / "control.sock", line);
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    if (!options.command.empty()) {
        try {
            return runCommand(options);
        } catch (const AccountStoreError& e) {
            std::cerr << "marlix-lobbyd: " << e.what() << '\n';
            return 1;
        }
    }
    const std::optional<asio::ip::tcp::endpoint> plainEndpoint =
        options.listen == "none" ? std::nullopt : std::optional(parseEndpoint(options.listen, "--listen"));
    const std::optional<asio::ip::tcp::endpoint> tlsEndpoint =
        options.tlsListen.empty() ? std::nullopt : std::optional(parseEndpoint(options.tlsListen, "--tls-listen"));
    std::optional<asio::ip::tcp::endpoint> metricsEndpoint;
    if (!options.metrics.empty()) {
        metricsEndpoint = parseEndpoint(options.metrics, "--metrics");
        // Players must not reach the figures, nor lose their port to them.
        for (const auto& players : {plainEndpoint, tlsEndpoint}) {
            if (players && players->port() != 0 && metricsEndpoint->port() == players->port())
                usageError("--metrics must not use the players' port " + std::to_string(players->port()));
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();

    try {
        // The folder holds the password hashes: only the server's account may look inside.
        if (!fs::exists(options.data)) {
            fs::create_directories(options.data);
            fs::permissions(options.data, fs::perms::owner_all);
        }
        std::optional<TlsContext> tls;
        if (tlsEndpoint)
            tls.emplace(options.tlsCertificate, options.tlsKey);
        ServedData served = loadServedData(options.data);
        asio::io_context io(1);
        if (options.cheapHashing)
            logLine("warning: passwords are hashed at the lowest cost (--cheap-hashing): for load tests only");
        ThreadedAccountService accounts(
            *options.database, options.cheapHashing ? HashCost::LoadTest : HashCost::Standard, hashingWorkers(),
            [&io](std::function<void()> job) { asio::post(io, std::move(job)); });
        LobbyServer* network = nullptr;
        CoreLimits limits;
        static_cast<LoginLimits&>(limits) = options.logins;
        limits.connectionsPerAddress = options.perAddress;
        const std::unique_ptr<EngineBus> bus = options.bus ? openBus(io, *options.bus, logLine) : nullptr;
        LobbyCore core(std::move(served), limits,
                       CorePorts{accounts, monotonicMs, [] { return static_cast<qint64>(std::time(nullptr)); },
                                 [&network](qint64 delay, std::function<void()> action) {
                                     network->after(delay, std::move(action));
                                 },
                                 logLine, bus.get(), [&options](const News& news) { saveNews(options.data, news); }});
        NetLimits netLimits;
        netLimits.maxQueuedBytes = options.maxQueuedBytes;
        LobbyServer server(io, core, netLimits, logLine);
        network = &server;
        QByteArray listening;
        auto described = [](const asio::ip::tcp::endpoint& bound) {
            return QByteArray::fromStdString(bound.address().to_string()) + ':' + QByteArray::number(bound.port());
        };
        if (plainEndpoint)
            listening = "listening on " + described(server.listen(*plainEndpoint)) + ", ";
        if (tlsEndpoint)
            listening += (plainEndpoint ? "TLS on " : "listening for TLS on ") +
                         described(server.listen(*tlsEndpoint, &*tls)) + ", ";
        server.listenControl((options.data / "control.sock").string(),
                             [&core, &options](const QByteArray& line) { return control(core, options.data, line); });
        if (bus)
            bus->start(core);
        MetricsServer metrics(io, [&] {
            MetricsSample sample;
            sample.lobby = core.stats();
            sample.outputQueuedBytes = server.queuedBytes();
            sample.accountJobsWaiting = accounts.waitingJobs();
            sampleProcess(sample);
            return sample;
        });
        if (metricsEndpoint) {
            metrics.listen(*metricsEndpoint);
            const auto bound = metrics.localEndpoint();
            logLine("metrics on " + QByteArray::fromStdString(bound.address().to_string()) + ':' +
                    QByteArray::number(bound.port()) + "/metrics");
        }
        std::optional<DemoPlayers> demo;
        if (options.demo > 0)
            demo.emplace(core, options.demo, [&server](qint64 delay, std::function<void()> action) {
                server.after(delay, std::move(action));
            });

        asio::signal_set stopSignals(io, SIGINT, SIGTERM);
        stopSignals.async_wait([&](asio::error_code, int signal) {
            logLine(QByteArray("shutting down on signal ") + QByteArray::number(signal));
            server.stop();
            metrics.stop();
            io.stop();
        });
        // A hang-up asks for the certificate again (renewed by an ACME client, say); it never stops
        // the server.
        asio::signal_set reloadSignal(io, SIGHUP);
        std::function<void()> awaitReload = [&] {
            reloadSignal.async_wait([&](asio::error_code ec, int) {
                if (ec)
                    return;
                if (!tls) {
                    logLine("SIGHUP: nothing to read again (no --tls-listen)");
                } else if (const std::string failure = tls->reload(); failure.empty()) {
                    logLine("SIGHUP: new connections get the certificate read again from " +
                            QByteArray::fromStdString(options.tlsCertificate));
                } else {
                    logLine("SIGHUP: keeping the certificate in use: " + QByteArray::fromStdString(failure));
                }
                awaitReload();
            });
        };
        awaitReload();
        logLine(listening + "data in " + QByteArray::fromStdString(options.data.string()) + ", accounts in " +
                QByteArray::fromStdString(options.database->description()));
        io.run();
    } catch (const std::exception& e) {
        std::cerr << "marlix-lobbyd: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
