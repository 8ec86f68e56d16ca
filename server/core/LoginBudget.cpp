/*
 * Limits how fast password guesses and new accounts may come. Guesses are counted in two tables,
 * one keyed by the name guessed at and one by the address block; each record counts refused
 * guesses and running checks. guess() refuses, queues or admits a check and charges both records;
 * each admitted check needs a later guessDone() to settle both records and hand back the waiters
 * that may try again. New accounts use one allowance time per block and one for the whole server:
 * newAccount() spends them and newAccountNotMade() gives one back. tidy() drops records that no
 * longer hold anything back.
 */
#include "LoginBudget.h"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace marlix::server {

namespace {

constexpr qint64 kHourMs = 3'600'000;
constexpr int kIpv6BlockBytes = 8;

// How long until an allowance of perHour a hour, spent down to fullAtMs, has one again; 0 when it has.
qint64 allowanceWait(qint64 fullAtMs, int perHour, qint64 nowMs)
{
    if (perHour <= 0)
        return kHourMs;
    const qint64 each = kHourMs / perHour;
    // Each new account pushes fullAtMs one interval past max(fullAtMs, now), and a wait is owed
    // once that reaches an hour ahead. With perHour 5 the interval is 720 000 ms: a full allowance
    // (fullAtMs ≤ now) gives now + 720 000 − 3 600 000 − now, below zero, so 0. After five quick
    // spends fullAtMs is now + 3 600 000, and the wait is 720 000 ms.
    return std::max<qint64>(0, std::max(fullAtMs, nowMs) + each - kHourMs - nowMs);
}

void spendAllowance(qint64& fullAtMs, int perHour, qint64 nowMs)
{
    fullAtMs = std::max(fullAtMs, nowMs) + kHourMs / std::max(perHour, 1);
}

} // namespace

qint64 LoginBudget::waitLeft(const Guesses& guesses, qint64 nowMs) const
{
    const int over = guesses.count - m_limits.freeLoginFailures;
    // While a check of this name or block is running, no wait is owed here; busy() queues later
    // guesses instead.
    if (over <= 0 || guesses.checking > 0)
        return 0;
    // With freeLoginFailures 3, a count of 4 gives over 1 and 1 000 ms, 5 gives 2 000 ms, and 12
    // gives 256 000 ms. A count of 13 gives 512 000 ms, which the cap cuts to 300 000. The shift
    // is only used below 20, where it stays small.
    const qint64 wait = over >= 20 ? m_limits.longestLoginWaitMs : (qint64(1000) << (over - 1));
    return std::max<qint64>(0, guesses.lastMs + std::min(wait, m_limits.longestLoginWaitMs) - nowMs);
}

// Past the free guesses, one is checked at a time: its answer decides how long the next one waits.
bool LoginBudget::busy(const Guesses& guesses) const
{
    // Within the free guesses, checks may run side by side.
    return guesses.checking > 0 && guesses.count > m_limits.freeLoginFailures;
}

qint64 LoginBudget::waitMs(const QByteArray& name, const QByteArray& block, qint64 nowMs) const
{
    qint64 wait = 0;
    // The longer of the name's and the block's waits wins; a key with no record owes nothing.
    for (const auto& [table, key] : {std::pair{&m_names, &name}, std::pair{&m_blocks, &block}}) {
        if (const auto it = table->find(*key); it != table->end())
            wait = std::max(wait, waitLeft(it->second, nowMs));
    }
    return wait;
}

LoginBudget::Turn LoginBudget::guess(Waiter waiter, const QByteArray& name, const QByteArray& block, qint64 nowMs)
{
    if (const qint64 wait = waitMs(name, block, nowMs); wait > 0)
        return {Turn::Refused, wait};
    Guesses& byName = m_names[name];
    Guesses& byBlock = m_blocks[block];
    // The guess is queued before anything is counted, so it costs nothing until guessDone() hands
    // it back and it asks again.
    for (Guesses* guesses : {&byName, &byBlock}) {
        if (busy(*guesses)) {
            guesses->queued.push_back(waiter);
            return {Turn::Queued, 0};
        }
    }
    for (Guesses* guesses : {&byName, &byBlock}) {
        // Both records are charged, so each needs a later guessDone() to drop checking again.
        ++guesses->count;
        ++guesses->checking;
        guesses->lastMs = nowMs;
    }
    return {Turn::Now, 0};
}

void LoginBudget::forget(Waiter waiter, const QByteArray& name, const QByteArray& block)
{
    for (const auto& [table, key] : {std::pair{&m_names, &name}, std::pair{&m_blocks, &block}}) {
        if (const auto it = table->find(*key); it != table->end()) {
            std::deque<Waiter>& queued = it->second.queued;
            // Every copy of this waiter is removed from both queues.
            queued.erase(std::remove(queued.begin(), queued.end(), waiter), queued.end());
        }
    }
}

std::vector<LoginBudget::Waiter> LoginBudget::guessDone(const QByteArray& name, const QByteArray& block,
                                                        Outcome outcome)
{
    std::vector<Waiter> again;
    // Only the name's record may be forgiven.
    settle(m_names, name, outcome, true, again);
    settle(m_blocks, block, outcome, false, again);
    return again;
}

// A right password forgives the name its failures; the block only gets this guess back, so that
// many players behind one address log in freely while one of them guessing still pays.
void LoginBudget::settle(Table& table, const QByteArray& key, Outcome outcome, bool forgive, std::vector<Waiter>& again)
{
    const auto it = table.find(key);
    if (it == table.end())
        return;
    Guesses& guesses = it->second;
    --guesses.checking;
    // Answered on a name leaves only the checks still running. NotChecked, and Answered on a
    // block, give back just this guess. Refused keeps it charged.
    if (outcome == Outcome::Answered && forgive)
        guesses.count = guesses.checking;
    else if (outcome != Outcome::Refused)
        --guesses.count;
    if (!busy(guesses)) {
        again.insert(again.end(), guesses.queued.begin(), guesses.queued.end());
        guesses.queued.clear();
    }
    // A record with nothing counted and nobody waiting is dropped at once.
    if (guesses.count == 0 && guesses.queued.empty())
        table.erase(it);
}

qint64 LoginBudget::newAccount(const QByteArray& block, qint64 nowMs)
{
    // operator[] adds an entry for the block even when the account is refused; tidy() drops it
    // once its time is no later than now.
    qint64& byBlock = m_newAccountsByBlock[block];
    // Both allowances must have room; if either lacks it, neither is spent and the longer wait is
    // returned.
    const qint64 wait = std::max(allowanceWait(byBlock, m_limits.newAccountsPerAddressPerHour, nowMs),
                                 allowanceWait(m_newAccounts, m_limits.newAccountsPerHour, nowMs));
    if (wait > 0)
        return wait;
    spendAllowance(byBlock, m_limits.newAccountsPerAddressPerHour, nowMs);
    spendAllowance(m_newAccounts, m_limits.newAccountsPerHour, nowMs);
    return 0;
}

void LoginBudget::newAccountNotMade(const QByteArray& block, qint64 nowMs)
{
    if (const auto it = m_newAccountsByBlock.find(block); it != m_newAccountsByBlock.end())
        it->second = std::max(nowMs, it->second - kHourMs / std::max(m_limits.newAccountsPerAddressPerHour, 1));
    m_newAccounts = std::max(nowMs, m_newAccounts - kHourMs / std::max(m_limits.newAccountsPerHour, 1));
}

void LoginBudget::tidy(qint64 nowMs)
{
    for (Table* table : {&m_names, &m_blocks}) {
        for (auto it = table->begin(); it != table->end();) {
            const Guesses& guesses = it->second;
            // A record is dropped only when no check runs, nobody waits, no wait is owed, and its
            // last guess is older than the remembering time.
            const bool over = guesses.checking == 0 && guesses.queued.empty() && waitLeft(guesses, nowMs) == 0 &&
                              nowMs - guesses.lastMs > m_limits.rememberLoginFailuresMs;
            it = over ? table->erase(it) : std::next(it);
        }
    }
    for (auto it = m_newAccountsByBlock.begin(); it != m_newAccountsByBlock.end();)
        it = it->second <= nowMs ? m_newAccountsByBlock.erase(it) : std::next(it);
}

QByteArray addressBlock(const QByteArray& address)
{
    in6_addr v6{};
    // Text that does not parse as IPv6, such as an IPv4 address, is its own block.
    if (inet_pton(AF_INET6, address.constData(), &v6) != 1)
        return address;
    if (IN6_IS_ADDR_V4MAPPED(&v6))
        return address.mid(address.lastIndexOf(':') + 1);
    in6_addr block{};
    // The first 8 bytes are kept and the rest left zero, so 2001:db8:1:2:3:4:5:6 becomes
    // "2001:db8:1:2::/64".
    std::memcpy(block.s6_addr, v6.s6_addr, kIpv6BlockBytes);
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &block, text, sizeof text);
    return QByteArray(text) + "/64";
}

} // namespace marlix::server
