// Single events in a big room, each read on its own and followed by the event loop until every view
// has laid out and painted, as a busy lobby delivers them all day; beside the same events with the
// models alone.
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>

#include <QApplication>
#include <QListView>
#include <QTreeView>

#include "BenchMain.h"
#include "SessionFixture.h"

using namespace marlix;

namespace {

constexpr int kRooms = 100;
constexpr int kSizes[] = {5000, 50000};

// Counts what the application delivers, so that settling can tell a turn of the loop that found
// nothing left to do.
class EventCounter : public QObject
{
public:
    long delivered = 0;

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        ++delivered;
        return false;
    }
};

EventCounter* events = nullptr;

// Turns the event loop until a turn delivers nothing: waiting rows merged, views laid out, painted.
void settleUntilIdle()
{
    for (;;) {
        const long before = events->delivered;
        QCoreApplication::processEvents();
        if (events->delivered == before)
            return;
    }
}

QByteArray player(int i)
{
    return "player" + QByteArray::number(i);
}

// A player of the room as "ADDGUEST" gives it: every tenth player hosts the game the next nine sit in.
QByteArray entryOf(const QByteArray& name, int i)
{
    return name + "+" + QByteArray::number(i % 250) + "+Room 0+" + player(i - i % 10) + " - Room 0";
}

// A player online in another room, as "ADDGUEST" gives him without his room.
const QByteArray kVisitor = "ADDGUEST|visitor+7+";

// The client inside Room 0 with its players, the lines going through the real receive path.
struct Lobby : bench::SessionFixture
{
    Lobby(bool withViews, int players) : SessionFixture(withViews)
    {
        auto& tree = lobby().lbsubjects();
        auto* category = tree.addCategory("Card Games");
        for (int room = 0; room < kRooms; ++room)
            tree.addRoom(category, "Room " + QByteArray::number(room), 2 + room);
        tree.addRoom(tree.addCategory("Misc Games"), "[Lobby Chat]", 2);
        settleUntilIdle();
        QByteArray line = "JOINSUBJECT|Room 0";
        for (int i = 0; i < players; ++i)
            line += "|" + entryOf(player(i), i);
        receive(wire(line + "\n"));
        receive(wire(kVisitor + "Room 1+\n"));
        settleUntilIdle();
        lobby().joiningTimerTick();
    }
};

// Built on first use and kept for every repetition; main() ends them before the application.
std::map<std::pair<bool, int>, std::unique_ptr<Lobby>> lobbies;

Lobby& lobbyOf(bool withViews, int players)
{
    auto& lobby = lobbies[{withViews, players}];
    if (!lobby)
        lobby = std::make_unique<Lobby>(withViews, players);
    return *lobby;
}

// One event and the line that undoes it, for the i-th player of the room who is not a host.
struct Event
{
    QByteArray line;
    QByteArray undo;
};

Event arrival(int i)
{
    const QByteArray name = player(i) + "a";
    return {"ADDGUEST|" + entryOf(name, i) + "\n", "GREMOVEGUEST|" + name + "\n"};
}

Event move(int i)
{
    return {"REMOVEGUEST|" + player(i) + "\n", "ADDGUEST|" + entryOf(player(i), i) + "\n"};
}

Event departure(int i)
{
    return {"GREMOVEGUEST|" + player(i) + "\n", "ADDGUEST|" + entryOf(player(i), i) + "\n"};
}

// The most common arrival: someone already online comes over from another room.
Event entry(int)
{
    return {kVisitor + "Room 0+\n", kVisitor + "Room 1+\n"};
}

// One read, as it comes off the wire, and the window until it is idle again.
void deliver(Lobby& lobby, const QByteArray& bytes)
{
    lobby.receive(bytes);
    settleUntilIdle();
}

// Times each event from its read until the window is idle again; the undo runs outside the clock,
// so the room keeps its size. Players are taken from all over the sorted lists.
void SingleEvents(benchmark::State& bench, bool withViews, int players, Event (*eventOf)(int))
{
    Lobby& lobby = lobbyOf(withViews, players);
    int step = 0;
    for (auto _ : bench) {
        int i = (++step * 7919) % players;
        i += i % 10 == 0 ? 1 : 0;
        const Event event = eventOf(i);
        const QByteArray line = Lobby::wire(event.line);
        const QByteArray undo = Lobby::wire(event.undo);
        const auto start = std::chrono::steady_clock::now();
        deliver(lobby, line);
        bench.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        deliver(lobby, undo);
    }
}

// A model that costs nothing: whatever one inserted row costs over it is the view's own work.
class PlainRows : public QAbstractListModel
{
public:
    explicit PlainRows(int rows) : m_rows(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return index.isValid() && role == Qt::DisplayRole ? QVariant(QStringLiteral("player")) : QVariant();
    }
    void insertMiddle()
    {
        beginInsertRows({}, m_rows / 2, m_rows / 2);
        ++m_rows;
        endInsertRows();
    }
    void removeMiddle()
    {
        beginRemoveRows({}, m_rows / 2, m_rows / 2);
        --m_rows;
        endRemoveRows();
    }

private:
    int m_rows;
};

void uniformRows(QListView& view)
{
    view.setUniformItemSizes(true);
}

void uniformRows(QTreeView& view)
{
    view.setUniformRowHeights(true);
    view.setHeaderHidden(true);
}

// The lobby's views have rows of one height by their making.
void uniformRows(ui::UniformRowsView&) {}

// One row inserted into a plain model of as many rows as players, shown by a bare view of the
// lobby's size: the floor under the figures above, with the lobby's views and with Qt's own.
template <class View> void BareView(benchmark::State& bench, int rows)
{
    PlainRows model(rows);
    View view;
    view.setModel(&model);
    uniformRows(view);
    view.resize(300, 600);
    view.show();
    settleUntilIdle();
    for (auto _ : bench) {
        const auto start = std::chrono::steady_clock::now();
        model.insertMiddle();
        settleUntilIdle();
        bench.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        model.removeMiddle();
        settleUntilIdle();
    }
}

const struct
{
    const char* name;
    Event (*make)(int);
} kEvents[] = {{"Arrival", arrival}, {"Move", move}, {"Departure", departure}, {"Entry", entry}};

const struct
{
    const char* name;
    void (*run)(benchmark::State&, int);
} kBareViews[] = {{"LobbyListView", BareView<ui::LobbyListView>},
                  {"LobbyTreeView", BareView<ui::LobbyTreeView>},
                  {"QListView", BareView<QListView>},
                  {"QTreeView", BareView<QTreeView>}};

std::string benchName(const char* event, bool withViews, int players)
{
    return std::string(event) + (withViews ? "Views" : "Models") + std::to_string(players);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    EventCounter counter;
    events = &counter;
    app.installEventFilter(&counter);
    for (const auto& event : kEvents) {
        for (const bool withViews : {true, false}) {
            for (const int players : kSizes) {
                benchmark::RegisterBenchmark(benchName(event.name, withViews, players).c_str(), SingleEvents, withViews,
                                             players, event.make)
                    ->Apply(bench::medianOfNine)
                    ->UseManualTime();
            }
        }
    }
    for (const auto& view : kBareViews) {
        for (const int players : kSizes) {
            benchmark::RegisterBenchmark(("Bare" + std::string(view.name) + std::to_string(players)).c_str(), view.run,
                                         players)
                ->Apply(bench::medianOfNine)
                ->UseManualTime();
        }
    }
    std::map<std::string, double> medians = bench::runBenchmarks(argc, argv);
    lobbies.clear();

    std::printf("\nOne event per read, every view laid out and painted before the next (median us per event;\n"
                "baseline: the same events with the models alone)\n");
    bool met = true;
    for (const auto& event : kEvents) {
        const double small = medians[benchName(event.name, true, kSizes[0])];
        const double big = medians[benchName(event.name, true, kSizes[1])];
        std::printf("  %-9s  %6d players %8.1f us (baseline %6.1f us)   %6d players %8.1f us (baseline %6.1f us)"
                    "   ratio %.2f\n",
                    event.name, kSizes[0], small, medians[benchName(event.name, false, kSizes[0])], kSizes[1], big,
                    medians[benchName(event.name, false, kSizes[1])], small > 0 ? big / small : 0.0);
        met = met && big <= 1000 && small > 0 && big / small <= 1.5;
    }
    std::printf("goal: at most 1000 us per event at %d players, ratio at most 1.5: %s\n", kSizes[1],
                met ? "met" : "missed");
    std::printf("one row inserted into a plain model shown by a bare view, the floor under the views above:\n");
    for (const auto& view : kBareViews) {
        const auto bare = [&](int players) {
            return medians["Bare" + std::string(view.name) + std::to_string(players)];
        };
        std::printf("  %-13s  %6d rows %8.1f us   %6d rows %8.1f us\n", view.name, kSizes[0], bare(kSizes[0]),
                    kSizes[1], bare(kSizes[1]));
    }
    return 0;
}
