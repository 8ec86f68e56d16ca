#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "accounts/AccountDatabase.h"
#include "accounts/AccountService.h"
#include "accounts/AccountStore.h"
#include "accounts/PasswordHasher.h"

namespace marlix::server {

// The accounts in their database, with the slow work on threads of their own. The calling (routing) thread
// only queues a job. Workers check it, read what it needs on their own connections and hash; whatever
// it writes goes to the one writer thread, which commits every write waiting at that moment in one
// transaction and only then posts their answers: an answered change is on disk. Service threads
// run at a lower priority than the routing thread, so a burst of logins does not slow its answers.
class ThreadedAccountService final : public AccountService
{
public:
    // Opens a connection to the database for each of `workers` worker threads (at least one) and one
    // for the writer, and starts them. Throws AccountStoreError when the accounts cannot be opened,
    // std::runtime_error when hashing cannot start. poster must take calls until the destructor has returned.
    ThreadedAccountService(const AccountDatabase& database, HashCost cost, int workers, Poster poster);
    // The accounts in dataFolder's SQLite file.
    ThreadedAccountService(const std::filesystem::path& dataFolder, HashCost cost, int workers, Poster poster);
    // Ends quickly even in a burst: jobs no worker has started are answered Failed; started ones finish,
    // and every write already queued, bookkeeping included, is committed and answered as usual.
    ~ThreadedAccountService() override;

    void checkPassword(QByteArray name, QByteArray password, Done done) override;
    void countLogin(QByteArray name, Done done) override;
    void create(TVexaUser record, Done done) override;
    void find(QByteArray name, Done done) override;
    // The account is record.UserName's: the core puts the logged-in player's name there.
    void update(TVexaUser record, Done done) override;
    void setAccountClass(QByteArray name, QByteArray accountClass, Done done) override;
    void addMinutesPlayed(QByteArray name, qint32 minutes) override;
    void setSilencedUntil(QByteArray name, qint64 until) override;
    std::size_t waitingJobs() const override;

    // For the operator: a new account of any class under the same rules, its first login still to
    // come (LoginCount 0).
    void createWithClass(TVexaUser record, QByteArray accountClass, Done done);

private:
    // What the writer does for a job, inside its transaction.
    using WriteStep = std::function<AccountAnswer(AccountStore&)>;
    // What a worker does for a job: an answer at once, or the write that finishes it.
    using WorkStep = std::function<std::variant<AccountAnswer, WriteStep>(AccountStore& reader)>;

    struct WorkJob
    {
        WorkStep work;
        Done done;
    };
    struct WriteJob
    {
        WriteStep write;
        // Empty for bookkeeping, which nobody waits for.
        Done done;
    };

    void createAccount(TVexaUser record, QByteArray accountClass, bool firstLoginNow, Done done);
    // New accounts wait behind every other job: a flood of them never holds a login up for long.
    enum class Turn
    {
        First,
        AfterTheRest,
    };
    void queueWork(WorkStep work, Done done, Turn turn = Turn::First);
    void queueWrite(WriteStep write, Done done);
    // The write of a job a worker has done its part of.
    void passToWriter(WriteStep write, Done done);
    void answer(const Done& done, AccountAnswer answer);
    void runWorker(AccountStore& reader);
    void runWriter();
    std::vector<AccountAnswer> writeGroup(std::vector<WriteJob>& group);
    AccountAnswer writeOne(const WriteJob& job);

    Poster m_poster;
    PasswordHasher m_hasher;
    std::unique_ptr<AccountStore> m_writerStore;
    std::vector<std::unique_ptr<AccountStore>> m_readerStores;

    std::mutex m_mutex;
    std::condition_variable m_workQueued;
    std::condition_variable m_writeQueued;
    std::deque<WorkJob> m_work;
    std::deque<WorkJob> m_newAccounts;
    std::deque<WriteJob> m_writes;
    bool m_stopWorkers = false;
    bool m_stopWriter = false;
    std::atomic<std::size_t> m_waiting{0};

    std::vector<std::thread> m_workers;
    std::thread m_writer;
};

} // namespace marlix::server
