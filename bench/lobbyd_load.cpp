// Drives a real marlix-lobbyd over loopback with thousands of logged-in clients and prints what the
// server spends on them: memory per idle connection, lines delivered per second of its CPU time, the
// delay of pings while a burst of logins is hashed, and the cost of a realistic mix. The server's
// figures come from its own process (its control socket and /proc), never from the clients, which
// run in worker processes of their own. After every phase the clients' counts must match the
// server's: a lost login or delivery fails the run, a missed timing goal only shows in the figures.
// The bus comparison, chosen on its own, runs the lobby once on one process and once spread over two
// processes on a Redis bus of the run's own, and sets the same mix, private lines that stay inside a
// process or cross to the other, and timed private lines side by side.
// The soak, chosen on its own, keeps a few hundred players chatting, messaging, moving, leaving and
// coming back for a fixed time and compares the server's memory at its start and its end; a real
// lobby client (soak_client) may stay among them and report its own memory.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QByteArray>

#include "core/ServedData.h"
#include "load/AbusePhases.h"
#include "load/BareLoopback.h"
#include "load/ClientProcess.h"
#include "load/LoadShared.h"
#include "load/LoadWorker.h"
#include "load/LoginAttack.h"
#include "load/Scraper.h"
#include "load/ServerProcess.h"
#include "wire/VexaCommands.h"

namespace fs = std::filesystem;
using namespace marlix;
using namespace marlix::load;

namespace {

// The realistic mix of actions (room chat, private messages, moves, lobby chat) for a whole group.
Command mixedActions(char group, int online, double actionsPerMinute, int durationMs)
{
    Command act;
    act.order = Order::Act;
    act.group = group;
    act.mix = Mix{12, 55, 8, 25};
    act.actionsPerMinute = actionsPerMinute;
    act.durationMs = durationMs;
    act.count = online;
    act.population = online;
    return act;
}

// The figures run into millions: 1234567 prints as "1,234,567".
std::string grouped(double value)
{
    std::string digits = std::to_string(static_cast<long long>(value < 0 ? -value + 0.5 : value + 0.5));
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return value < 0 ? "-" + digits : digits;
}

std::string oneDecimal(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Options
{
    fs::path server;
    // The soak's real lobby client; none when empty.
    fs::path client;
    bool small = false;
    int workers = 4;
    // 0: as many as the server's descriptors allow.
    int connections = 0;
    int online = 10'000;
    int rounds = 5;
    // Each round of the fan-out, this many players move once each within roundMs.
    int movers = 2'000;
    int roundMs = 1'000;
    int mixMs = 20'000;
    double mixActionsPerMinute = 1;
    int burst = 2'000;
    int probers = 20;
    int probeBaselineMs = 3'000;
    int idleMs = 5'000;
    // The bus comparison: each player's steady rate of private lines for pairMs; the private probes
    // (their number a multiple of four), one line each per probeMs, for probeQuietMs without other
    // load and through the mix. Both stay at half the flood limit, which a server running late would
    // otherwise count lines against in bunches.
    double pairLinesPerMinute = 30;
    int pairMs = 10'000;
    int busProbers = 200;
    int probeMs = 2'000;
    int probeQuietMs = 10'000;
    std::string redis = "redis-server";
    int soakSeconds = 600;
    int attackSeconds = 30;
    // Each cycle of the soak: everyone acts for cycleMs, then this share of the players leaves and
    // logs in again.
    int soakCycleMs = 5'000;
    int churnPercent = 10;
    double soakActionsPerMinute = 20;
    // The TLS comparison: players online, and those of them whose logins are timed one by one.
    int tlsOnline = 2'000;
    int timedLogins = 100;
    std::vector<std::string> phases = {"hold", "fanout", "mix", "burst"};
    bool keep = false;
    std::chrono::seconds timeout{1800};
};

bool wants(const Options& options, const char* phase)
{
    return std::count(options.phases.begin(), options.phases.end(), phase) > 0;
}

// Clients and their servers' counts, taken once all clients have heard back from a token PING: the
// servers' lines and CPU time added up (with Redis's CPU time when there is a bus), and each server's
// own count of players online.
struct Settled
{
    Counters clients;
    int online = 0;
    Stats server;
    std::vector<long long> onlineEach;
    std::int64_t atNs = 0;
};

// What the lobby did while the players acted: from just before the order to the workers' answers.
struct Window
{
    double seconds = 0;
    double linesIn = 0;
    double linesDelivered = 0;
    // The servers' CPU time and Redis's, which busCpuMs is of it.
    double cpuMs = 0;
    double busCpuMs = 0;
};

double microsecondsPerLine(const Window& window)
{
    return window.linesDelivered > 0 ? window.cpuMs * 1000 / window.linesDelivered : 0;
}

// One lobby's figures for the bus comparison, on one server or on several.
struct BusFigures
{
    Window mix;
    Window inside;
    // Only with more than one server.
    Window crossing;
    Report quiet;
    Report underMix;
};

class LoadRun
{
public:
    LoadRun(const Options& options, Workers& workers, std::vector<QByteArray> rooms)
        : m_options(options), m_workers(workers), m_rooms(std::move(rooms))
    {}

    void hold();
    void fanOutAndMix();
    void burst();
    void soak();
    void busComparison();
    // The same players in the clear and over TLS, each on a server of its own: memory per idle
    // connection, the time of a login, lines delivered per second of the server's CPU.
    void tlsCost();
    // The abuse phases chosen, each on a server of its own (AbusePhases.h).
    void abuse();
    bool failed() const { return !m_faults.empty(); }
    void printVerdict() const;

private:
    static constexpr int kPerAddress = 100'000;

    // What one round of room moves cost the server.
    struct MoveRound
    {
        std::uint64_t moved = 0;
        double lines = 0;
        double cpuMs = 0;
        double wallMs = 0;
        double linesPerCpuSecond = 0;
    };
    static constexpr int kProbeIntervalMs = 10;

    // A server on a fresh folder, for the clients that the workers start from nothing.
    ServerProcess& startServer(bool cheapHashing);
    // Several, each on its own folder (and so its own accounts), on a Redis bus when more than one.
    void startServers(bool cheapHashing, int count);
    void stopServer();
    // The servers' counts added up; online as the first server counts, and each one's in onlineEach.
    Stats totals(std::vector<long long>* onlineEach = nullptr) const;
    long long busCpuMs() const;
    // Runs the order on every worker and measures the lobby meanwhile.
    Window measure(const Command& order);
    // The mix for everyone in the group 'u' ([0, actors)), with everyone online hearing the moves
    // and the lobby chat; before moves on to the counts after it. With probes given, the probes that
    // run meanwhile are stopped at its end and their delays go there.
    Window mix(int actors, int everyone, Settled& before, Report* probes = nullptr);
    // The mix in turns without and with a scraper of /metrics: the server CPU a scrape costs.
    void scrapeCost(int online, Settled& before);
    // Every player of the group 'u' ([0, actors)) sends private lines at a steady rate to the player
    // shift numbers on.
    Window pairs(int actors, int shift, Settled& before);
    // The private probes of the group 'q' ([0, probers)): they run until stopped, and nothing settles
    // meanwhile, since their lines are always on their way.
    void startProbes(int probers);
    Report stopProbes();
    BusFigures busRun(int servers);
    // Every private line sent since before has arrived.
    static bool privateLinesArrived(const Counters& before, const Counters& after);
    void expectPrivateLines(const Settled& before, const Settled& after);
    // Settles once the private lines sent since before have all arrived, or fails the run.
    Settled settlePrivateLines(const Settled& before);
    // Logs the group's players [first, first + count) in over the given workers, as new accounts or
    // with the accounts they have; player n goes to server n % servers; returns the seconds it took.
    double login(char group, int count, int inflightPerWorker, const std::vector<int>& workers, int first = 0,
                 bool returning = false);
    // After players left, the lines the server wrote to them just before they went are not read by
    // anybody: then only the players online are compared, not the lines. On a bus, lines between
    // servers may still be on their way when the clients' tokens come back: then it takes more rounds,
    // until the clients' counts show everything arrived.
    Settled settle(bool everyLineRead = true, const std::function<bool(const Counters&)>& arrived = {});
    // Waits, at most the run's timeout, until the server's count of players online is ready.
    void awaitOnline(const std::function<bool(long long online)>& ready);
    // Starts the lobby client and waits until the server counts it among the players.
    std::unique_ptr<ClientProcess> joinClient(ServerProcess& server, int online);
    std::vector<int> everyWorker() const;
    // Round round of the fan-out: movers of the online players move once each within the round's
    // time, every move announced to everyone; before moves on to the counts after it.
    MoveRound moveRound(int online, int movers, int round, Settled& before);
    void expect(bool ok, const std::string& fault);
    void expectEqual(std::uint64_t seen, std::uint64_t wanted, const std::string& what);
    void goal(const std::string& phase, bool met, const std::string& text);
    // The workers' reports added up; the first problem one of them saw is kept for the log.
    Report sum(const std::vector<std::unique_ptr<Report>>& reports);

    const Options& m_options;
    Workers& m_workers;
    std::vector<QByteArray> m_rooms;
    std::vector<std::string> m_faults;
    std::vector<std::string> m_goals;
    std::string m_clientProblem;
    std::unique_ptr<RedisProcess> m_redis;
    std::vector<std::unique_ptr<ServerProcess>> m_servers;
    // Players online whom no worker drives: the soak's lobby client.
    int m_outsiders = 0;
    // The players log in over TLS.
    bool m_tls = false;
};

std::vector<int> LoadRun::everyWorker() const
{
    std::vector<int> all(static_cast<std::size_t>(m_workers.count()));
    for (int w = 0; w < m_workers.count(); ++w)
        all[static_cast<std::size_t>(w)] = w;
    return all;
}

void LoadRun::expect(bool ok, const std::string& fault)
{
    if (!ok) {
        std::printf("  FAULT: %s\n", fault.c_str());
        if (!m_clientProblem.empty())
            std::printf("  the first problem a client saw: %s\n", m_clientProblem.c_str());
        m_faults.push_back(fault);
        for (const auto& server : m_servers)
            server->process().keepFolder();
        if (m_redis)
            m_redis->process().keepFolder();
    }
}

void LoadRun::expectEqual(std::uint64_t seen, std::uint64_t wanted, const std::string& what)
{
    expect(seen == wanted,
           what + ": " + grouped(static_cast<double>(seen)) + " instead of " + grouped(static_cast<double>(wanted)));
}

void LoadRun::goal(const std::string& phase, bool met, const std::string& text)
{
    m_goals.push_back(phase + ": " + text + (met ? " (met)" : " (MISSED)"));
}

ServerProcess& LoadRun::startServer(bool cheapHashing)
{
    startServers(cheapHashing, 1);
    return *m_servers.front();
}

void LoadRun::startServers(bool cheapHashing, int count)
{
    m_workers.all(simple(Order::Reset), m_options.timeout);
    m_clientProblem.clear();
    if (count > 1) {
        m_redis = std::make_unique<RedisProcess>(m_options.redis);
        if (m_options.keep)
            m_redis->process().keepFolder();
    }
    for (int k = 0; k < count; ++k) {
        m_servers.push_back(std::make_unique<ServerProcess>(
            m_options.server, kPerAddress, cheapHashing, m_redis ? m_redis->url() : std::string(),
            ServerProcess::AccountBudget::None, count == 1 && wants(m_options, "scrape")));
        if (m_options.keep)
            m_servers.back()->process().keepFolder();
    }
}

void LoadRun::stopServer()
{
    for (const auto& server : m_servers) {
        const double seconds = server->process().stop();
        std::printf("  the server ended on SIGTERM in %s s\n", oneDecimal(seconds).c_str());
    }
    m_servers.clear();
    if (m_redis)
        m_redis->process().stop();
    m_redis.reset();
}

Stats LoadRun::totals(std::vector<long long>* onlineEach) const
{
    Stats total;
    if (onlineEach)
        onlineEach->clear();
    for (const auto& server : m_servers) {
        const Stats each = server->stats();
        total.linesIn += each.linesIn;
        total.linesDelivered += each.linesDelivered;
        total.cpuMs += each.cpuMs;
        if (server == m_servers.front())
            total.online = each.online;
        if (onlineEach)
            onlineEach->push_back(each.online);
    }
    return total;
}

long long LoadRun::busCpuMs() const
{
    return m_redis ? m_redis->process().cpuMs() : 0;
}

double LoadRun::login(char group, int count, int inflightPerWorker, const std::vector<int>& workers, int first,
                      bool returning)
{
    const std::int64_t start = nowNs();
    const auto shares = static_cast<int>(workers.size());
    for (int k = 0; k < shares; ++k) {
        Command command;
        command.order = Order::Login;
        command.group = group;
        command.servers = static_cast<std::int32_t>(m_servers.size());
        for (std::size_t s = 0; s < m_servers.size(); ++s)
            command.ports[s] = m_tls ? m_servers[s]->tlsPort() : m_servers[s]->port();
        command.tls = m_tls;
        command.first = first + count * k / shares;
        command.count = first + count * (k + 1) / shares - command.first;
        command.inflight = inflightPerWorker;
        command.returning = returning;
        m_workers.send(workers[static_cast<std::size_t>(k)], command);
    }
    std::vector<std::unique_ptr<Report>> reports;
    for (int w : workers)
        reports.push_back(m_workers.receive(w, m_options.timeout));
    sum(reports);
    return static_cast<double>(nowNs() - start) / 1e9;
}

Report LoadRun::sum(const std::vector<std::unique_ptr<Report>>& reports)
{
    Report total;
    for (const auto& report : reports) {
        total.counters += report->counters;
        total.online += report->online;
        total.probes.merge(report->probes);
        total.crossing.merge(report->crossing);
        total.lateness.merge(report->lateness);
        if (report->problem[0] && m_clientProblem.empty())
            m_clientProblem = report->problem;
    }
    return total;
}

// The clients' counts against the servers'. A server's own PING may slip in between the last echo
// and the stats: then the next round settles it.
Settled LoadRun::settle(bool everyLineRead, const std::function<bool(const Counters&)>& arrived)
{
    Settled settled;
    const int rounds = m_servers.size() > 1 ? 100 : 3;
    for (int attempt = 0; attempt < rounds; ++attempt) {
        const Report total = sum(m_workers.all(simple(Order::Sync), m_options.timeout));
        settled.clients = total.counters;
        settled.online = total.online;
        settled.server = totals(&settled.onlineEach);
        settled.atNs = nowNs();
        const bool linesMatch = settled.clients.linesIn == static_cast<std::uint64_t>(settled.server.linesDelivered) &&
                                settled.clients.linesOut == static_cast<std::uint64_t>(settled.server.linesIn);
        if ((linesMatch && (!arrived || arrived(settled.clients))) || !everyLineRead)
            break;
    }
    if (everyLineRead) {
        expectEqual(settled.clients.linesIn, static_cast<std::uint64_t>(settled.server.linesDelivered),
                    "lines the clients received against lines the server delivered");
        expectEqual(settled.clients.linesOut, static_cast<std::uint64_t>(settled.server.linesIn),
                    "lines the clients sent against lines the server received");
    }
    expectEqual(settled.clients.lost, 0, "connections lost");
    expectEqual(settled.clients.complaints, 0, "ERROR or FINISHED lines");
    for (const long long online : settled.onlineEach)
        expectEqual(static_cast<std::uint64_t>(settled.online + m_outsiders), static_cast<std::uint64_t>(online),
                    "players online as the clients count them against a server");
    return settled;
}

void LoadRun::hold()
{
    std::printf("\n== hold: idle logged-in connections and the server's memory ==\n");
    ServerProcess& server = startServer(true);
    // Kept free for the server's store, its control socket and the odd file it opens later.
    constexpr int kSpare = 8;
    const int room = server.process().descriptorsFree() - kSpare;
    const int target = m_options.connections > 0 ? std::min(m_options.connections, room) : room;
    const long long rssBefore = server.process().rssKb();
    std::printf("  target %s connections: the server may open %s more descriptors, %d kept spare\n",
                grouped(target).c_str(), grouped(room + kSpare).c_str(), kSpare);
    const double seconds = login('u', target, 64, everyWorker());
    const Settled settled = settle();
    expectEqual(settled.clients.loggedIn, static_cast<std::uint64_t>(target), "logins answered");
    const auto n = static_cast<std::uint64_t>(target);
    // Every arrival is announced to everyone already online.
    expectEqual(settled.clients.addGuest, n * (n - 1) / 2, "arrivals announced (ADDGUEST lines)");
    const long long rssLoggedIn = server.process().rssKb();
    std::this_thread::sleep_for(std::chrono::milliseconds(m_options.idleMs));
    const long long rssIdle = server.process().rssKb();
    const double perConnection = static_cast<double>(rssIdle - rssBefore) / static_cast<double>(target);
    std::printf("  %s logged in in %s s (%s logins/s, with every arrival announced to all online)\n",
                grouped(target).c_str(), oneDecimal(seconds).c_str(), grouped(target / seconds).c_str());
    std::printf("  server RSS %s KB before, %s KB logged in, %s KB after %d s idle: %s KB per idle connection "
                "(goal <= 16)\n",
                grouped(static_cast<double>(rssBefore)).c_str(), grouped(static_cast<double>(rssLoggedIn)).c_str(),
                grouped(static_cast<double>(rssIdle)).c_str(), m_options.idleMs / 1000,
                oneDecimal(perConnection).c_str());
    goal("hold", perConnection <= 16,
         oneDecimal(perConnection) + " KB server RSS per idle connection at " + grouped(target) +
             " connections (goal <= 16 KB)");
    stopServer();
}

void LoadRun::fanOutAndMix()
{
    startServer(true);
    const int online = m_options.online;
    std::printf("\n== %s players online ==\n", grouped(online).c_str());
    const double loginSeconds = login('u', online, 64, everyWorker());
    Settled before = settle();
    expectEqual(before.clients.loggedIn, static_cast<std::uint64_t>(online), "logins answered");
    std::printf("  logged in in %s s\n", oneDecimal(loginSeconds).c_str());

    if (wants(m_options, "fanout")) {
        std::printf("\n== fan-out: room moves, each announced to everyone online ==\n");
        BareLoopback bare(64);
        // The line a move sends to everybody, byte for byte.
        const QByteArray line = wireLine(QByteArray(Keyword::AddGuest) + '|' + playerName('u', online / 2) + "+1+" +
                                         m_rooms[1 % m_rooms.size()] + '+');
        std::vector<double> serverRates;
        std::vector<double> bareRates;
        const int movers = std::min(m_options.movers, online);
        std::printf("  each round, %s players move once each within %d ms\n", grouped(movers).c_str(),
                    m_options.roundMs);
        for (int round = 0; round < m_options.rounds; ++round) {
            bareRates.push_back(bare.linesPerCpuSecond(line, std::chrono::milliseconds(500)));
            const MoveRound figures = moveRound(online, movers, round, before);
            serverRates.push_back(figures.linesPerCpuSecond);
            std::printf("  round %d: %s moves, %s lines delivered in %s ms of server CPU (%s%% of %s ms): %s lines "
                        "per CPU second; bare write %s\n",
                        round + 1, grouped(static_cast<double>(figures.moved)).c_str(), grouped(figures.lines).c_str(),
                        grouped(figures.cpuMs).c_str(), grouped(figures.cpuMs * 100 / figures.wallMs).c_str(),
                        grouped(figures.wallMs).c_str(), grouped(serverRates.back()).c_str(),
                        grouped(bareRates.back()).c_str());
        }
        const double serverRate = median(serverRates);
        const double bareRate = median(bareRates);
        std::printf("  median: %s lines delivered per second of server CPU (goal >= 1,000,000); bare loopback "
                    "write of the same %lld bytes, one write per line: %s lines per CPU second (server/bare %.2f)\n",
                    grouped(serverRate).c_str(), static_cast<long long>(line.size()), grouped(bareRate).c_str(),
                    serverRate / bareRate);
        goal("fan-out", serverRate >= 1e6,
             grouped(serverRate) + " lines per server CPU second, " + grouped(movers) + " of " + grouped(online) +
                 " online moving within " + std::to_string(m_options.roundMs) + " ms (goal >= 1,000,000; bare write " +
                 grouped(bareRate) + ")");
    }

    if (wants(m_options, "mix")) {
        std::printf("\n== mix: room chat, private messages, moves and lobby chat ==\n");
        const Window window = mix(online, online, before);
        m_goals.push_back("mix: " + grouped(online) + " online: " + grouped(window.linesIn / window.seconds) +
                          " lines in/s, " + grouped(window.linesDelivered / window.seconds) +
                          " lines out/s, server CPU " + oneDecimal(window.cpuMs / window.seconds / 10) + "%");
    }
    if (wants(m_options, "scrape"))
        scrapeCost(online, before);
    stopServer();
}

LoadRun::MoveRound LoadRun::moveRound(int online, int movers, int round, Settled& before)
{
    Command moves;
    moves.order = Order::Act;
    moves.group = 'u';
    moves.mix.move = 1;
    moves.once = true;
    moves.count = movers;
    moves.durationMs = m_options.roundMs;
    // Other players each round.
    moves.first = round * movers % (online - movers + 1);
    m_workers.all(moves, m_options.timeout);
    const Settled after = settle();
    MoveRound figures;
    figures.moved = after.clients.movesSent - before.clients.movesSent;
    expectEqual(after.clients.addGuest - before.clients.addGuest, figures.moved * std::uint64_t(online - 1),
                "moves announced (ADDGUEST lines)");
    figures.lines = static_cast<double>(after.server.linesDelivered - before.server.linesDelivered);
    figures.cpuMs = static_cast<double>(after.server.cpuMs - before.server.cpuMs);
    figures.wallMs = static_cast<double>(after.atNs - before.atNs) / 1e6;
    figures.linesPerCpuSecond = figures.cpuMs > 0 ? figures.lines * 1000 / figures.cpuMs : 0;
    before = after;
    return figures;
}

void LoadRun::tlsCost()
{
    const int online = std::min(m_options.online, m_options.tlsOnline);
    const int movers = std::min(m_options.movers, online);
    // Logged in one after another on one worker, before the others: each login's own time.
    const int timed = std::min(m_options.timedLogins, online);
    std::printf("\n== tls: %s players in the clear, then over TLS, each time on a fresh server ==\n",
                grouped(online).c_str());
    struct Figures
    {
        double kbPerIdle = 0;
        double loginMs = 0;
        double linesPerCpuSecond = 0;
    };
    Figures each[2];
    for (const bool tls : {false, true}) {
        m_tls = tls;
        Figures& figures = each[tls ? 1 : 0];
        const char* how = tls ? "TLS" : "plain";
        ServerProcess& server = startServer(true);
        const long long rssBefore = server.process().rssKb();
        figures.loginMs = login('u', timed, 1, {0}) * 1000 / timed;
        login('u', online - timed, 64, everyWorker(), timed);
        Settled before = settle();
        expectEqual(before.clients.loggedIn, static_cast<std::uint64_t>(online), std::string(how) + " logins answered");
        std::this_thread::sleep_for(std::chrono::milliseconds(m_options.idleMs));
        figures.kbPerIdle = static_cast<double>(server.process().rssKb() - rssBefore) / online;
        std::vector<double> rates;
        for (int round = 0; round < m_options.rounds; ++round)
            rates.push_back(moveRound(online, movers, round, before).linesPerCpuSecond);
        figures.linesPerCpuSecond = median(rates);
        std::printf("  %-5s: a login %s ms (mean of %d, one at a time), %s KB server RSS per idle connection, "
                    "median %s lines per server CPU second over %d rounds of %s moves\n",
                    how, oneDecimal(figures.loginMs).c_str(), timed, oneDecimal(figures.kbPerIdle).c_str(),
                    grouped(figures.linesPerCpuSecond).c_str(), m_options.rounds, grouped(movers).c_str());
        stopServer();
    }
    m_tls = false;
    const double ratio = each[1].linesPerCpuSecond / each[0].linesPerCpuSecond;
    std::printf("  TLS/plain: lines per CPU second %.2f, memory per idle connection %+.1f KB, a login %+.1f ms\n",
                ratio, each[1].kbPerIdle - each[0].kbPerIdle, each[1].loginMs - each[0].loginMs);
    goal("tls", ratio >= 0.7,
         "lines per server CPU second over TLS " + oneDecimal(ratio * 100) + "% of plain (goal >= 70%)");
}

void LoadRun::scrapeCost(int online, Settled& before)
{
    // A hundred times the rate a monitoring system would use, so that the cost stands out of the noise.
    constexpr std::chrono::milliseconds kInterval(10);
    std::printf("\n== scrape: the mix alone, then with GET /metrics every %lld ms, in turns ==\n",
                static_cast<long long>(kInterval.count()));
    std::vector<double> plainCpu;
    std::vector<double> scrapedCpu;
    std::vector<double> latencies;
    double scrapesPerSecond = 0;
    for (int round = 0; round < m_options.rounds; ++round) {
        const Window plain = mix(online, online, before);
        Scraper scraper(m_servers.front()->metricsPort(), kInterval);
        const Window scraped = mix(online, online, before);
        const Scraper::Figures figures = scraper.finish();
        expect(figures.failures == 0, std::to_string(figures.failures) + " scrapes of /metrics failed");
        plainCpu.push_back(plain.cpuMs / plain.seconds / 10);
        scrapedCpu.push_back(scraped.cpuMs / scraped.seconds / 10);
        latencies.insert(latencies.end(), figures.milliseconds.begin(), figures.milliseconds.end());
        scrapesPerSecond = figures.scrapes / figures.seconds;
    }
    const double plain = median(plainCpu);
    const double scraped = median(scrapedCpu);
    // CPU percent is 10 ms per second: the difference per scrape, in microseconds.
    const double perScrapeUs = (scraped - plain) * 10'000 / scrapesPerSecond;
    std::printf("  median server CPU %s%% without scraping, %s%% with %s scrapes a second (ratio %.3f); "
                "%s us of server CPU per scrape, %.3f%% of a core at one scrape a second; a scrape's median "
                "time %s ms\n",
                oneDecimal(plain).c_str(), oneDecimal(scraped).c_str(), grouped(scrapesPerSecond).c_str(),
                plain > 0 ? scraped / plain : 0, grouped(perScrapeUs).c_str(), perScrapeUs / 1e4,
                oneDecimal(median(latencies)).c_str());
    m_goals.push_back("scrape: " + grouped(online) + " online in the mix: " + grouped(perScrapeUs) +
                      " us of server CPU per scrape of /metrics (server CPU " + oneDecimal(plain) + "% without, " +
                      oneDecimal(scraped) + "% at " + grouped(scrapesPerSecond) + " scrapes/s)");
}

Window LoadRun::measure(const Command& order)
{
    const Stats start = totals();
    const long long busStart = busCpuMs();
    const std::int64_t startNs = nowNs();
    m_workers.all(order, m_options.timeout);
    const Stats end = totals();
    const auto bus = static_cast<double>(busCpuMs() - busStart);
    return {static_cast<double>(nowNs() - startNs) / 1e9, static_cast<double>(end.linesIn - start.linesIn),
            static_cast<double>(end.linesDelivered - start.linesDelivered),
            static_cast<double>(end.cpuMs - start.cpuMs) + bus, bus};
}

Window LoadRun::mix(int actors, int everyone, Settled& before, Report* probes)
{
    const Window window = measure(mixedActions('u', actors, m_options.mixActionsPerMinute, m_options.mixMs));
    if (probes)
        *probes = stopProbes();
    const Counters& b = before.clients;
    const auto all = static_cast<std::uint64_t>(everyone);
    const Settled after = settle(true, [&](const Counters& a) {
        return a.addGuest - b.addGuest == (a.movesSent - b.movesSent) * (all - 1) &&
               a.ghat - b.ghat == (a.ghatsSent - b.ghatsSent) * all && privateLinesArrived(b, a);
    });
    const Counters& a = after.clients;
    expectEqual(a.addGuest - b.addGuest, (a.movesSent - b.movesSent) * (all - 1), "moves announced (ADDGUEST lines)");
    expectEqual(a.ghat - b.ghat, (a.ghatsSent - b.ghatsSent) * all, "lobby chat lines delivered");
    expectPrivateLines(before, after);
    const double cpu = window.cpuMs / window.seconds / 10;
    std::printf("  %s s, each player acting %s times a minute: %s room chats, %s private messages, %s moves, "
                "%s lobby chats\n",
                oneDecimal(window.seconds).c_str(), oneDecimal(m_options.mixActionsPerMinute).c_str(),
                grouped(static_cast<double>(a.chatsSent - b.chatsSent)).c_str(),
                grouped(static_cast<double>(a.pmsSent - b.pmsSent)).c_str(),
                grouped(static_cast<double>(a.movesSent - b.movesSent)).c_str(),
                grouped(static_cast<double>(a.ghatsSent - b.ghatsSent)).c_str());
    std::printf("  %s lines in/s, %s lines out/s, CPU of %s %s%% (%s lines out per CPU second)\n",
                grouped(window.linesIn / window.seconds).c_str(),
                grouped(window.linesDelivered / window.seconds).c_str(),
                m_redis ? "the servers and Redis" : "the server", oneDecimal(cpu).c_str(),
                grouped(window.linesDelivered * 1000 / window.cpuMs).c_str());
    before = after;
    return window;
}

bool LoadRun::privateLinesArrived(const Counters& before, const Counters& after)
{
    return after.pmes - before.pmes == after.pmsSent - before.pmsSent;
}

void LoadRun::expectPrivateLines(const Settled& before, const Settled& after)
{
    expectEqual(after.clients.pmes - before.clients.pmes, after.clients.pmsSent - before.clients.pmsSent,
                "private messages delivered");
}

Settled LoadRun::settlePrivateLines(const Settled& before)
{
    const Settled after = settle(true, [&](const Counters& now) { return privateLinesArrived(before.clients, now); });
    expectPrivateLines(before, after);
    return after;
}

Window LoadRun::pairs(int actors, int shift, Settled& before)
{
    Command act;
    act.order = Order::Act;
    act.group = 'u';
    act.mix.pm = 1;
    act.steady = true;
    act.actionsPerMinute = m_options.pairLinesPerMinute;
    act.durationMs = m_options.pairMs;
    act.count = actors;
    act.population = actors;
    act.partnerShift = shift;
    const Window window = measure(act);
    const Settled after = settlePrivateLines(before);
    std::printf("  %s private lines in %s s: %s lines delivered in %s ms of CPU (Redis %s ms), %.2f us a line\n",
                grouped(static_cast<double>(after.clients.pmsSent - before.clients.pmsSent)).c_str(),
                oneDecimal(window.seconds).c_str(), grouped(window.linesDelivered).c_str(),
                grouped(window.cpuMs).c_str(), grouped(window.busCpuMs).c_str(), microsecondsPerLine(window));
    before = after;
    return window;
}

void LoadRun::startProbes(int probers)
{
    Command start;
    start.order = Order::ProbeStart;
    start.group = 'q';
    start.intervalMs = m_options.probeMs;
    start.privateProbes = true;
    start.population = probers;
    start.servers = static_cast<std::int32_t>(m_servers.size());
    m_workers.all(start, m_options.timeout);
}

Report LoadRun::stopProbes()
{
    return sum(m_workers.all(simple(Order::ProbeStop), m_options.timeout));
}

BusFigures LoadRun::busRun(int servers)
{
    BusFigures figures;
    startServers(true, servers);
    // Pairs that stay inside a server are numbered `servers` apart; probes as four make up a round.
    const int online = m_options.online / 2 * 2;
    const int probers = std::max(4, m_options.busProbers / 4 * 4);
    std::printf("\n== %s: %s players and %d probes ==\n",
                servers == 1 ? "one process" : (std::to_string(servers) + " processes on a Redis bus").c_str(),
                grouped(online).c_str(), probers);
    login('u', online, 64, everyWorker());
    login('q', probers, probers, everyWorker());
    Settled before = settle();
    expectEqual(before.clients.loggedIn, static_cast<std::uint64_t>(online + probers), "logins answered");
    const int everyone = online + probers;

    std::printf("  private probes, one a player every %d ms, for %s s without other load\n", m_options.probeMs,
                oneDecimal(m_options.probeQuietMs / 1000.0).c_str());
    startProbes(probers);
    std::this_thread::sleep_for(std::chrono::milliseconds(m_options.probeQuietMs));
    figures.quiet = stopProbes();
    before = settlePrivateLines(before);
    std::printf("  the mix with the probes running\n");
    startProbes(probers);
    figures.mix = mix(online, everyone, before, &figures.underMix);
    std::printf("  private lines in pairs on one process, each player %s a minute\n",
                oneDecimal(m_options.pairLinesPerMinute).c_str());
    figures.inside = pairs(online, servers, before);
    if (servers > 1) {
        std::printf("  private lines in pairs across the processes\n");
        figures.crossing = pairs(online, 1, before);
    }
    stopServer();
    return figures;
}

void LoadRun::abuse()
{
    const double seconds = m_options.small ? 3 : 15;
    for (const char* phase : {"lockstep", "nonreaders", "moveflood"}) {
        if (!wants(m_options, phase))
            continue;
        ServerProcess& server = startServer(true);
        if (std::string(phase) == "lockstep")
            lockStepReader(server, seconds);
        else if (std::string(phase) == "nonreaders")
            nonReaders(server, m_options.small ? 32 : 256);
        else
            moveFlood(server, m_options.small ? 50 : 500, seconds);
        stopServer();
    }
}

void LoadRun::busComparison()
{
    std::printf("\n== one lobby on one process, then on two processes on a Redis bus ==\n");
    const BusFigures one = busRun(1);
    const BusFigures two = busRun(2);
    const double oneRate = one.mix.linesDelivered * 1000 / one.mix.cpuMs;
    const double twoRate = two.mix.linesDelivered * 1000 / two.mix.cpuMs;
    const double inside = microsecondsPerLine(two.inside);
    const double crossing = microsecondsPerLine(two.crossing);
    std::printf("\n== the bus against one process ==\n");
    std::printf("  mix: %s lines out per CPU second on one process, %s on two and Redis (%.2f of it)\n",
                grouped(oneRate).c_str(), grouped(twoRate).c_str(), twoRate / oneRate);
    std::printf("  private lines: %.2f us of CPU a line on one process; on two, %.2f us inside a process and %.2f us "
                "across (%.2fx; goal <= 3x)\n",
                microsecondsPerLine(one.inside), inside, crossing, crossing / inside);
    auto line = [](const char* what, const DelayHistogram& quiet, const DelayHistogram& mixed) {
        std::printf("  %s: quiet median %.2f ms, p99 %.2f ms (%s probes); through the mix median %.2f ms, p99 %.2f "
                    "ms (%s probes)\n",
                    what, quiet.percentileMs(0.5), quiet.percentileMs(0.99),
                    grouped(static_cast<double>(quiet.samples)).c_str(), mixed.percentileMs(0.5),
                    mixed.percentileMs(0.99), grouped(static_cast<double>(mixed.samples)).c_str());
    };
    line("probe delay on one process", one.quiet.probes, one.underMix.probes);
    line("probe delay inside one of two", two.quiet.probes, two.underMix.probes);
    line("probe delay across the two", two.quiet.crossing, two.underMix.crossing);
    // The clients' processes share the cores with the servers: when they wake late, so do the probes.
    line("the probing processes woke up late by", two.quiet.lateness, two.underMix.lateness);
    expect(two.quiet.crossing.samples > 0 && two.underMix.crossing.samples > 0, "no probe crossed the bus");
    goal("bus", crossing <= 3 * inside,
         "a private line across processes costs " + oneDecimal(crossing / inside) +
             "x one inside a process (goal <= 3x)");
    const double crossingMedian =
        std::max(two.quiet.crossing.percentileMs(0.5), two.underMix.crossing.percentileMs(0.5));
    goal("bus", crossingMedian < 2,
         "a private line across processes takes a median " + oneDecimal(two.quiet.crossing.percentileMs(0.5)) +
             " ms quiet, " + oneDecimal(two.underMix.crossing.percentileMs(0.5)) + " ms through the mix (goal < 2 ms)");
    m_goals.push_back("bus: the mix delivers " + grouped(twoRate) +
                      " lines per CPU second on two processes and Redis, " + grouped(oneRate) + " on one");
}

void LoadRun::burst()
{
    std::printf("\n== login burst: new accounts at the standard hashing cost while probes ping ==\n");
    startServer(false);
    // The probers have a worker to themselves, so the burst's clients do not delay their timing.
    const int proberWorker = 0;
    std::vector<int> burstWorkers;
    for (int w = m_workers.count() > 1 ? 1 : 0; w < m_workers.count(); ++w)
        burstWorkers.push_back(w);
    login('q', m_options.probers, m_options.probers, {proberWorker});

    Command start;
    start.order = Order::ProbeStart;
    start.group = 'q';
    start.intervalMs = kProbeIntervalMs;
    m_workers.send(proberWorker, start);
    m_workers.receive(proberWorker, m_options.timeout);
    std::this_thread::sleep_for(std::chrono::milliseconds(m_options.probeBaselineMs));
    m_workers.send(proberWorker, simple(Order::ProbeStop));
    const auto quiet = m_workers.receive(proberWorker, m_options.timeout);

    m_workers.send(proberWorker, start);
    m_workers.receive(proberWorker, m_options.timeout);
    const double seconds = login('b', m_options.burst, std::max(1, m_options.burst), burstWorkers);
    m_workers.send(proberWorker, simple(Order::ProbeStop));
    const auto during = m_workers.receive(proberWorker, m_options.timeout);

    const Settled settled = settle();
    expectEqual(settled.clients.loggedIn, static_cast<std::uint64_t>(m_options.probers + m_options.burst),
                "logins answered");
    expect(during->probes.samples > 0, "no probe came back during the burst");
    std::printf("  %s new accounts logged in in %s s (%s logins/s)\n", grouped(m_options.burst).c_str(),
                oneDecimal(seconds).c_str(), oneDecimal(m_options.burst / seconds).c_str());
    std::printf("  probe delay from %d players every %d ms: before the burst p99 %.2f ms, worst %.2f ms (%s probes); "
                "during it p99 %.2f ms, worst %.2f ms (%s probes; goal: never more than 50 ms)\n",
                m_options.probers, kProbeIntervalMs, quiet->probes.percentileMs(0.99), quiet->probes.worstMs(),
                grouped(static_cast<double>(quiet->probes.samples)).c_str(), during->probes.percentileMs(0.99),
                during->probes.worstMs(), grouped(static_cast<double>(during->probes.samples)).c_str());
    std::printf("  the probing process itself woke up late by p99 %.2f ms, worst %.2f ms during the burst (before: "
                "worst %.2f ms): that much of a delay is the machine's, not the server's\n",
                during->lateness.percentileMs(0.99), during->lateness.worstMs(), quiet->lateness.worstMs());
    goal("login burst", during->probes.worstMs() <= 50,
         "probe delay during " + grouped(m_options.burst) + " logins: p99 " +
             oneDecimal(during->probes.percentileMs(0.99)) + " ms, worst " + oneDecimal(during->probes.worstMs()) +
             " ms (before: p99 " + oneDecimal(quiet->probes.percentileMs(0.99)) + " ms, worst " +
             oneDecimal(quiet->probes.worstMs()) + " ms; goal: never more than 50 ms)");
    stopServer();
}

void LoadRun::soak()
{
    std::printf("\n== soak: %d players chat, message, move, leave and come back for %d s ==\n", m_options.online,
                m_options.soakSeconds);
    ServerProcess& server = startServer(true);
    const int online = m_options.online;
    const int slice = std::max(1, online * m_options.churnPercent / 100);
    login('s', online, 64, everyWorker());
    const Settled start = settle();
    expectEqual(start.clients.loggedIn, static_cast<std::uint64_t>(online), "logins answered");
    const long long rssStart = server.process().rssKb();
    long long rssPeak = rssStart;
    // After the first cycle every kind of line has passed once: what the server keeps from then on.
    long long rssWarm = rssStart;
    std::printf("  server RSS at the start: %s KB with %s online\n", grouped(static_cast<double>(rssStart)).c_str(),
                grouped(online).c_str());

    const Command act = mixedActions('s', online, m_options.soakActionsPerMinute, m_options.soakCycleMs);
    Command leave;
    leave.order = Order::Leave;
    leave.group = 's';
    leave.count = slice;
    const std::int64_t endNs = nowNs() + std::int64_t(m_options.soakSeconds) * 1'000'000'000;
    std::unique_ptr<ClientProcess> client;
    int cycles = 0;
    while (nowNs() < endNs && m_faults.empty()) {
        m_workers.all(act, m_options.timeout);
        // Everything sent so far has arrived before anybody leaves.
        settle(cycles == 0);
        leave.first = cycles * slice % (online - slice + 1);
        sum(m_workers.all(leave, m_options.timeout));
        // A player comes back once the server has seen the old connection go, as a person would.
        awaitOnline([&](long long now) { return now <= online - slice + m_outsiders; });
        login('s', slice, 64, everyWorker(), leave.first, true);
        rssPeak = std::max(rssPeak, server.process().rssKb());
        if (cycles == 0) {
            rssWarm = server.process().rssKb();
            // The lobby client comes once the first cycle has checked every line the workers sent.
            if (!m_options.client.empty())
                client = joinClient(server, online);
        }
        ++cycles;
    }
    if (client) {
        expect(client->finish(), "the lobby client failed or did not end");
        m_outsiders = 0;
        awaitOnline([online](long long now) { return now <= online; });
    }
    const Settled end = settle(false);
    const long long rssEnd = server.process().rssKb();
    const Counters& a = end.clients;
    const Counters& b = start.clients;
    const double seconds = static_cast<double>(end.atNs - start.atNs) / 1e9;
    expectEqual(static_cast<std::uint64_t>(end.online), static_cast<std::uint64_t>(online),
                "players online at the end");
    expectEqual(a.failedLogins, 0, "refused logins");
    expectEqual(a.loggedIn - b.loggedIn, a.left - b.left, "players who came back against players who left");
    std::printf("  %s s in %d cycles: %s room chats, %s private messages, %s moves, %s lobby chats; %s players left "
                "and came back\n",
                oneDecimal(seconds).c_str(), cycles, grouped(static_cast<double>(a.chatsSent - b.chatsSent)).c_str(),
                grouped(static_cast<double>(a.pmsSent - b.pmsSent)).c_str(),
                grouped(static_cast<double>(a.movesSent - b.movesSent)).c_str(),
                grouped(static_cast<double>(a.ghatsSent - b.ghatsSent)).c_str(),
                grouped(static_cast<double>(a.left - b.left)).c_str());
    std::printf("  server: %s lines in, %s lines delivered, %s ms CPU\n",
                grouped(static_cast<double>(end.server.linesIn - start.server.linesIn)).c_str(),
                grouped(static_cast<double>(end.server.linesDelivered - start.server.linesDelivered)).c_str(),
                grouped(static_cast<double>(end.server.cpuMs - start.server.cpuMs)).c_str());
    std::printf("  server RSS %s KB at the start, %s KB after the first cycle, %s KB at the end, %s KB at most; "
                "connections lost without leaving: %s\n",
                grouped(static_cast<double>(rssStart)).c_str(), grouped(static_cast<double>(rssWarm)).c_str(),
                grouped(static_cast<double>(rssEnd)).c_str(), grouped(static_cast<double>(rssPeak)).c_str(),
                grouped(static_cast<double>(a.lost)).c_str());
    m_goals.push_back("soak: " + oneDecimal(seconds) + " s, " + grouped(online) + " online, " +
                      grouped(static_cast<double>(a.left - b.left)) + " left and came back; server RSS " +
                      grouped(static_cast<double>(rssStart)) + " KB, after the first cycle " +
                      grouped(static_cast<double>(rssWarm)) + " KB, at the end " +
                      grouped(static_cast<double>(rssEnd)) + " KB; lost connections " +
                      grouped(static_cast<double>(a.lost)));
    stopServer();
}

std::unique_ptr<ClientProcess> LoadRun::joinClient(ServerProcess& server, int online)
{
    auto client = std::make_unique<ClientProcess>(m_options.client, server.port());
    awaitOnline([&](long long now) { return now > online || !client->running(); });
    const bool loggedIn = server.stats().online == online + 1;
    expect(loggedIn, "the lobby client did not log in");
    m_outsiders = loggedIn ? 1 : 0;
    return client;
}

void LoadRun::awaitOnline(const std::function<bool(long long online)>& ready)
{
    const std::int64_t patienceNs = nowNs() + std::int64_t(m_options.timeout.count()) * 1'000'000'000;
    while (!ready(m_servers.front()->stats().online) && nowNs() < patienceNs)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void LoadRun::printVerdict() const
{
    std::printf("\n== summary ==\n");
    for (const std::string& line : m_goals)
        std::printf("  %s\n", line.c_str());
    if (m_faults.empty()) {
        std::printf("  checks passed: every login answered, every line the server counted arrived\n");
        return;
    }
    std::printf("  %zu FAULTS:\n", m_faults.size());
    for (const std::string& fault : m_faults)
        std::printf("    %s\n", fault.c_str());
}

// ---- Options ----

constexpr char kUsage[] = R"(Usage: lobbyd_load [options]

Starts marlix-lobbyd on a throwaway folder and drives it with real clients over loopback:
  hold    as many idle logged-in connections as the server's descriptors allow: its memory per connection
  fanout  room moves with many online: lines delivered per second of the server's CPU time
  mix     room chat, private messages, moves and lobby chat: lines in and out per second, server CPU
  burst   new accounts at the standard hashing cost while probes ping: the probes' delay
  soak    (only when asked for) players chat, message, move, leave and come back for a fixed time:
          the server's memory at the start and the end, connections lost
  bus     (only when asked for) the lobby on one process, then on two on a Redis bus of its own (each
          process with its own accounts): lines of the mix per CPU second of the servers and Redis,
          CPU per private line inside a process and across, and the delay of timed private lines
  guesses (only when asked for) hit-and-run guesses at one name and at 20 names from one address,
          and bursts of 16 guesses at once, at the standard hashing cost: how many were checked
  tls     (only when asked for) the same players in the clear, then over TLS: memory per idle
          connection, a login's time and lines per CPU second of fan-out (--online, at most 2000)
}

  scrape  (only when asked for) the mix in turns without and with GET /metrics every 10 ms: the
          server CPU one scrape costs
  flood   (only when asked for) new accounts from 128 addresses as fast as they are answered, and
          once they have run for a while a player's login: how long its answer took
          (these two keep the server's default budgets, so they also run against an older server)
Exits 1 when the server loses a login or a line, never for a missed timing goal.

Options:
  --server PATH         the marlix-lobbyd to run (default: the one of this build tree)
  --small               a few hundred connections and a few seconds per phase (for CI)
  --phases LIST         some of hold,fanout,mix,burst,soak,bus,scrape,lockstep,nonreaders,moveflood (default: all
                        but soak, bus, scrape and the three abuse phases: a lock-step reader of a flood of
                        game data, 256 players who never read while the lobby chat fills their output,
                        one player's flood of room moves among 500 who read)
  --workers N           client processes (default 4)
  --connections N       connections for hold (default: as many as the server may open)
  --online N            players online for fanout, mix and bus (default 10000)
  --movers N            players who move once each in a round of fanout (default 2000 within 1 s)
  --burst N             logins in the burst (default 2000)
  --soak-seconds N      how long the soak runs (default 600)
  --attack-seconds N    how long each attacker of guesses runs, and the flood before a login is
                        timed (default 30)
  --redis PATH          the redis-server for bus (default: the one in PATH)
  --client PATH         a real lobby client (soak_client) that joins the soak after its first cycle
  --keep                keep the servers' folders and logs
)";

[[noreturn]] void usageError(const std::string& message)
{
    std::fprintf(stderr, "lobbyd_load: %s\nTry 'lobbyd_load --help'.\n", message.c_str());
    std::exit(2);
}

int number(const std::string& text, const char* option)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || value < 1 || value > 1'000'000)
        usageError(std::string(option) + " takes a whole number from 1, not '" + text + "'");
    return static_cast<int>(value);
}

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (std::size_t comma; (comma = text.find(',', at)) != std::string::npos; at = comma + 1)
        parts.push_back(text.substr(at, comma - at));
    parts.push_back(text.substr(at));
    return parts;
}

// The build tree puts the benchmarks in bench/ and the server in server/.
fs::path serverBesideThisProgram()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return self.parent_path().parent_path() / "server" / "marlix-lobbyd";
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    options.server = serverBesideThisProgram();
    bool small = false;
    std::map<std::string, std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (arg == "--small") {
            small = true;
        } else if (arg == "--keep") {
            options.keep = true;
        } else if (arg == "--server" || arg == "--client" || arg == "--phases" || arg == "--workers" ||
                   arg == "--connections" || arg == "--online" || arg == "--movers" || arg == "--burst" ||
                   arg == "--soak-seconds" || arg == "--redis" || arg == "--attack-seconds") {
            if (i + 1 >= argc)
                usageError(arg + " needs a value");
            given[arg] = argv[++i];
        } else {
            usageError("unknown option " + arg);
        }
    }
    if (small) {
        options.small = true;
        options.workers = 2;
        options.connections = 300;
        options.online = 200;
        options.rounds = 3;
        options.movers = 50;
        options.roundMs = 200;
        options.mixMs = 3'000;
        options.mixActionsPerMinute = 20;
        options.burst = 30;
        options.probers = 4;
        options.probeBaselineMs = 1'000;
        options.idleMs = 1'000;
        options.pairMs = 2'000;
        options.busProbers = 8;
        options.probeQuietMs = 2'000;
        options.timeout = std::chrono::seconds(30);
        options.timedLogins = 20;
    }
    for (const auto& [option, value] : given) {
        if (option == "--server")
            options.server = value;
        else if (option == "--client")
            options.client = value;
        else if (option == "--phases")
            options.phases = split(value);
        else if (option == "--workers")
            options.workers = number(value, "--workers");
        else if (option == "--connections")
            options.connections = number(value, "--connections");
        else if (option == "--online")
            options.online = std::max(2, number(value, "--online"));
        else if (option == "--movers")
            options.movers = number(value, "--movers");
        else if (option == "--burst")
            options.burst = number(value, "--burst");
        else if (option == "--soak-seconds")
            options.soakSeconds = number(value, "--soak-seconds");
        else if (option == "--redis")
            options.redis = value;
        else if (option == "--attack-seconds")
            options.attackSeconds = std::max(1, number(value, "--attack-seconds"));
    }
    for (const std::string& phase : options.phases) {
        if (phase != "hold" && phase != "fanout" && phase != "mix" && phase != "burst" && phase != "soak" &&
            phase != "bus" && phase != "guesses" && phase != "flood" && phase != "lockstep" && phase != "nonreaders" &&
            phase != "moveflood" && phase != "scrape" && phase != "tls")
            usageError("unknown phase '" + phase +
                       "' (hold, fanout, mix, burst, soak, bus, guesses, flood, lockstep, nonreaders, moveflood, "
                       "scrape, tls)");
    }
    if (!fs::exists(options.server))
        usageError("no server at " + options.server.string() + " (give one with --server)");
    if (!options.client.empty() && !fs::exists(options.client))
        usageError("no lobby client at " + options.client.string());
    return options;
}

// Each attack on logins on a server of its own, at the standard hashing cost and with the budgets it
// has by default, so that what one attack leaves queued does not slow the next.
void loginAttacks(const Options& options)
{
    constexpr int kLoginProbes = 3;
    const std::vector<std::pair<const char*, std::function<void(const LoginAttackOptions&)>>> attacks = {
        {"guesses", hitAndRunOneName},
        {"guesses", hitAndRunManyNames},
        {"guesses", guessBursts},
        {"flood", [](const LoginAttackOptions& attack) { newAccountFlood(attack, kLoginProbes); }},
    };
    const char* shown = nullptr;
    for (const auto& [phase, attack] : attacks) {
        if (!wants(options, phase))
            continue;
        if (shown != phase)
            std::printf("\n== %s at the standard hashing cost ==\n",
                        std::string_view(phase) == "guesses" ? "guesses from hit-and-run and burst attackers"
                                                             : "a flood of new accounts");
        shown = phase;
        ServerProcess server(options.server, 16, false, {}, ServerProcess::AccountBudget::Default);
        attack({options.server, server.process().folder(), server.port(), options.attackSeconds});
    }
}

// Every connection is a descriptor: take all the process may have, for the workers too.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::vector<QByteArray> rooms = server::catalogueRooms(server::kDefaultCatalogue);
    std::printf("lobbyd_load: %s with %d client processes on %u cores\n", options.server.c_str(), options.workers,
                std::thread::hardware_concurrency());
    try {
        Workers workers(options.workers, rooms);
        LoadRun run(options, workers, rooms);
        if (wants(options, "hold"))
            run.hold();
        if (wants(options, "fanout") || wants(options, "mix") || wants(options, "scrape"))
            run.fanOutAndMix();
        if (wants(options, "burst"))
            run.burst();
        if (wants(options, "soak"))
            run.soak();
        if (wants(options, "bus"))
            run.busComparison();
        if (wants(options, "tls"))
            run.tlsCost();
        loginAttacks(options);
        run.abuse();
        run.printVerdict();
        return run.failed() ? 1 : 0;
    } catch (const RunFailure& failure) {
        std::fprintf(stderr, "lobbyd_load: FAULT: %s\n", failure.what());
        return 1;
    }
}
