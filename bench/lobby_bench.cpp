// The lobby state's handlers on the bursts the server sends, with the real views attached
// offscreen, beside a bare loop that only cuts the same entries out of the same line.
#include <malloc.h>

#include <cstdio>

#include <QApplication>

#include "BenchMain.h"
#include "SessionFixture.h"
#include "lobby/PlayerEntry.h"
#include "platform/Cp1252.h"
#include "wire/VexaUtils.h"

using namespace marlix;

namespace {

constexpr int kRooms = 100;
constexpr int kMovers = 5000;
constexpr int kMoves = 20000;

QByteArray roomName(int room)
{
    return "Room " + QByteArray::number(room);
}

// A game room's "JOINSUBJECT" line: every tenth player hosts a game the next nine sit in.
QByteArray joinLine(int players)
{
    QByteArray line = "JOINSUBJECT|Room 0";
    for (int i = 0; i < players; ++i) {
        const QByteArray host = "player" + QByteArray::number(i - i % 10);
        line += "|player" + QByteArray::number(i) + "+" + QByteArray::number(i % 250) + "+Room 0+" + host + " - Room 0";
    }
    return line + "\n";
}

// Players wandering between rooms, one "ADDGUEST" line each.
QByteArray moveLines()
{
    QByteArray lines;
    for (int i = 0; i < kMoves; ++i) {
        const int player = (i * 7919) % kMovers;
        lines += "ADDGUEST|mover" + QByteArray::number(player) + "+3+" + roomName((i * 31 + player) % kRooms) + "+\n";
    }
    return lines;
}

// The session with a lobby of rooms, as the catalogue would build it.
struct Lobby : bench::SessionFixture
{
    explicit Lobby(bool withViews) : SessionFixture(withViews) { reset(); }

    void reset()
    {
        lobby().connectionClosed();
        auto& tree = lobby().lbsubjects();
        auto* category = tree.addCategory("Card Games");
        for (int room = 0; room < kRooms; ++room)
            tree.addRoom(category, roomName(room), 2 + room);
        tree.addRoom(tree.addCategory("Misc Games"), "[Lobby Chat]", 2);
        settle();
        // The heap would otherwise tidy up the previous round's frees inside the next timed burst.
        malloc_trim(0);
    }
};

Lobby* lobby = nullptr;

// The burst into a fresh lobby; without views it shows what the handlers and models cost alone.
void JoinSubjectBurst(benchmark::State& bench, Lobby* target, int players)
{
    const QByteArray line = Lobby::wire(joinLine(players));
    for (auto _ : bench) {
        bench.PauseTiming();
        target->reset();
        bench.ResumeTiming();
        target->receive(line);
        Lobby::settle();
    }
}

// Splits the line into its entries and cuts each, keeping only what perEntry returns.
template <class PerEntry> void cutEntries(benchmark::State& bench, int players, PerEntry perEntry)
{
    const QByteArray line = joinLine(players);
    for (auto _ : bench) {
        QByteArrayView rest = QByteArrayView(line).chopped(1);
        GetToken(rest, '|');
        GetToken(rest, '|');
        qsizetype sum = 0;
        for (QByteArrayView entry = GetToken(rest, '|'); !entry.isEmpty(); entry = GetToken(rest, '|'))
            sum += perEntry(cutPlayerEntry(entry));
        benchmark::DoNotOptimize(sum);
    }
}

// The baseline: the same line split into fields and every entry cut, nothing kept.
void CutOnly(benchmark::State& bench, int players)
{
    cutEntries(bench, players, [](const PlayerEntry& entry) { return entry.room.size(); });
}

// What converting every entry to QString once would add to the burst.
void ConvertEntries(benchmark::State& bench, int players)
{
    cutEntries(bench, players, [](const PlayerEntry& entry) { return fromCp1252(entry.name).size(); });
}

void RoomMoves(benchmark::State& bench)
{
    const QByteArray moves = Lobby::wire(moveLines());
    for (auto _ : bench) {
        bench.PauseTiming();
        lobby->reset();
        for (int i = 0; i < kMovers; ++i)
            lobby->lobby().vexaAddUser("mover" + QByteArray::number(i) + "+3+" + roomName(i % kRooms) + "+");
        Lobby::settle();
        bench.ResumeTiming();
        lobby->receive(moves);
        Lobby::settle();
    }
}

void CutMoves(benchmark::State& bench)
{
    const QByteArray moves = moveLines();
    for (auto _ : bench) {
        QByteArrayView rest = moves;
        qsizetype sum = 0;
        for (QByteArrayView line = GetToken(rest, '\n'); !line.isEmpty(); line = GetToken(rest, '\n')) {
            GetToken(line, '|');
            sum += cutPlayerEntry(line).room.size();
        }
        benchmark::DoNotOptimize(sum);
    }
}

// Heap bytes the lobby state holds per player after a burst into a fresh lobby.
double bytesPerPlayer(int players)
{
    lobby->reset();
    const QByteArray line = Lobby::wire(joinLine(players));
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    lobby->receive(line);
    lobby->lobby().lbnames().flush();
    lobby->lobby().listbox_gameroom().flush();
    lobby->lobby().lbsubjects().flush();
    lobby->lobby().TreeView_gamelist().flush();
    const size_t after = mallinfo2().uordblks;
    Lobby::settle();
    const size_t withViews = mallinfo2().uordblks;
    std::printf("memory after a burst of %d: lobby state %.0f bytes per player, with the views laid out %.0f\n",
                players, double(after - before) / players, double(withViews - before) / players);
    return double(after - before) / players;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Lobby views(true);
    lobby = &views;
    Lobby models(false);
    bench::add("CutOnly5000", CutOnly, 5000);
    bench::add("CutOnly50000", CutOnly, 50000);
    bench::add("ConvertEntries50000", ConvertEntries, 50000);
    bench::add("JoinSubjectBurst5000", JoinSubjectBurst, &views, 5000);
    bench::add("JoinSubjectBurst50000", JoinSubjectBurst, &views, 50000);
    bench::add("JoinSubjectNoViews5000", JoinSubjectBurst, &models, 5000);
    bench::add("JoinSubjectNoViews50000", JoinSubjectBurst, &models, 50000);
    bench::add("CutMoves", CutMoves);
    bench::add("RoomMoves", RoomMoves);
    std::map<std::string, double> medians = marlix::bench::runBenchmarks(argc, argv);

    auto median = [&](const char* name) { return medians[name]; };
    const double cut5 = median("CutOnly5000"), cut50 = median("CutOnly50000");
    const double burst5 = median("JoinSubjectBurst5000"), burst50 = median("JoinSubjectBurst50000");
    std::printf("\nJOINSUBJECT burst, every view updated (median ms; baseline: cutting the same entries)\n");
    std::printf("   5,000 entries %8.2f ms  (baseline %6.2f ms)  %6.0f ns per entry\n", burst5, cut5,
                burst5 * 1e6 / 5000);
    std::printf("  50,000 entries %8.2f ms  (baseline %6.2f ms)  %6.0f ns per entry  (goal: under 500 ms)\n", burst50,
                cut50, burst50 * 1e6 / 50000);
    if (burst5 > 0 && cut5 > 0)
        std::printf("  cost per entry at 50,000 / at 5,000: %.2f (goal: at most 1.5; baseline's own ratio %.2f)\n",
                    (burst50 / 50000) / (burst5 / 5000), (cut50 / 50000) / (cut5 / 5000));
    std::printf("  the same without views: %.2f ms and %.2f ms\n", median("JoinSubjectNoViews5000"),
                median("JoinSubjectNoViews50000"));
    std::printf("  converting every entry's name from Windows-1252 once: %.2f ms for 50,000\n",
                median("ConvertEntries50000"));
    std::printf("20,000 ADDGUEST room moves among %d players: %.2f ms (baseline %.2f ms)\n", kMovers,
                median("RoomMoves"), median("CutMoves"));
    const double bytes = bytesPerPlayer(50000);
    std::printf("goal: under 1024 bytes per player: %s\n", bytes < 1024 ? "met" : "missed");
    return 0;
}
