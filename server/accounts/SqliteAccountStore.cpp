#include "SqliteAccountStore.h"

#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include "accounts/AccountColumns.h"

namespace marlix::server {

using namespace columns;

namespace {

constexpr int SchemaVersion = 1;
constexpr int BusyTimeoutMs = 5000;

constexpr char Schema[] = R"(
CREATE TABLE accounts (
    name TEXT NOT NULL PRIMARY KEY,
    password_hash TEXT NOT NULL,
    silenced_until INTEGER NOT NULL DEFAULT 0,
    first_name TEXT NOT NULL DEFAULT '',
    last_name TEXT NOT NULL DEFAULT '',
    city TEXT NOT NULL DEFAULT '',
    country TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    home_page TEXT NOT NULL DEFAULT '',
    icq TEXT NOT NULL DEFAULT '',
    comments TEXT NOT NULL DEFAULT '',
    gender TEXT NOT NULL DEFAULT '',
    hat TEXT NOT NULL DEFAULT '1',
    account_class TEXT NOT NULL DEFAULT 'W',
    extra TEXT NOT NULL DEFAULT '',
    login_count INTEGER NOT NULL DEFAULT 0,
    other_number INTEGER NOT NULL DEFAULT 0,
    minutes_played INTEGER NOT NULL DEFAULT 0,
    silence_left INTEGER NOT NULL DEFAULT 0,
    first_login REAL NOT NULL DEFAULT 0,
    other_date REAL NOT NULL DEFAULT 0,
    member_since REAL NOT NULL DEFAULT 0,
    server_date REAL NOT NULL DEFAULT 0
) WITHOUT ROWID;
-- Keeps a second account from differing from one only in letter case, and finds such a one.
CREATE UNIQUE INDEX accounts_name_nocase ON accounts (name COLLATE NOCASE);
)";

// Every error names the file, so that an operator sees which folder to look at.
std::string fileOf(sqlite3* db)
{
    return sqlite3_db_filename(db, "main");
}

AccountStoreError errorOf(sqlite3* db, const char* what)
{
    return AccountStoreError(std::string(what) + " on " + fileOf(db) + ": " + sqlite3_errmsg(db));
}

AccountStoreError systemError(const char* what, const std::string& path, int error)
{
    return AccountStoreError(std::string(what) + ' ' + path + ": " + std::generic_category().message(error));
}

// The file holds password hashes, so it is the owner's alone: made so when it is new, and made so
// again when an older server, a restore or another tool left it or its side files open to others.
// SQLite gives the side files it makes the main file's mode. Nothing here keeps a descriptor of a
// file SQLite may have open already: closing one would drop the process's locks on it.
void keepToOwner(const std::string& path)
{
    constexpr mode_t OwnerOnly = S_IRUSR | S_IWUSR;
    const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, OwnerOnly);
    if (made >= 0)
        ::close(made);
    else if (errno != EEXIST)
        throw systemError("making", path, errno);
    for (const std::string& file : {path, path + "-wal", path + "-shm", path + "-journal"}) {
        if (::chmod(file.c_str(), OwnerOnly) != 0 && errno != ENOENT)
            throw systemError("keeping to its owner", file, errno);
    }
}

} // namespace

// One prepared statement. Each run binds its values from the first parameter on and leaves the
// statement reset, also when it throws.
class SqliteAccountStore::Statement
{
public:
    Statement(sqlite3* db, const std::string& sql) : m_db(db)
    {
        if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()) + 1, SQLITE_PREPARE_PERSISTENT, &m_stmt,
                               nullptr) != SQLITE_OK)
            throw errorOf(db, "preparing a statement");
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    class Run
    {
    public:
        template <typename... Values>
        explicit Run(Statement& statement, const Values&... values) : m_statement(statement)
        {
            (bind(values), ...);
        }
        ~Run()
        {
            sqlite3_reset(m_statement.m_stmt);
            sqlite3_clear_bindings(m_statement.m_stmt);
        }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

        void bind(QByteArrayView text)
        {
            // No destructor: SQLite reads the bytes in place, and they outlive the run. An empty view
            // may have no bytes at all, which SQLite would store as NULL.
            const sqlite3_destructor_type bytesStayOurs = nullptr;
            check(sqlite3_bind_text(m_statement.m_stmt, ++m_bound, text.isEmpty() ? "" : text.data(),
                                    static_cast<int>(text.size()), bytesStayOurs));
        }
        void bind(qint32 value) { bind(qint64{value}); }
        void bind(qint64 value) { check(sqlite3_bind_int64(m_statement.m_stmt, ++m_bound, value)); }
        void bind(double value) { check(sqlite3_bind_double(m_statement.m_stmt, ++m_bound, value)); }

        // Steps once; true when that gave a row.
        bool next()
        {
            const int rc = sqlite3_step(m_statement.m_stmt);
            if (rc == SQLITE_ROW)
                return true;
            if (rc == SQLITE_CONSTRAINT) {
                const int constraint = sqlite3_extended_errcode(m_statement.m_db);
                if (constraint == SQLITE_CONSTRAINT_PRIMARYKEY || constraint == SQLITE_CONSTRAINT_UNIQUE)
                    throw AccountNameTaken(std::string("inserting an account: ") + sqlite3_errmsg(m_statement.m_db));
            }
            if (rc != SQLITE_DONE)
                throw errorOf(m_statement.m_db, "running a statement");
            return false;
        }

        void read(int column, QByteArray& out) const
        {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement.m_stmt, column));
            out = QByteArray(bytes, sqlite3_column_bytes(m_statement.m_stmt, column));
        }
        void read(int column, qint32& out) const { out = sqlite3_column_int(m_statement.m_stmt, column); }
        void read(int column, qint64& out) const { out = sqlite3_column_int64(m_statement.m_stmt, column); }
        void read(int column, double& out) const { out = sqlite3_column_double(m_statement.m_stmt, column); }

    private:
        void check(int rc)
        {
            if (rc != SQLITE_OK)
                throw errorOf(m_statement.m_db, "binding a value");
        }

        Statement& m_statement;
        int m_bound = 0;
    };

    // Runs a statement that gives no rows.
    template <typename... Values> void execute(const Values&... values) { Run(*this, values...).next(); }

    // Runs a statement that changes rows; true when it changed any.
    template <typename... Values> bool change(const Values&... values)
    {
        execute(values...);
        return sqlite3_changes(m_db) > 0;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

void SqliteAccountStore::Closer::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

SqliteAccountStore::SqliteAccountStore(const std::filesystem::path& dataFolder)
    : SqliteAccountStore(File{dataFolder / FileName})
{}

SqliteAccountStore::SqliteAccountStore(const File& file)
{
    std::error_code error;
    // The file holds password hashes: a folder made here is the owner's alone.
    if (const std::filesystem::path folder = file.path.parent_path();
        std::filesystem::create_directories(folder, error))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    const std::string path = file.path.string();
    keepToOwner(path);
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    m_db.reset(db);
    if (rc != SQLITE_OK)
        throw AccountStoreError("opening the accounts file " + path + ": " + sqlite3_errstr(rc));
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    {
        Statement journal(db, "PRAGMA journal_mode=WAL");
        Statement::Run run(journal);
        QByteArray mode;
        if (run.next())
            run.read(0, mode);
        if (mode != "wal")
            throw AccountStoreError("the accounts file " + path + " cannot keep a write-ahead log");
    }
    execute("PRAGMA synchronous=FULL");
    migrate();

    m_begin = prepare("BEGIN IMMEDIATE");
    m_commit = prepare("COMMIT");
    m_rollback = prepare("ROLLBACK");
    m_savepoint = prepare("SAVEPOINT job");
    m_release = prepare("RELEASE job");
    m_rollbackToSavepoint = prepare("ROLLBACK TO job");

    const std::string columnList = accountColumnList();
    m_find = prepare("SELECT " + columnList + " FROM accounts WHERE name = ?");
    m_nameTaken = prepare("SELECT 1 FROM accounts WHERE name = ? COLLATE NOCASE");
    std::string placeholders = "?, ?, ?";
    forEachRecordColumn([&placeholders](const auto&) { placeholders += ", ?"; });
    m_insert = prepare("INSERT INTO accounts (" + columnList + ") VALUES (" + placeholders + ")");
    m_updateProfile = prepare("UPDATE accounts SET " + profileAssignments([](int) { return "?"; }) + " WHERE name = ?");
    m_updatePasswordHash = prepare("UPDATE accounts SET password_hash = ? WHERE name = ?");
    m_countLogin = prepare("UPDATE accounts SET login_count = MIN(login_count + 1, 2147483647), "
                           "first_login = CASE WHEN first_login = 0 THEN ?1 ELSE first_login END, "
                           "server_date = ?1 WHERE name = ?2");
    m_addMinutesPlayed =
        prepare("UPDATE accounts SET minutes_played = MIN(MAX(minutes_played + ?, 0), 2147483647) WHERE name = ?");
    m_setSilencedUntil = prepare("UPDATE accounts SET silenced_until = ? WHERE name = ?");
    m_setAccountClass = prepare("UPDATE accounts SET account_class = ? WHERE name = ?");
}

SqliteAccountStore::~SqliteAccountStore() = default;

void SqliteAccountStore::backUpTo(const std::filesystem::path& file)
{
    // Written beside the copy and renamed over it, so an interrupted backup never leaves a half
    // copy under the name a restore would take.
    const std::string partial = file.string() + ".partial";
    ::unlink(partial.c_str());
    keepToOwner(partial);
    sqlite3* copy = nullptr;
    const int rc = sqlite3_open_v2(partial.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<sqlite3, Closer> copyHolder(copy);
    if (rc != SQLITE_OK) {
        ::unlink(partial.c_str());
        throw AccountStoreError("opening the backup " + partial + ": " + sqlite3_errstr(rc));
    }
    // One step over all pages reads them in one transaction: a snapshot, which under write-ahead
    // logging never holds up the servers' writes.
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", m_db.get(), "main");
    int step = SQLITE_ERROR;
    if (backup) {
        // A writer's checkpoint may hold the file for a moment; a few seconds of it is not a backup.
        for (int tries = 0; tries < 100; ++tries) {
            step = sqlite3_backup_step(backup, -1);
            if (step != SQLITE_BUSY && step != SQLITE_LOCKED)
                break;
            sqlite3_sleep(50);
        }
        sqlite3_backup_finish(backup);
    }
    if (step != SQLITE_DONE) {
        const std::string reason = backup ? sqlite3_errstr(step) : sqlite3_errmsg(copy);
        ::unlink(partial.c_str());
        throw AccountStoreError("backing up " + fileOf(m_db.get()) + " to " + partial + ": " + reason);
    }
    // The copy's last write was synced by SQLite as it finished; closed, it is ready to take the name.
    copyHolder.reset();
    if (::rename(partial.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(partial.c_str());
        throw systemError("naming the backup", file.string(), error);
    }
}

void SqliteAccountStore::execute(const char* sql)
{
    if (sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw errorOf(m_db.get(), "setting up the accounts file");
}

void SqliteAccountStore::migrate()
{
    execute("BEGIN IMMEDIATE");
    try {
        Statement versionQuery(m_db.get(), "PRAGMA user_version");
        qint32 version = 0;
        {
            Statement::Run run(versionQuery);
            if (run.next())
                run.read(0, version);
        }
        if (version > SchemaVersion)
            throw AccountStoreError("the accounts file " + fileOf(m_db.get()) + " was made by a newer server");
        if (version == 0) {
            execute(Schema);
            execute(("PRAGMA user_version = " + std::to_string(SchemaVersion)).c_str());
        }
        execute("COMMIT");
    } catch (const AccountStoreError&) {
        sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::unique_ptr<SqliteAccountStore::Statement> SqliteAccountStore::prepare(const std::string& sql)
{
    return std::make_unique<Statement>(m_db.get(), sql);
}

void SqliteAccountStore::begin()
{
    m_begin->execute();
}

void SqliteAccountStore::commit()
{
    m_commit->execute();
}

void SqliteAccountStore::rollback() noexcept
{
    try {
        m_rollback->execute();
    } catch (const AccountStoreError&) {
        // SQLite already rolled back on the error that brought us here.
    }
}

void SqliteAccountStore::savepoint()
{
    m_savepoint->execute();
}

void SqliteAccountStore::releaseSavepoint()
{
    m_release->execute();
}

void SqliteAccountStore::rollbackToSavepoint()
{
    m_rollbackToSavepoint->execute();
    m_release->execute();
}

std::optional<StoredAccount> SqliteAccountStore::find(QByteArrayView name)
{
    Statement::Run run(*m_find, name);
    if (!run.next())
        return std::nullopt;
    StoredAccount account;
    run.read(0, account.user.UserName);
    run.read(1, account.passwordHash);
    run.read(2, account.silencedUntil);
    int index = 3;
    forEachRecordColumn([&](const auto& column) { run.read(index++, account.user.*column.member); });
    return account;
}

bool SqliteAccountStore::nameTaken(QByteArrayView name)
{
    return Statement::Run(*m_nameTaken, name).next();
}

void SqliteAccountStore::insert(const StoredAccount& account)
{
    Statement::Run run(*m_insert, account.user.UserName, account.passwordHash, account.silencedUntil);
    forEachRecordColumn([&](const auto& column) { run.bind(account.user.*column.member); });
    run.next();
}

bool SqliteAccountStore::updateProfile(const TVexaUser& user)
{
    {
        Statement::Run run(*m_updateProfile);
        for (const auto& column : ProfileColumns)
            run.bind(user.*column.member);
        run.bind(user.UserName);
        run.next();
    }
    return sqlite3_changes(m_db.get()) > 0;
}

bool SqliteAccountStore::updatePasswordHash(QByteArrayView name, QByteArrayView passwordHash)
{
    return m_updatePasswordHash->change(passwordHash, name);
}

bool SqliteAccountStore::countLogin(QByteArrayView name, TDateTime now)
{
    return m_countLogin->change(now, name);
}

bool SqliteAccountStore::addMinutesPlayed(QByteArrayView name, qint32 minutes)
{
    return m_addMinutesPlayed->change(minutes, name);
}

bool SqliteAccountStore::setSilencedUntil(QByteArrayView name, qint64 until)
{
    return m_setSilencedUntil->change(until, name);
}

bool SqliteAccountStore::setAccountClass(QByteArrayView name, QByteArrayView accountClass)
{
    return m_setAccountClass->change(accountClass, name);
}

} // namespace marlix::server
