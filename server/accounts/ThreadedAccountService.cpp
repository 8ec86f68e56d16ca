/*
 * Routes every account request from the calling thread through queues guarded by one mutex: a
 * request that needs checks or hashing goes to a worker queue, bookkeeping and plain writes go
 * straight to the writer queue. Workers take from m_work before m_newAccounts, run the job's step
 * on their own reader store, and either answer at once or pass a WriteStep, with its Done, to the
 * writer. The writer takes up to MaxGroup writes, runs each in its own savepoint inside one
 * transaction, commits, and only then posts the answers through the poster with the password
 * cleared. m_waiting counts each job from queueing to answering.
 */
#include "ThreadedAccountService.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>

#include <sys/resource.h>
#include <unistd.h>

#include "wire/AccountRules.h"

namespace marlix::server {

namespace {

// The same text is used for an unknown name, a wrong password and a failed countLogin, so a
// refusal does not say which it was.
constexpr char LoginRefused[] = "Invalid user name or password.";
constexpr char NameTaken[] = "That user name is taken.";
constexpr char NoSuchUser[] = "No such user.";
constexpr char UnknownClass[] = "An account class is W, T, H or S.";
constexpr char Unavailable[] = "The accounts cannot be reached right now.";
constexpr char ShuttingDown[] = "The server is shutting down.";
// A bound on one transaction, so the first answers of a long queue do not wait for the last.
constexpr std::size_t MaxGroup = 256;
// Added to the thread's current nice value, so a thread at 0 goes to 5.
constexpr int ServiceThreadNiceness = 5;

// Refused answers carry only the message: an empty user and a silencedUntil of 0.
AccountAnswer refused(QByteArray message)
{
    return {AccountOutcome::Refused, std::move(message), {}, 0};
}

// Failed answers carry Unavailable unless a message is given; the destructor gives ShuttingDown.
AccountAnswer failed(const char* message = Unavailable)
{
    return {AccountOutcome::Failed, message, {}, 0};
}

// The password hash never enters the answer: only the user record and silencedUntil are copied.
AccountAnswer answerFor(std::optional<StoredAccount> account)
{
    if (!account)
        return refused(NoSuchUser);
    return {AccountOutcome::Ok, {}, std::move(account->user), account->silencedUntil};
}

// Exact single-byte match only, so "w" or "WT" are refused with UnknownClass.
bool isAccountClass(QByteArrayView accountClass)
{
    return accountClass == "W" || accountClass == "T" || accountClass == "H" || accountClass == "S";
}

// Wall-clock time as a day number whose fraction is the time of day; for example, 43200 s after
// the Unix epoch gives 25569 + 0.5 = 25569.5.
TDateTime dayNumberNow()
{
    constexpr double SecondsPerDay = 86400;
    constexpr double UnixEpochDay = 25569; // 1 January 1970
    const std::chrono::duration<double> sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return UnixEpochDay + sinceEpoch.count() / SecondsPerDay;
}

void logFailure(const std::exception& error)
{
    std::fprintf(stderr, "accounts: %s\n", error.what());
}

void lowerThisThreadsPriority()
{
#ifdef __linux__
    // On Linux a nice value belongs to one thread, so the routing thread keeps its own. Failing to
    // lower it costs only fairness.
    const auto thread = static_cast<id_t>(gettid());
    // Only the calling thread's own nice value changes; elsewhere this function does nothing.
    setpriority(PRIO_PROCESS, thread, getpriority(PRIO_PROCESS, thread) + ServiceThreadNiceness);
#endif
}

// The owner's fields from record into the account stored as `stored`. A hat the account may not wear
// keeps the hat it has, without refusing the rest.
void writeProfile(AccountStore& store, TVexaUser record, const TVexaUser& stored)
{
    // The hat is checked against the class already stored, not the one in record.
    if (!hatAllowed(record.Hat, stored.AccountClass))
        record.Hat = stored.Hat;
    // The return value is ignored; callers decide their answer from a find that follows.
    store.updateProfile(record);
}

} // namespace

ThreadedAccountService::ThreadedAccountService(const AccountDatabase& database, HashCost cost, int workers,
                                               Poster poster)
    : m_poster(std::move(poster)), m_hasher(cost), m_writerStore(database.open())
{
    // Zero or negative workers still gets one worker.
    const int workerCount = std::max(workers, 1);
    for (int i = 0; i < workerCount; ++i)
        m_readerStores.push_back(database.open());
    // All stores are opened before the first thread starts, so a throwing open leaves no joinable
    // thread to be destroyed; the reference each worker captures stays valid because
    // m_readerStores no longer grows.
    for (auto& reader : m_readerStores)
        m_workers.emplace_back([this, &store = *reader] { runWorker(store); });
    m_writer = std::thread([this] { runWriter(); });
}

ThreadedAccountService::ThreadedAccountService(const std::filesystem::path& dataFolder, HashCost cost, int workers,
                                               Poster poster)
    : ThreadedAccountService(AccountDatabase::inDataFolder(dataFolder), cost, workers, std::move(poster))
{}

ThreadedAccountService::~ThreadedAccountService()
{
    {
        std::lock_guard lock(m_mutex);
        // Workers check this before taking a job, so queued jobs stay where they are.
        m_stopWorkers = true;
    }
    m_workQueued.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
    // Once every worker has joined, only this thread touches these queues; each unstarted job is
    // answered Failed, which also lowers m_waiting.
    for (const std::deque<WorkJob>* queue : {&m_work, &m_newAccounts}) {
        for (const WorkJob& job : *queue)
            answer(job.done, failed(ShuttingDown));
    }
    {
        std::lock_guard lock(m_mutex);
        // Set only after the workers have joined, so writes passed on by jobs they were finishing
        // are already in m_writes and get committed.
        m_stopWriter = true;
    }
    m_writeQueued.notify_all();
    m_writer.join();
}

void ThreadedAccountService::checkPassword(QByteArray name, QByteArray password, Done done)
{
    queueWork(
        [this, name = std::move(name),
         password = std::move(password)](AccountStore& reader) -> std::variant<AccountAnswer, WriteStep> {
            std::optional<StoredAccount> account = reader.find(name);
            if (!account) {
                // The hasher still works once for an unknown name before it is refused with the
                // same text as a wrong password.
                m_hasher.verifyNothing(password);
                return refused(LoginRefused);
            }
            if (!m_hasher.verify(account->passwordHash, password))
                return refused(LoginRefused);
            // A failed rehash keeps the old hash: the password was right all the same.
            std::optional<QByteArray> rehashed;
            // Rehashing happens only after a successful verify, on the worker, so the writer only
            // stores the result.
            if (m_hasher.needsRehash(account->passwordHash))
                rehashed = m_hasher.hash(password);
            if (!rehashed)
                return answerFor(std::move(account));
            return WriteStep([name, rehashed](AccountStore& store) {
                store.updatePasswordHash(name, *rehashed);
                // The answer is read back inside the write transaction; if the account is gone by
                // then it is NoSuchUser.
                return answerFor(store.find(name));
            });
        },
        std::move(done));
}

void ThreadedAccountService::countLogin(QByteArray name, Done done)
{
    queueWrite(
        [name = std::move(name)](AccountStore& store) {
            if (!store.countLogin(name, dayNumberNow()))
                return refused(LoginRefused);
            return answerFor(store.find(name));
        },
        std::move(done));
}

void ThreadedAccountService::create(TVexaUser record, Done done)
{
    // Public creation is always class W with the first login counted now.
    createAccount(std::move(record), "W", true, std::move(done));
}

void ThreadedAccountService::createWithClass(TVexaUser record, QByteArray accountClass, Done done)
{
    // The operator's path leaves LoginCount, FirstLogin and ServerDate at their defaults.
    createAccount(std::move(record), std::move(accountClass), false, std::move(done));
}

void ThreadedAccountService::createAccount(TVexaUser record, QByteArray accountClass, bool firstLoginNow, Done done)
{
    queueWork(
        [this, record = std::move(record), accountClass = std::move(accountClass),
         firstLoginNow](AccountStore& reader) -> std::variant<AccountAnswer, WriteStep> {
            // Cheap checks come first and hashing last, so a bad request costs no hash.
            if (QByteArray problem = newAccountProblem(record.UserName, record.Password); !problem.isEmpty())
                return refused(std::move(problem));
            if (QByteArray problem = recordProblem(record); !problem.isEmpty())
                return refused(std::move(problem));
            if (!isAccountClass(accountClass))
                return refused(UnknownClass);
            // Spares the hash; the writer asks again, since another create may come first.
            if (reader.nameTaken(record.UserName))
                return refused(NameTaken);
            std::optional<QByteArray> hash = m_hasher.hash(record.Password);
            // A hashing failure is Failed, not Refused: the request itself was acceptable.
            if (!hash)
                return failed();
            // Only name, class and hash are set here; the rest of the profile is written after
            // insert, so the hat check sees the new class.
            StoredAccount account;
            account.user.UserName = record.UserName;
            account.user.AccountClass = accountClass;
            account.passwordHash = std::move(*hash);
            // mutable because the timestamps are set on the step's own copy of account.
            return WriteStep([record, account, firstLoginNow](AccountStore& store) mutable {
                // Checked again inside the writer's transaction; another server inserting the same
                // name is caught in writeOne as AccountNameTaken.
                if (store.nameTaken(account.user.UserName))
                    return refused(NameTaken);
                // Timestamps come from the moment of writing, not of queueing.
                const TDateTime now = dayNumberNow();
                account.user.MemberSince = now;
                if (firstLoginNow) {
                    account.user.LoginCount = 1;
                    account.user.FirstLogin = now;
                    account.user.ServerDate = now;
                }
                store.insert(account);
                writeProfile(store, record, account.user);
                return answerFor(store.find(account.user.UserName));
            });
        },
        std::move(done), Turn::AfterTheRest);
}

void ThreadedAccountService::find(QByteArray name, Done done)
{
    queueWork(
        [name = std::move(name)](AccountStore& reader) -> std::variant<AccountAnswer, WriteStep> {
            return answerFor(reader.find(name));
        },
        std::move(done));
}

void ThreadedAccountService::update(TVexaUser record, Done done)
{
    queueWork(
        [this, record = std::move(record)](AccountStore&) -> std::variant<AccountAnswer, WriteStep> {
            if (QByteArray problem = recordProblem(record); !problem.isEmpty())
                return refused(std::move(problem));
            std::optional<QByteArray> hash;
            if (!record.Password.isEmpty()) {
                if (QByteArray problem = passwordProblem(record.UserName, record.Password); !problem.isEmpty())
                    return refused(std::move(problem));
                hash = m_hasher.hash(record.Password);
                if (!hash)
                    return failed();
            }
            // Profile and hash change in the same savepoint, so either both land or neither.
            return WriteStep([record, hash](AccountStore& store) {
                const std::optional<StoredAccount> stored = store.find(record.UserName);
                if (!stored)
                    return refused(NoSuchUser);
                writeProfile(store, record, stored->user);
                if (hash)
                    store.updatePasswordHash(record.UserName, *hash);
                return answerFor(store.find(record.UserName));
            });
        },
        std::move(done));
}

void ThreadedAccountService::setAccountClass(QByteArray name, QByteArray accountClass, Done done)
{
    queueWrite(
        [name = std::move(name), accountClass = std::move(accountClass)](AccountStore& store) {
            // Runs in the writer, so the class is checked there rather than on a worker.
            if (!isAccountClass(accountClass))
                return refused(UnknownClass);
            std::optional<StoredAccount> stored = store.find(name);
            if (!stored)
                return refused(NoSuchUser);
            store.setAccountClass(name, accountClass);
            // A hat of the old class comes off with it.
            TVexaUser& user = stored->user;
            if (!hatAllowed(user.Hat, accountClass)) {
                // The hat is reset to the default-constructed TVexaUser's hat.
                user.Hat = TVexaUser().Hat;
                store.updateProfile(user);
            }
            return answerFor(store.find(name));
        },
        std::move(done));
}

void ThreadedAccountService::addMinutesPlayed(QByteArray name, qint32 minutes)
{
    queueWrite(
        [name = std::move(name), minutes](AccountStore& store) {
            // Bookkeeping: the answer is dropped because done is empty, but it still lowers
            // m_waiting.
            store.addMinutesPlayed(name, minutes);
            return AccountAnswer{AccountOutcome::Ok, {}, {}, 0};
        },
        {});
}

void ThreadedAccountService::setSilencedUntil(QByteArray name, qint64 until)
{
    queueWrite(
        [name = std::move(name), until](AccountStore& store) {
            store.setSilencedUntil(name, until);
            return AccountAnswer{AccountOutcome::Ok, {}, {}, 0};
        },
        {});
}

// Counts jobs queued but not yet answered, bookkeeping included.
std::size_t ThreadedAccountService::waitingJobs() const
{
    return m_waiting.load();
}

void ThreadedAccountService::queueWork(WorkStep work, Done done, Turn turn)
{
    // Raised before the job is visible, so the decrement in answer can never come first.
    ++m_waiting;
    {
        std::lock_guard lock(m_mutex);
        (turn == Turn::First ? m_work : m_newAccounts).push_back({std::move(work), std::move(done)});
    }
    m_workQueued.notify_one();
}

void ThreadedAccountService::queueWrite(WriteStep write, Done done)
{
    ++m_waiting;
    // Write-only jobs skip the workers entirely.
    passToWriter(std::move(write), std::move(done));
}

// Used by queueWrite and by workers; it leaves m_waiting alone because the job was counted when
// first queued.
void ThreadedAccountService::passToWriter(WriteStep write, Done done)
{
    {
        std::lock_guard lock(m_mutex);
        m_writes.push_back({std::move(write), std::move(done)});
    }
    m_writeQueued.notify_one();
}

// Runs on a worker, the writer or the destructing thread; done is copied into the posted call, so
// the callback runs wherever the poster runs it.
void ThreadedAccountService::answer(const Done& done, AccountAnswer answer)
{
    if (done) {
        answer.user.Password.clear();
        m_poster([done, answer = std::move(answer)] { done(answer); });
    }
    --m_waiting;
}

void ThreadedAccountService::runWorker(AccountStore& reader)
{
    lowerThisThreadsPriority();
    for (;;) {
        WorkJob job;
        {
            std::unique_lock lock(m_mutex);
            // Stop wins over waiting jobs; the destructor answers those.
            m_workQueued.wait(lock, [this] { return m_stopWorkers || !m_work.empty() || !m_newAccounts.empty(); });
            if (m_stopWorkers)
                return;
            // m_newAccounts is served only when m_work is empty.
            std::deque<WorkJob>& queue = m_work.empty() ? m_newAccounts : m_work;
            job = std::move(queue.front());
            queue.pop_front();
        }
        std::variant<AccountAnswer, WriteStep> result;
        try {
            // Only AccountStoreError becomes a Failed answer here.
            result = job.work(reader);
        } catch (const AccountStoreError& error) {
            logFailure(error);
            result = failed();
        }
        if (auto* write = std::get_if<WriteStep>(&result))
            passToWriter(std::move(*write), std::move(job.done));
        else
            answer(job.done, std::get<AccountAnswer>(std::move(result)));
    }
}

void ThreadedAccountService::runWriter()
{
    lowerThisThreadsPriority();
    for (;;) {
        std::vector<WriteJob> group;
        {
            std::unique_lock lock(m_mutex);
            m_writeQueued.wait(lock, [this] { return m_stopWriter || !m_writes.empty(); });
            // Returns only once stopped and empty, so writes queued before stop are still
            // committed.
            if (m_writes.empty())
                return;
            // With 600 writes queued the writer takes groups of 256, 256 and 88.
            const std::size_t count = std::min(m_writes.size(), MaxGroup);
            std::move(m_writes.begin(), m_writes.begin() + static_cast<std::ptrdiff_t>(count),
                      std::back_inserter(group));
            m_writes.erase(m_writes.begin(), m_writes.begin() + static_cast<std::ptrdiff_t>(count));
        }
        // Answers are posted only after the group has committed or rolled back.
        std::vector<AccountAnswer> answers = writeGroup(group);
        for (std::size_t i = 0; i < group.size(); ++i)
            answer(group[i].done, std::move(answers[i]));
    }
}

// answers[i] belongs to group[i]. A failed begin or commit turns every answer Failed, even those
// whose step succeeded.
std::vector<AccountAnswer> ThreadedAccountService::writeGroup(std::vector<WriteJob>& group)
{
    std::vector<AccountAnswer> answers;
    answers.reserve(group.size());
    try {
        m_writerStore->begin();
        for (const WriteJob& job : group)
            answers.push_back(writeOne(job));
        m_writerStore->commit();
    } catch (const AccountStoreError& error) {
        logFailure(error);
        m_writerStore->rollback();
        // Replaces any answers already built, since nothing of the group reached disk.
        answers.assign(group.size(), failed());
    }
    return answers;
}

AccountAnswer ThreadedAccountService::writeOne(const WriteJob& job)
{
    // A savepoint per job lets one failing job be undone without losing the others in the group.
    m_writerStore->savepoint();
    try {
        AccountAnswer result = job.write(*m_writerStore);
        m_writerStore->releaseSavepoint();
        return result;
    } catch (const AccountNameTaken&) {
        // Another server's writer made the name between our check and our insert.
        m_writerStore->rollbackToSavepoint();
        // A lost race for a name is a refusal, not logged as a failure.
        return refused(NameTaken);
    } catch (const AccountStoreError& error) {
        logFailure(error);
        // When even this fails the transaction is lost: the group's catch answers every job.
        m_writerStore->rollbackToSavepoint();
        return failed();
    }
}

} // namespace marlix::server
