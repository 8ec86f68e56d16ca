#include "DemoPlayers.h"

#include <array>

#include "wire/VexaCommands.h"

namespace marlix::server {

namespace {

constexpr std::array<const char*, 24> kNames = {"Ada",   "Bram", "Cleo",  "Dario", "Edda", "Fenn", "Greta", "Hugo",
                                                "Ines",  "Jory", "Kaia",  "Lorne", "Mira", "Nils", "Odile", "Pavel",
                                                "Quinn", "Rosa", "Silas", "Tove",  "Ulla", "Vito", "Wren",  "Yusuf"};

constexpr std::array<const char*, 12> kRoomLines = {
    "Hi all!",         "Anyone up for a game?", "gg everyone",        "That was close!",
    "brb, coffee",     "Who is hosting next?",  "/me rolls the dice", "Nice move :)",
    "One more round?", "I need a partner",      "Good luck!",         "Back again"};

constexpr std::array<const char*, 6> kLobbyLines = {"Hello lobby!",      "Plonk room is lively tonight",
                                                    "Anyone seen Rosa?", "Welcome, newcomers!",
                                                    "/me waves",         "Tournament on Friday?"};

constexpr std::array<const char*, 5> kColours = {"clNavy", "clMaroon", "clGreen", "clPurple", "clTeal"};

} // namespace

DemoPlayers::DemoPlayers(LobbyCore& core, int count, After after, unsigned seed)
    : m_core(core), m_after(std::move(after)), m_random(seed)
{
    for (int i = 0; i < count; ++i) {
        Player player;
        player.name = QByteArray(kNames[static_cast<std::size_t>(i) % kNames.size()]) + "_demo";
        if (i >= static_cast<int>(kNames.size()))
            player.name += QByteArray::number(i / static_cast<int>(kNames.size()));
        const QByteArray hat = QByteArray::number(2 + static_cast<int>(m_random() % 20));
        player.id = m_core.addHousePlayer(player.name, hat);
        if (player.id == 0)
            continue;
        player.room = kMainLobbyRoom;
        m_players.push_back(player);
        scheduleNext(m_players.size() - 1);
    }
}

qint64 DemoPlayers::pause(qint64 shortest, qint64 longest)
{
    return std::uniform_int_distribution<qint64>(shortest, longest)(m_random);
}

void DemoPlayers::scheduleNext(std::size_t index)
{
    m_after(pause(4'000, 30'000), [this, index] {
        act(index);
        scheduleNext(index);
    });
}

void DemoPlayers::act(std::size_t index)
{
    Player& player = m_players[index];
    auto pick = [this](const auto& list) { return list[m_random() % list.size()]; };
    const QByteArray colour = pick(kColours);
    const std::vector<QByteArray>& rooms = m_core.served().rooms;
    const unsigned roll = m_random() % 10;
    if (player.hosting && roll < 3) {
        player.hosting = false;
        m_core.received(player.id, Prefix::DeleteGame + player.name);
    } else if (roll < 4 && rooms.size() > 1) {
        // Mostly to a game room, now and then back to the main lobby.
        player.room = m_random() % 4 == 0 ? QByteArray(kMainLobbyRoom) : rooms[1 + m_random() % (rooms.size() - 1)];
        m_core.received(player.id, Prefix::JoinSubject + player.room);
    } else if (roll < 7) {
        m_core.received(player.id, Prefix::SendChat + QByteArray(pick(kRoomLines)) + '|' + colour);
    } else if (roll < 8) {
        m_core.received(player.id, Prefix::SendGhat + QByteArray(pick(kLobbyLines)) + '|' + colour);
    } else if (!player.hosting && player.room != kMainLobbyRoom) {
        player.hosting = true;
        m_core.received(player.id, Prefix::AddGame + player.name + " - " + player.room);
    }
}

} // namespace marlix::server
