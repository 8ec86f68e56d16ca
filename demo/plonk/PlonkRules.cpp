/*
 * Keeps one game of Plonk: seats, turn, pot and scores. Every action is checked against phase and
 * turn, and a refusal returns false or -1. m_players and m_left stay the same length, and seats
 * are erased only while waiting, so during play an index keeps naming the same player.
 */
#include "PlonkRules.h"

namespace plonk {

int PlonkRules::addPlayer(const QString& name)
{
    if (m_phase != Phase::Waiting || static_cast<int>(m_players.size()) >= kMaxPlayers)
        return -1;
    m_players.push_back({name, 0});
    m_left.push_back(false);
    return static_cast<int>(m_players.size()) - 1;
}

void PlonkRules::leave(int seat)
{
    if (seat < 0 || seat >= static_cast<int>(m_players.size()))
        return;
    const auto at = static_cast<std::size_t>(seat);
    if (m_phase == Phase::Waiting) {
        m_players.erase(m_players.begin() + seat);
        m_left.erase(m_left.begin() + seat);
        return;
    }
    // Leaving twice, or after the game is over, changes nothing.
    if (m_left[at] || m_phase == Phase::Over)
        return;
    m_left[at] = true;
    if (playersInGame() < 2) {
        m_phase = Phase::Over;
        // With at most one player still in play, that player becomes the winner.
        for (std::size_t each = 0; each < m_players.size(); ++each) {
            if (!m_left[each])
                m_winner = static_cast<int>(each);
        }
        return;
    }
    if (m_turn == seat)
        passTurn();
}

bool PlonkRules::start()
{
    if (m_phase != Phase::Waiting || m_players.size() < 2)
        return false;
    m_phase = Phase::Playing;
    m_turn = 0;
    return true;
}

bool PlonkRules::mayAct(int seat) const
{
    return m_phase == Phase::Playing && seat == m_turn;
}

bool PlonkRules::roll(int seat, int die)
{
    if (!mayAct(seat) || die < 1 || die > 6)
        return false;
    m_lastRoll = die;
    if (die == 1) {
        m_pot = 0;
        passTurn();
        return true;
    }
    m_pot += die;
    Player& player = m_players[static_cast<std::size_t>(seat)];
    // Reaching the target ends the game at once: there is nothing left to risk.
    if (player.score + m_pot >= m_target) {
        player.score += m_pot;
        m_pot = 0;
        m_winner = seat;
        m_phase = Phase::Over;
    }
    return true;
}

bool PlonkRules::hold(int seat)
{
    if (!mayAct(seat))
        return false;
    m_players[static_cast<std::size_t>(seat)].score += m_pot;
    m_pot = 0;
    passTurn();
    return true;
}

void PlonkRules::passTurn()
{
    // Clearing here makes every passing of the die start with an empty pot.
    m_pot = 0;
    const int count = static_cast<int>(m_players.size());
    // Skips seats that have left. Three seats, turn 2 and seat 0 gone give turn 1.
    do
        m_turn = (m_turn + 1) % count;
    while (m_left[static_cast<std::size_t>(m_turn)]);
}

int PlonkRules::playersInGame() const
{
    int playing = 0;
    for (const bool gone : m_left)
        playing += gone ? 0 : 1;
    return playing;
}

} // namespace plonk
