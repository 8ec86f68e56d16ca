#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <QByteArray>

// What the load tool's controller and its client processes share: the orders between them, the
// counts they report and the few rules of the lobby's wire the clients need.
namespace marlix::load {

// A fault of the server or of the run itself: the run stops and exits non-zero.
struct RunFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

std::int64_t nowNs();
std::string systemError(const std::string& what);

// Starts args[0] (from PATH when it names no folder) with the arguments after it, killed when this
// process dies. The child's standard input is read from a new pipe, or its output and errors go into
// one (the other end is given back); the pipe's ends are closed on exec elsewhere.
enum class ChildPipe
{
    Input,
    Output,
};
struct Child
{
    int pid;
    int pipe; // this side's end
};
Child startChild(std::vector<std::string> args, ChildPipe pipe);

// A line as the lobby's wire carries it: scrambled, with its LF.
QByteArray wireLine(const QByteArray& plain);
// Players are a group's letter and a five-digit number, so every process can name any of them.
QByteArray playerName(char group, int number);

// Probe delays in 50 µs steps up to 250 ms, and the exact worst.
struct DelayHistogram
{
    static constexpr int kBuckets = 5000;
    static constexpr std::int64_t kBucketNs = 50'000;

    std::uint32_t counts[kBuckets + 1] = {};
    std::uint64_t samples = 0;
    std::int64_t worstNs = 0;

    void add(std::int64_t delayNs)
    {
        ++counts[std::min<std::int64_t>(delayNs / kBucketNs, kBuckets)];
        ++samples;
        worstNs = std::max(worstNs, delayNs);
    }
    void merge(const DelayHistogram& other)
    {
        for (int i = 0; i <= kBuckets; ++i)
            counts[i] += other.counts[i];
        samples += other.samples;
        worstNs = std::max(worstNs, other.worstNs);
    }
    // The upper edge of the bucket that holds the fraction's sample, at most the worst.
    double percentileMs(double fraction) const
    {
        const auto wanted = static_cast<std::uint64_t>(fraction * static_cast<double>(samples));
        std::uint64_t seen = 0;
        for (int i = 0; i < kBuckets; ++i) {
            seen += counts[i];
            if (seen > wanted)
                return static_cast<double>(std::min((i + 1) * kBucketNs, worstNs)) / 1e6;
        }
        return static_cast<double>(worstNs) / 1e6;
    }
    double worstMs() const { return static_cast<double>(worstNs) / 1e6; }
};

// What a worker's clients saw and did since the last reset, summed over them.
struct Counters
{
    std::uint64_t linesIn = 0;
    std::uint64_t linesOut = 0;
    std::uint64_t addGuest = 0;
    std::uint64_t ghat = 0;
    std::uint64_t pmes = 0;
    std::uint64_t movesSent = 0;
    std::uint64_t chatsSent = 0;
    std::uint64_t ghatsSent = 0;
    std::uint64_t pmsSent = 0;
    std::uint64_t loggedIn = 0;
    // Connections closed on an order to leave.
    std::uint64_t left = 0;
    std::uint64_t failedLogins = 0;
    // Connections that ended without our asking.
    std::uint64_t lost = 0;
    // ERROR and FINISHED lines: the load never earns one.
    std::uint64_t complaints = 0;

    Counters& operator+=(const Counters& o)
    {
        linesIn += o.linesIn;
        linesOut += o.linesOut;
        addGuest += o.addGuest;
        ghat += o.ghat;
        pmes += o.pmes;
        movesSent += o.movesSent;
        chatsSent += o.chatsSent;
        ghatsSent += o.ghatsSent;
        pmsSent += o.pmsSent;
        loggedIn += o.loggedIn;
        left += o.left;
        failedLogins += o.failedLogins;
        lost += o.lost;
        complaints += o.complaints;
        return *this;
    }
};

// Weights of the actions an active player picks from.
struct Mix
{
    std::uint32_t move = 0;
    std::uint32_t chat = 0;
    std::uint32_t ghat = 0;
    std::uint32_t pm = 0;

    std::uint32_t total() const { return move + chat + ghat + pm; }
};

enum class Order : std::uint8_t
{
    // Log in the group's players [first, first + count) as new accounts, at most inflight at once.
    Login,
    // The group's players [first, first + count) act for the duration: at random moments at the
    // rate, or once each at a moment spread evenly over it. Answered once every move is answered.
    Act,
    ProbeStart,
    // Answered with the delays of the probes since ProbeStart.
    ProbeStop,
    // A token PING on every connection; answered with the counters once all have come back.
    Sync,
    // Closes every connection and zeroes the counters, for the next server.
    Reset,
    // The group's players [first, first + count) who are logged in close their connections, as players
    // who leave do; answered at once.
    Leave,
    Quit,
};

// Servers of one lobby the clients spread over: player n connects to ports[n % servers].
constexpr int kMostServers = 4;

// Sent over a datagram socket between processes of one program: plain data only.
struct Command
{
    Order order = Order::Sync;
    char group = 'u';
    std::uint16_t ports[kMostServers] = {};
    std::int32_t servers = 1;
    std::int32_t first = 0;
    std::int32_t count = 0;
    std::int32_t inflight = 0;
    // Login: the players have accounts already and log in with them (LOGIN instead of LOGINNEW).
    bool returning = false;
    // Login: the players connect over TLS (the ports are the servers' TLS ports).
    bool tls = false;
    double actionsPerMinute = 0;
    bool once = false;
    // At the rate exactly, from a random moment within the first interval on: the flood limit lets a
    // player say a line a second, and a random crowd would break it now and then.
    bool steady = false;
    std::int32_t durationMs = 0;
    Mix mix;
    // Private messages go to the group's players [0, population): to one at random, or, when the
    // shift is given, each player to number + shift (modulo the population).
    std::int32_t population = 0;
    std::int32_t partnerShift = 0;
    std::int32_t intervalMs = 0;
    // ProbeStart: instead of a PING to itself, each prober with an even number sends a private line
    // holding the time to a partner: 4k to 4k + 1, 4k + 2 to 4k + 4 (modulo the population). On two
    // servers the first crosses between them and the second stays on one. The partner measures.
    bool privateProbes = false;
};

Command simple(Order what);

struct Report
{
    Counters counters;
    std::int32_t online = 0;
    // Private probes from a player of another server land in crossing; all others in probes.
    DelayHistogram probes;
    DelayHistogram crossing;
    // How late the probing process woke up for its probes.
    DelayHistogram lateness;
    // The first thing that went wrong, for the log.
    char problem[240] = {};
};

} // namespace marlix::load
