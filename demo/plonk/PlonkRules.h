#pragma once

#include <vector>

#include <QString>

namespace plonk {

// The rules of Plonk. Players take turns with one die: each roll adds to the turn's pot, a one
// ("plonk!") loses the pot and ends the turn, holding banks the pot and passes the die on. The
// first to reach the target wins. Seat 0 is the host.
class PlonkRules
{
public:
    static constexpr int kMaxPlayers = 4;
    static constexpr int kTarget = 50;

    enum class Phase
    {
        Waiting,
        Playing,
        Over,
    };
    struct Player
    {
        QString name;
        int score = 0;
    };

    explicit PlonkRules(int target = kTarget) : m_target(target) {}

    // A seat for a new player while the game waits for players; -1 when the table is full or the
    // game has begun.
    int addPlayer(const QString& name);
    // A player who leaves: while waiting the seat goes; during a game the player stays in the list
    // with the score, out of turn; with fewer than two left in play the game is over.
    void leave(int seat);
    bool start();
    // Whether it was this seat's turn to act; a die outside 1..6 is refused.
    bool roll(int seat, int die);
    bool hold(int seat);

    const std::vector<Player>& players() const { return m_players; }
    bool hasLeft(int seat) const { return m_left.at(static_cast<std::size_t>(seat)); }
    Phase phase() const { return m_phase; }
    int turn() const { return m_turn; }
    int pot() const { return m_pot; }
    int lastRoll() const { return m_lastRoll; }
    int winner() const { return m_winner; }
    int target() const { return m_target; }

private:
    bool mayAct(int seat) const;
    void passTurn();
    int playersInGame() const;

    int m_target;
    std::vector<Player> m_players;
    std::vector<bool> m_left;
    Phase m_phase = Phase::Waiting;
    int m_turn = 0;
    int m_pot = 0;
    int m_lastRoll = 0;
    int m_winner = -1;
};

} // namespace plonk
