// The lobby's fan-out without sockets: one room move with 10,000 players online, announced to every
// one of them through peers that only gather the bytes, beside a bare pass that appends the same line
// to 10,000 buffers. The gap is what the routing costs on top of copying the bytes.
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include <QTemporaryDir>

#include "BenchMain.h"
#include "accounts/ThreadedAccountService.h"
#include "core/LobbyCore.h"
#include "core/Peer.h"
#include "wire/EncryptIt.h"
#include "wire/VexaCommands.h"
#include "wire/VexaUser.h"

using namespace marlix;
using namespace marlix::server;

namespace {

constexpr int kOnline = 10'000;
// A connection's output is written out and emptied at about this size; both passes do the same.
constexpr qsizetype kWrittenAt = 4096;

// A client's output as the network gathers it, without the socket.
class GatheringPeer final : public Peer
{
public:
    void deliver(const QByteArray& wireLine) override
    {
        m_out.append(wireLine);
        ++lines;
        if (m_out.size() >= kWrittenAt)
            m_out.resize(0);
    }
    void closeAfterFlush() override {}

    std::uint64_t lines = 0;

private:
    QByteArray m_out;
};

// The account service answers on its own threads; the routing thread (here the benchmark's) runs the
// answers it posts.
class PostedJobs
{
public:
    void post(std::function<void()> job)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
        m_posted.notify_one();
    }
    // Runs posted jobs until done() holds.
    void runUntil(const std::function<bool()>& done)
    {
        while (!done()) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_posted.wait(lock, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_jobs;
};

// kOnline players logged in through the real account service (at the load-test hash cost, in a
// temporary folder), each with a gathering peer. The clock is the benchmark's: it moves a second per
// step, so no flood limit or timeout is ever reached.
struct Lobby
{
    Lobby()
        : accounts(folder.path().toStdString(), HashCost::LoadTest, 2,
                   [this](std::function<void()> job) { jobs.post(std::move(job)); }),
          peers(kOnline),
          core(ServedData{"", catalogueRooms(kDefaultCatalogue), {}}, limits(),
               CorePorts{accounts, [this] { return nowMs; }, [this] { return nowMs / 1000; },
                         // Nothing driven here waits on a timer; should that change, the action runs early.
                         [this](qint64, std::function<void()> action) { jobs.post(std::move(action)); },
                         [](const QByteArray&) {}})
    {
        // In batches: the core turns logins away while too many wait for the account service.
        constexpr int kBatch = 1000;
        for (int i = 0; i < kOnline; ++i) {
            const QByteArray name = "player" + QByteArray::number(i);
            TVexaUser record;
            record.UserName = name;
            record.Password = "secret1";
            const ClientId id = core.connected(peers[static_cast<std::size_t>(i)], "10.0.0." + QByteArray::number(i));
            core.received(id, Prefix::LoginNew + name + LoginSeparator + record.Write());
            ids.push_back(id);
            if ((i + 1) % kBatch == 0 || i + 1 == kOnline)
                jobs.runUntil([this, i] { return core.stats().online == static_cast<std::size_t>(i + 1); });
        }
    }

    void step() { nowMs += 1000; }

    // Every player's account is made at the start, from addresses of their own.
    static CoreLimits limits()
    {
        CoreLimits generous;
        generous.newAccountsPerHour = kOnline;
        return generous;
    }

    qint64 nowMs = 1'000'000;
    QTemporaryDir folder;
    PostedJobs jobs;
    ThreadedAccountService accounts;
    std::vector<GatheringPeer> peers;
    std::vector<ClientId> ids;
    LobbyCore core;
};

Lobby& lobby()
{
    static Lobby shared;
    return shared;
}

// The mover goes back and forth between two rooms nobody else is in, so a move is the same work each
// time: the mover's room list and an ADDGUEST to everyone else.
void RoomMove(benchmark::State& state)
{
    Lobby& l = lobby();
    const ClientId mover = l.ids.front();
    const QByteArray there = Prefix::JoinSubject + l.core.served().rooms[1];
    const QByteArray back = Prefix::JoinSubject + l.core.served().rooms[2];
    const std::uint64_t before = l.peers.back().lines;
    bool out = false;
    for (auto _ : state) {
        l.step();
        out = !out;
        l.core.received(mover, out ? there : back);
    }
    if (l.peers.back().lines - before != static_cast<std::uint64_t>(state.iterations()))
        state.SkipWithError("a move did not reach the last player");
    state.SetItemsProcessed(state.iterations() * (kOnline - 1));
}

void BareAppend(benchmark::State& state)
{
    const QByteArray line = Encrypt(QByteArray(Keyword::AddGuest) + "|player0+1+Plonk+") + '\n';
    std::vector<GatheringPeer> buffers(kOnline);
    for (auto _ : state) {
        for (std::size_t i = 1; i < buffers.size(); ++i)
            buffers[i].deliver(line);
    }
    state.SetItemsProcessed(state.iterations() * (kOnline - 1));
}

BENCHMARK(BareAppend)->Apply(marlix::bench::medianOfNine);
BENCHMARK(RoomMove)->Apply(marlix::bench::medianOfNine);

} // namespace

int main(int argc, char** argv)
{
    lobby();
    std::map<std::string, double> medians = marlix::bench::runBenchmarks(argc, argv);
    const double bare = medians["BareAppend"];
    const double move = medians["RoomMove"];
    if (bare > 0 && move > 0) {
        std::printf("\n%d online; a move reaches %d of them\n", kOnline, kOnline - 1);
        std::printf("median bare append  %9.1f us   %6.1f ns a line\n", bare, bare * 1000 / (kOnline - 1));
        std::printf("median room move    %9.1f us   %6.1f ns a line   %5.1f million lines a second   ratio %.2f\n",
                    move, move * 1000 / (kOnline - 1), (kOnline - 1) / move, move / bare);
    }
    return 0;
}
