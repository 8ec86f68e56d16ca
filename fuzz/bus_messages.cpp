// Two lobby processes on one bus, each with four connections of its own: the players log in, move,
// host, join, chat and leave on either, time passes, a process loses the bus and gets it back, and
// anything at all arrives on the channels a process listens to. What each delivers stays well-formed,
// what each publishes is its own, and who is online stays consistent; while nothing but the two
// processes speaks on the bus, each lists the other's players exactly as that one lists them; and
// once the players have left and the processes have fallen silent, neither keeps anybody.
#include <deque>
#include <map>
#include <tuple>

#include "ServerHarness.h"
#include "core/Bus.h"
#include "wire/VexaUtils.h"

using namespace marlix::fuzz;
using marlix::GetToken;

namespace {

const QByteArray kNodeChannelPrefix = QByteArrayLiteral("lobby.node.");

struct Published
{
    QByteArray channel;
    QByteArray message;
};

// What a process publishes waits in its outbox until the harness hands it to the other process.
class MemoryBus final : public Bus
{
public:
    void publish(const QByteArray& channel, const QByteArray& message) override
    {
        static const QByteArrayList kinds{"entry", "left", "gameover", "hello",  "beat",    "ghat",       "shout",
                                          "news",  "chat", "relay",    "finish", "silence", "undelivered"};
        QByteArrayView rest = message;
        FUZZ_CHECK(kinds.contains(GetToken(rest, '|')));
        FUZZ_CHECK(!node.isEmpty() && GetToken(rest, '|') == node);
        FUZZ_CHECK(channel.startsWith("lobby."));
        outbox.push_back({channel, message});
    }
    void subscribe(const QByteArray& channel) override
    {
        if (channel.startsWith(kNodeChannelPrefix))
            node = channel.sliced(kNodeChannelPrefix.size());
        channels.insert(channel);
    }
    void unsubscribe(const QByteArray& channel) override { FUZZ_CHECK(channels.erase(channel) == 1); }

    QByteArray node;
    std::set<QByteArray> channels;
    std::deque<Published> outbox;
};

struct Process
{
    Process() : lobby(&bus) {}

    // Hands a message to the process when it listens to the channel, as the bus would.
    void take(const QByteArray& channel, QByteArrayView message)
    {
        if (bus.channels.count(channel) > 0) {
            lobby.core.busMessage(channel, message);
            lobby.settle();
        }
    }

    MemoryBus bus;
    Lobby lobby;
};

using Seen = std::set<std::tuple<QByteArray, QByteArray, QByteArray>>;

// The players the process holds itself, and those it lists as held by the process called node.
Seen playersOf(const Lobby& lobby, const QByteArray& node)
{
    Seen seen;
    for (const OnlinePlayer& player : lobby.core.who()) {
        if (node.isEmpty() ? !player.address.startsWith("process ") : player.address == "process " + node)
            seen.emplace(player.name, player.room, player.game);
    }
    return seen;
}

struct TwoProcesses
{
    TwoProcesses()
    {
        for (Process* process : {&a, &b})
            process->lobby.core.busChanged(true);
        deliver();
    }

    // Every publication reaches the other process, each process's in its order.
    void deliver()
    {
        while (!a.bus.outbox.empty() || !b.bus.outbox.empty()) {
            for (auto [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
                while (!from->bus.outbox.empty()) {
                    const Published published = std::move(from->bus.outbox.front());
                    from->bus.outbox.pop_front();
                    to->take(published.channel, published.message);
                }
            }
        }
    }

    // Both clocks advance together, a second at a time, as their beats do.
    void passSeconds(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            for (Process* process : {&a, &b})
                process->lobby.passTime(1000);
            deliver();
        }
    }

    void check() const
    {
        for (const Process* process : {&a, &b})
            process->lobby.checkWhoIsOnline();
        if (!spokenTo) {
            FUZZ_CHECK(playersOf(a.lobby, {}) == playersOf(b.lobby, a.bus.node));
            FUZZ_CHECK(playersOf(b.lobby, {}) == playersOf(a.lobby, b.bus.node));
        }
    }

    Process a;
    Process b;
    // Somebody else spoke on the bus, or a process was cut off: the two may disagree for a while.
    bool spokenTo = false;
};

} // namespace

// Each input line is one step; its first byte says what happens. From 0xE0 to 0xEF time passes for
// both; from 0xD0 the rest arrives on one of a process's channels (bit 3 picks the process, the low
// bits the channel: everyone's, its own, or a room's); from 0xC0 a process loses the bus or gets it
// back; anything else is a step of one process's connections (bit 2 picks the process).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TwoProcesses lobby;
    for (const QByteArray& step : bytesOf(data, size).split('\n')) {
        if (step.isEmpty())
            continue;
        const auto control = static_cast<unsigned char>(step[0]);
        if (control >= 0xE0 && control < 0xF0) {
            lobby.passSeconds(control - 0xE0 + 1);
        } else if (control >= 0xC0 && control < 0xE0) {
            Process& process = control & 0x08 ? lobby.b : lobby.a;
            lobby.spokenTo = true;
            if (control >= 0xD0) {
                const int pick = control & 0x07;
                const QByteArray channel = pick == 0   ? QByteArray("lobby.all")
                                           : pick == 1 ? kNodeChannelPrefix + process.bus.node
                                                       : "lobby.room." + QByteArray::number(pick - 2);
                process.take(channel, QByteArrayView(step).sliced(1));
            } else {
                process.lobby.core.busChanged(control & 0x01);
                process.lobby.settle();
            }
        } else {
            (control & 0x04 ? lobby.b : lobby.a).lobby.step(step);
        }
        lobby.deliver();
        lobby.check();
    }
    // The processes stop hearing each other: each drops the other's players within seconds, and then
    // its own leave.
    for (Process* process : {&lobby.a, &lobby.b})
        process->lobby.core.busChanged(false);
    for (Process* process : {&lobby.a, &lobby.b})
        process->lobby.end();
    return 0;
}
