#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QHashFunctions>

namespace marlix::server {

// How fast password guesses and new accounts may come; the defaults suit a public server.
struct LoginLimits
{
    // Refused guesses at one name, and from one address, that cost nothing; from the next refusal on
    // each doubles the wait before another guess is checked (1 s, 2 s, 4 s, ...) up to the longest
    // wait. A name under attack thus has its password checked about 20 times an hour after
    // the free ones, from any number of addresses, and so does an address for all names together.
    int freeLoginFailures = 3;
    qint64 longestLoginWaitMs = 300'000;
    // How long refused guesses count against a name or an address.
    qint64 rememberLoginFailuresMs = 30 * 60'000;
    // New accounts made per hour, from one address and by the whole server. Each is an allowance
    // that refills evenly over the hour and may be spent at once.
    int newAccountsPerAddressPerHour = 5;
    int newAccountsPerHour = 600;
};

// Answers for a password guess, and its turn: the key of the guess is the name guessed at and the
// block of addresses it came from (an IPv4 address or an IPv6 /64, see addressBlock()). A guess is
// paid for when its check starts, whether or not its connection stays for the answer. The free
// guesses and one more may be checked together; past them a name or a block has one guess checked at
// a time, and guesses that come meanwhile wait their turn instead of all being checked at once.
class LoginBudget
{
public:
    using Waiter = std::uint64_t;

    explicit LoginBudget(const LoginLimits& limits) : m_limits(limits) {}

    struct Turn
    {
        enum Kind
        {
            // Checked now, and paid for.
            Now,
            // Waits behind a guess being checked; guessDone() hands it back.
            Queued,
            // Turned away without a check: the name or the block waits out earlier failures.
            Refused,
        } kind = Now;
        qint64 waitMs = 0;
    };
    Turn guess(Waiter waiter, const QByteArray& name, const QByteArray& block, qint64 nowMs);
    // A queued guess whose connection went away.
    void forget(Waiter waiter, const QByteArray& name, const QByteArray& block);

    enum class Outcome
    {
        // The password was right and the player heard so: the name's failures are forgiven and the
        // guess is given back to the block.
        Answered,
        // Wrong, or right while nobody was there for the answer: the guess stays paid for.
        Refused,
        // The accounts could not be asked: no guess was made.
        NotChecked,
    };
    // The check of a guess that started is over. Gives the queued guesses that may try for their
    // turn again, in the order they came.
    std::vector<Waiter> guessDone(const QByteArray& name, const QByteArray& block, Outcome outcome);
    // The time left while the name or the block waits out earlier failures (not counting a queue).
    qint64 waitMs(const QByteArray& name, const QByteArray& block, qint64 nowMs) const;

    // A new account from the block: 0 when it may be made (and is paid for), else how long until the
    // block's or the server's allowance has one again.
    qint64 newAccount(const QByteArray& block, qint64 nowMs);
    // A new account that was not made (a taken name, a refused field, storage trouble).
    void newAccountNotMade(const QByteArray& block, qint64 nowMs);
    // Forgets what is long over, so the tables stay as small as the attacks.
    void tidy(qint64 nowMs);

private:
    struct Guesses
    {
        // Refused guesses, and guesses being checked.
        int count = 0;
        int checking = 0;
        qint64 lastMs = 0;
        std::deque<Waiter> queued;
    };
    struct BytesHash
    {
        std::size_t operator()(const QByteArray& bytes) const noexcept { return qHash(bytes); }
    };
    using Table = std::unordered_map<QByteArray, Guesses, BytesHash>;

    qint64 waitLeft(const Guesses& guesses, qint64 nowMs) const;
    bool busy(const Guesses& guesses) const;
    void settle(Table& table, const QByteArray& key, Outcome outcome, bool forgive, std::vector<Waiter>& again);

    LoginLimits m_limits;
    Table m_names;
    Table m_blocks;
    // When each allowance of new accounts is spent down to nothing: GCRA's theoretical arrival time.
    std::unordered_map<QByteArray, qint64, BytesHash> m_newAccountsByBlock;
    qint64 m_newAccounts = 0;
};

// The block a connection's address counts in: an IPv4 address as it is, an IPv6 address as its /64,
// which is what one subscriber is usually given. An IPv4 client on a dual-stack socket shows as
// ::ffff:a.b.c.d and counts as a.b.c.d, not as the /64 every IPv4 client shares.
QByteArray addressBlock(const QByteArray& address);

} // namespace marlix::server
