// The bus engines side by side: two marlix-lobbyd on one bus, each with accounts of its own, and game
// data between a host and the player of its game (data the server passes on at any rate, unlike
// talk, which its flood limit holds back). For each engine, Redis then NATS, it measures pairs
// whose two players are on one process (the baseline: nothing crosses the bus) and pairs split over
// the two processes:
//   - lines delivered per second of CPU of both servers and the engine's process together, every
//     player sending --lines lines to its partner at once;
//   - how long one line takes from a player to its partner, one at a time (median and 99th
//     percentile of --probes).
// It checks that every line sent arrived. Each round runs both engines; the summary is the median
// of the rounds.
//
//   bus_engines [--pairs N] [--lines N] [--probes N] [--rounds N]

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include "support/BusScratch.h"
#include "support/LobbydProcess.h"
#include "wire/EncryptIt.h"
#include "wire/LineFramer.h"
#include "wire/VexaUser.h"

using marlix::test::BusEngine;
using marlix::test::BusScratch;
using marlix::test::LobbydProcess;

namespace {

constexpr int kWaitMs = 30'000;

struct Options
{
    int pairs = 20;
    int lines = 1000;
    int probes = 1000;
    int rounds = 3;
};

// A bare player on blocking sockets: nothing runs between a line's arrival and its time stamp.
class Player
{
public:
    bool logIn(quint16 port, const QByteArray& name)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!m_socket.waitForConnected(kWaitMs))
            return false;
        // Timed lines go out at once, not after the last one's acknowledgement.
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        marlix::TVexaUser record;
        record.UserName = name;
        record.Password = "secret1";
        send("LOGINNEW|" + name + "|0121|" + record.Write());
        return waitFor("LOGIN|").startsWith("LOGIN|SUCCESS|");
    }

    void send(QByteArrayView line)
    {
        QByteArray bytes = line.toByteArray();
        marlix::EncryptIt(bytes);
        bytes += '\n';
        m_socket.write(bytes);
        while (m_socket.bytesToWrite() > 0 && m_socket.waitForBytesWritten(kWaitMs)) {
        }
    }

    // The first line that starts with the prefix, passing over the others; empty on time-out.
    QByteArray waitFor(QByteArrayView prefix)
    {
        QByteArray line;
        while (nextLine(line)) {
            if (line.startsWith(prefix))
                return line;
        }
        return {};
    }

    // Whether `count` lines with the prefix arrived, passing over the others.
    bool receive(QByteArrayView prefix, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (waitFor(prefix).isEmpty())
                return false;
        }
        return true;
    }

private:
    bool nextLine(QByteArray& line)
    {
        while (!m_framer.takeLine(line)) {
            if (!m_socket.bytesAvailable() && !m_socket.waitForReadyRead(kWaitMs))
                return false;
            m_framer.append(m_socket.readAll());
        }
        marlix::EncryptIt(line);
        return true;
    }

    QTcpSocket m_socket;
    marlix::LineFramer m_framer;
};

// A host and the player seated in its game.
struct Pair
{
    QByteArray hostName;
    QByteArray guestName;
    Player host;
    Player guest;
};

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bus_engines: %s\n", what.c_str());
    std::exit(1);
}

// User and system CPU time of a process, from /proc.
double cpuMs(qint64 pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the program's name, which is in parentheses and may hold blanks.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14)
            ticks += std::stoll(field);
    }
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double percentile99(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

struct Figures
{
    double linesPerCpuSecond = 0;
    double engineShare = 0;
    double medianUs = 0;
    double p99Us = 0;
};

class Round
{
public:
    Round(BusEngine engine, const Options& options, int round)
        : m_options(options), m_round(round), m_bus(BusScratch::make(engine))
    {
        if (!m_bus->start())
            fail("the bus engine did not start");
        for (auto& server : m_servers) {
            server = std::make_unique<LobbydProcess>(QStringList{"--bus", m_bus->url(), "--per-address", "100000"});
            if (!server->start() || !server->waitForLog("on the bus as process "))
                fail("a server did not come onto the bus");
        }
    }

    // Pairs with the host on the first server and the player on the first or the second.
    std::vector<std::unique_ptr<Pair>> seat(const char* kind, bool across)
    {
        std::vector<std::unique_ptr<Pair>> pairs;
        for (int i = 0; i < m_options.pairs; ++i) {
            auto pair = std::make_unique<Pair>();
            const QByteArray tag = kind + QByteArray::number(m_round) + 'n' + QByteArray::number(i);
            pair->hostName = "h" + tag;
            pair->guestName = "g" + tag;
            if (!pair->host.logIn(m_servers[0]->port(), pair->hostName) ||
                !pair->guest.logIn(m_servers[across ? 1 : 0]->port(), pair->guestName))
                fail("a login failed");
            const QByteArray game = pair->hostName + " - Plonk";
            pair->guest.send("JOINSUBJECT|Plonk");
            pair->host.send("JOINSUBJECT|Plonk");
            pair->host.send("ADDGAME|" + game);
            if (pair->guest.waitFor("ADDGUEST|" + pair->hostName + "+1+Plonk+" + game).isEmpty())
                fail("the game did not reach its player");
            pair->guest.send("SEND|JOIN|" + pair->hostName + "|Plonk");
            if (pair->host.waitFor("SEND|" + pair->guestName + "|JOIN|").isEmpty())
                fail("the join request did not reach the host");
            pair->host.send("SEND|IPTJ|" + pair->guestName + "|10.0.0.1");
            if (pair->host.waitFor("ADDGUEST|" + pair->guestName + "+1+Plonk+" + game).isEmpty())
                fail("the player's seat did not reach the host's process");
            pairs.push_back(std::move(pair));
        }
        return pairs;
    }

    Figures measure(std::vector<std::unique_ptr<Pair>>& pairs)
    {
        Figures figures;
        const QByteArray data(16, 'x');
        const double serversBefore = serversCpuMs();
        const double engineBefore = cpuMs(m_bus->pid());
        for (auto& pair : pairs) {
            for (int i = 0; i < m_options.lines; ++i) {
                pair->host.send("SEND|DATASEND|" + pair->guestName + '|' + data);
                pair->guest.send("SEND|DATASEND|" + pair->hostName + '|' + data);
            }
        }
        for (auto& pair : pairs) {
            if (!pair->guest.receive("DATASEND|" + pair->hostName + '|', m_options.lines) ||
                !pair->host.receive("DATASEND|" + pair->guestName + '|', m_options.lines))
                fail("a line went missing");
        }
        const double engine = cpuMs(m_bus->pid()) - engineBefore;
        const double cpu = serversCpuMs() - serversBefore + engine;
        const double lines = 2.0 * m_options.lines * static_cast<double>(pairs.size());
        figures.linesPerCpuSecond = cpu > 0 ? lines * 1000 / cpu : 0;
        figures.engineShare = cpu > 0 ? engine / cpu : 0;

        Pair& probe = *pairs.front();
        std::vector<double> us;
        QElapsedTimer clock;
        for (int i = 0; i < m_options.probes; ++i) {
            clock.start();
            probe.host.send("SEND|DATASEND|" + probe.guestName + "|probe");
            if (probe.guest.waitFor("DATASEND|").isEmpty())
                fail("a probe went missing");
            us.push_back(static_cast<double>(clock.nsecsElapsed()) / 1000);
        }
        figures.medianUs = median(us);
        figures.p99Us = percentile99(us);
        return figures;
    }

private:
    double serversCpuMs() const { return cpuMs(m_servers[0]->pid()) + cpuMs(m_servers[1]->pid()); }

    const Options& m_options;
    int m_round;
    std::unique_ptr<BusScratch> m_bus;
    std::unique_ptr<LobbydProcess> m_servers[2];
};

const char* engineName(BusEngine engine)
{
    return engine == BusEngine::Nats ? "NATS" : "Redis";
}

void print(const char* engine, const char* kind, const Figures& figures)
{
    std::printf("  %-5s %-6s %9.0f lines per CPU second (engine %4.1f%% of it), latency median %6.0f us, "
                "p99 %6.0f us\n",
                engine, kind, figures.linesPerCpuSecond, 100 * figures.engineShare, figures.medianUs, figures.p99Us);
}

int positive(const char* text)
{
    const int value = std::atoi(text);
    if (value < 1)
        fail(std::string("'") + text + "' is not a positive number");
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        int* target = option == "--pairs"    ? &options.pairs
                      : option == "--lines"  ? &options.lines
                      : option == "--probes" ? &options.probes
                      : option == "--rounds" ? &options.rounds
                                             : nullptr;
        if (!target)
            fail("unknown option " + option + " (--pairs, --lines, --probes, --rounds)");
        *target = positive(argv[i + 1]);
    }
    const BusEngine engines[] = {BusEngine::Redis, BusEngine::Nats};
    for (const BusEngine engine : engines) {
        if (BusScratch::make(engine)->program().isEmpty())
            fail(std::string(engineName(engine)) + " is not installed here; scripts/deps.sh installs it");
    }
    std::printf("%d pairs, %d lines each way per pair, %d probes, %d rounds\n", options.pairs, options.lines,
                options.probes, options.rounds);
    // Per engine, inside then across.
    std::map<BusEngine, std::vector<Figures>> inside;
    std::map<BusEngine, std::vector<Figures>> across;
    for (int round = 0; round < options.rounds; ++round) {
        std::printf("round %d\n", round + 1);
        for (const BusEngine engine : engines) {
            Round run(engine, options, round);
            auto local = run.seat("i", false);
            auto crossing = run.seat("x", true);
            inside[engine].push_back(run.measure(local));
            across[engine].push_back(run.measure(crossing));
            print(engineName(engine), "inside", inside[engine].back());
            print(engineName(engine), "across", across[engine].back());
        }
    }
    auto medianOf = [](const std::vector<Figures>& runs) {
        Figures figures;
        auto field = [&runs](double Figures::*member) {
            std::vector<double> values;
            for (const Figures& run : runs)
                values.push_back(run.*member);
            return median(values);
        };
        figures.linesPerCpuSecond = field(&Figures::linesPerCpuSecond);
        figures.engineShare = field(&Figures::engineShare);
        figures.medianUs = field(&Figures::medianUs);
        figures.p99Us = field(&Figures::p99Us);
        return figures;
    };
    std::printf("medians of %d rounds\n", options.rounds);
    for (const BusEngine engine : engines) {
        const Figures in = medianOf(inside[engine]);
        const Figures out = medianOf(across[engine]);
        print(engineName(engine), "inside", in);
        print(engineName(engine), "across", out);
        std::printf("  %-5s a line across costs %.2f times the CPU of one inside\n", engineName(engine),
                    in.linesPerCpuSecond / out.linesPerCpuSecond);
    }
    const Figures redis = medianOf(across[BusEngine::Redis]);
    const Figures nats = medianOf(across[BusEngine::Nats]);
    std::printf("NATS against Redis, across: %.2f times the lines per CPU second, median latency %.2f times, "
                "p99 %.2f times\n",
                nats.linesPerCpuSecond / redis.linesPerCpuSecond, nats.medianUs / redis.medianUs,
                nats.p99Us / redis.p99Us);
    return 0;
}
