#pragma once

// A lobby core for the server's fuzz targets: four connections whose every delivered line is checked,
// accounts in memory that answer through a queue the routing thread runs between steps (as the real
// service posts its answers), and a clock and timers that pass only when a step says so.

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <QByteArrayList>

#include "FuzzTarget.h"
#include "accounts/AccountService.h"
#include "core/LobbyCore.h"
#include "core/Peer.h"
#include "wire/EncryptIt.h"
#include "wire/VexaUser.h"

namespace marlix::fuzz {

using namespace marlix::server;

constexpr std::size_t kConnections = 4;
constexpr char kScrambledLineEnd = '\n' ^ (kLobbyKey >> 8);
// Generous: the served catalogue and four players' entries fit many times.
constexpr qsizetype kLongestLine = 64 * 1024;

class MemoryAccounts final : public AccountService
{
public:
    void checkPassword(QByteArray name, QByteArray password, Done done) override
    {
        answer(std::move(done), password == "pw" ? ok(name) : refused());
    }
    void countLogin(QByteArray name, Done done) override { answer(std::move(done), ok(name)); }
    void create(TVexaUser record, Done done) override
    {
        const bool fresh = m_names.insert(record.UserName).second;
        answer(std::move(done), fresh ? ok(record.UserName) : refused());
    }
    void find(QByteArray name, Done done) override
    {
        answer(std::move(done), m_names.count(name) ? ok(name) : refused());
    }
    void update(TVexaUser record, Done done) override { answer(std::move(done), ok(record.UserName)); }
    void setAccountClass(QByteArray name, QByteArray, Done done) override { answer(std::move(done), ok(name)); }
    void addMinutesPlayed(QByteArray, qint32) override {}
    void setSilencedUntil(QByteArray, qint64) override {}
    std::size_t waitingJobs() const override { return m_jobs.size(); }

    void runAnswers()
    {
        while (!m_jobs.empty()) {
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            job();
        }
    }

private:
    static AccountAnswer ok(const QByteArray& name)
    {
        AccountAnswer answer;
        answer.outcome = AccountOutcome::Ok;
        answer.user.UserName = name;
        return answer;
    }
    static AccountAnswer refused()
    {
        AccountAnswer answer;
        answer.outcome = AccountOutcome::Refused;
        answer.message = "No.";
        return answer;
    }
    void answer(Done done, AccountAnswer answer)
    {
        m_jobs.push_back([done = std::move(done), answer = std::move(answer)] { done(answer); });
    }

    std::set<QByteArray> m_names;
    std::deque<std::function<void()>> m_jobs;
};

// Checks each line as it is delivered.
class CheckingPeer final : public Peer
{
public:
    void deliver(const QByteArray& wireLine) override
    {
        FUZZ_CHECK(wireLine.endsWith('\n'));
        FUZZ_CHECK(wireLine.count('\n') == 1);
        FUZZ_CHECK(wireLine.size() <= kLongestLine);
        QByteArray line = wireLine.chopped(1);
        EncryptIt(line);
        static const QByteArrayList known{
            "LOGIN",         "NEWSUCCESS",  "DATASEND", "SEND",     "PING",       "SUBJECTS",    "ADDSUBJECT",
            "REMOVESUBJECT", "JOINSUBJECT", "ADDGUEST", "ADDGAME",  "DELETEGAME", "REMOVEGUEST", "GREMOVEGUEST",
            "BEGINSUBJECT",  "SERVERSTATS", "RENAMED",  "USERINFO", "SHOUT",      "NEWS",        "GAMES",
            "ERROR",         "ALLUSERS",    "FINISHED", "CROOM",    "LCROOM",     "CUSTOM"};
        const qsizetype bar = line.indexOf('|');
        FUZZ_CHECK(known.contains(bar < 0 ? line : line.first(bar)));
        FUZZ_CHECK(!closing);
    }
    void closeAfterFlush() override { closing = true; }

    bool closing = false;
};

struct Timer
{
    qint64 dueMs;
    std::function<void()> action;
};

// The data of a default server, made once: every input starts a new lobby over it.
inline const ServedData& served()
{
    static const ServedData data{
        "game:Word:Plonk:1.0:/p.exe", catalogueRooms(QByteArray(kDefaultCatalogue)), {"1", "Hello"}};
    return data;
}

struct Lobby
{
    explicit Lobby(Bus* bus = nullptr)
        : core(served(), CoreLimits{},
               CorePorts{accounts, [this] { return nowMs; }, [this] { return nowMs / 1000; },
                         [this](qint64 delayMs, std::function<void()> action) {
                             timers.push_back({nowMs + delayMs, std::move(action)});
                         },
                         [](const QByteArray&) {}, bus})
    {
        for (std::size_t i = 0; i < kConnections; ++i)
            connect(i);
    }

    void connect(std::size_t slot)
    {
        peers[slot] = std::make_unique<CheckingPeer>();
        ids[slot] = core.connected(*peers[slot], "10.0.0." + QByteArray::number(int(slot)));
    }
    void disconnect(std::size_t slot)
    {
        core.disconnected(ids[slot]);
        peers[slot].reset();
    }

    void settle()
    {
        accounts.runAnswers();
        for (std::size_t i = 0; i < kConnections; ++i) {
            if (peers[i]->closing) {
                disconnect(i);
                connect(i);
            }
        }
    }

    void passTime(qint64 ms)
    {
        nowMs += ms;
        std::vector<Timer> due;
        for (auto it = timers.begin(); it != timers.end();) {
            if (it->dueMs <= nowMs) {
                due.push_back(std::move(*it));
                it = timers.erase(it);
            } else {
                ++it;
            }
        }
        for (Timer& timer : due)
            timer.action();
        core.tick();
    }

    void checkWhoIsOnline() const
    {
        const std::vector<OnlinePlayer> who = core.who();
        FUZZ_CHECK(who.size() == core.stats().online);
        std::set<QByteArray> names;
        for (const OnlinePlayer& player : who) {
            FUZZ_CHECK(names.insert(player.name).second);
            FUZZ_CHECK(!player.room.isEmpty());
        }
    }

    // One step of an input. Its first byte picks the connection and what happens: from 0xF0 the
    // connection ends and a new one takes its place, from 0xE0 time passes, below that the connection
    // sends the rest of the step.
    void step(const QByteArray& step)
    {
        const auto control = static_cast<unsigned char>(step[0]);
        const std::size_t slot = control % kConnections;
        if (control >= 0xF0) {
            disconnect(slot);
            connect(slot);
        } else if (control >= 0xE0) {
            passTime(qint64(control - 0xE0 + 1) * 10'000);
        } else {
            // The network cuts the scrambled stream at LF: an unscrambled line never holds the byte that
            // scrambles to one.
            for (const QByteArray& line : step.mid(1).split(kScrambledLineEnd))
                core.received(ids[slot], line);
        }
        settle();
        checkWhoIsOnline();
    }

    // Everybody leaves: nothing may be left behind.
    void end()
    {
        for (std::size_t i = 0; i < kConnections; ++i)
            disconnect(i);
        accounts.runAnswers();
        FUZZ_CHECK(core.stats().online == 0);
        FUZZ_CHECK(core.stats().connections == 0);
        FUZZ_CHECK(core.who().empty());
    }

    qint64 nowMs = 1'000'000;
    MemoryAccounts accounts;
    std::vector<Timer> timers;
    LobbyCore core;
    std::array<std::unique_ptr<CheckingPeer>, kConnections> peers;
    std::array<ClientId, kConnections> ids{};
};

} // namespace marlix::fuzz
