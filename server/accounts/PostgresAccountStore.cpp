#include "PostgresAccountStore.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include <QtEndian>

#include <libpq-fe.h>

#include "accounts/AccountColumns.h"
#include "accounts/AccountDatabase.h"
#include "accounts/PostgresMigrations.h"

namespace marlix::server {

using namespace columns;

namespace {

// PostgreSQL's numbers for the types bound here, fixed in its catalogue since its first versions.
constexpr Oid ByteaType = 17;
constexpr Oid BigintType = 20;
constexpr Oid IntegerType = 23;
constexpr Oid TextType = 25;
constexpr Oid DoubleType = 701;
constexpr int Binary = 1;
constexpr char UniqueViolation[] = "23505";
// Any number, the same in every server: the key of the lock that lets one server migrate at a time.
constexpr qint64 MigrationLock = 0x6d61726c6978;

// The case-blind name the unique index holds, for the column or for a parameter.
std::string foldedName(const std::string& value)
{
    return "lower(encode(" + value + ", 'escape'))";
}

template <typename T> QByteArray bigEndianBytes(T value)
{
    QByteArray bytes(sizeof value, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

} // namespace

// Values bound in binary, each with its type, so that bytes go as they are and numbers exactly.
class PostgresAccountStore::Params
{
public:
    template <typename... Values> explicit Params(const Values&... values) { (add(values), ...); }

    void add(QByteArrayView bytes) { push(ByteaType, bytes.toByteArray()); }
    void addText(const char* text) { push(TextType, QByteArray(text)); }
    void add(qint32 value) { push(IntegerType, bigEndianBytes(value)); }
    void add(qint64 value) { push(BigintType, bigEndianBytes(value)); }
    void add(double value)
    {
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        push(DoubleType, bigEndianBytes(bits));
    }

    int count() const { return static_cast<int>(m_values.size()); }
    const Oid* types() const { return m_types.data(); }
    const int* lengths() const { return m_lengths.data(); }
    const int* formats() const { return m_formats.data(); }
    // Never null, even for an empty value: a null pointer would bind SQL NULL.
    std::vector<const char*> pointers() const
    {
        std::vector<const char*> pointers;
        for (const QByteArray& value : m_values)
            pointers.push_back(value.constData());
        return pointers;
    }

private:
    void push(Oid type, QByteArray value)
    {
        m_types.push_back(type);
        m_lengths.push_back(static_cast<int>(value.size()));
        m_formats.push_back(Binary);
        m_values.push_back(std::move(value));
    }

    std::vector<Oid> m_types;
    std::vector<QByteArray> m_values;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
};

namespace {

// One row of a binary result, read into the record's types.
class Row
{
public:
    Row(const PGresult* result, int row) : m_result(result), m_row(row) {}

    void read(int column, QByteArray& out) const { out = QByteArray(value(column), length(column)); }
    void read(int column, qint32& out) const { out = qFromBigEndian<qint32>(fixed(column, sizeof out)); }
    void read(int column, qint64& out) const { out = qFromBigEndian<qint64>(fixed(column, sizeof out)); }
    void read(int column, double& out) const
    {
        const auto bits = qFromBigEndian<quint64>(fixed(column, sizeof out));
        std::memcpy(&out, &bits, sizeof out);
    }

private:
    const char* value(int column) const { return PQgetvalue(m_result, m_row, column); }
    int length(int column) const { return PQgetlength(m_result, m_row, column); }
    const char* fixed(int column, std::size_t size) const
    {
        if (static_cast<std::size_t>(length(column)) != size)
            throw AccountStoreError("reading an account: a column of an unexpected type");
        return value(column);
    }

    const PGresult* m_result;
    int m_row;
};

} // namespace

void PostgresAccountStore::Finisher::operator()(pg_conn* connection) const
{
    PQfinish(connection);
}

void PostgresAccountStore::Clearer::operator()(pg_result* result) const
{
    PQclear(result);
}

PostgresAccountStore::PostgresAccountStore(const std::string& url)
    : m_shown(withoutPassword(url)), m_connection(PQconnectdb(url.c_str()))
{
    if (!m_connection)
        throw AccountStoreError("connecting to " + m_shown + ": out of memory");
    if (PQstatus(m_connection.get()) != CONNECTION_OK)
        throw AccountStoreError("connecting to " + m_shown + ": " + PQerrorMessage(m_connection.get()));
    migrate();

    const std::string columnList = accountColumnList();
    m_find = "SELECT " + columnList + " FROM accounts WHERE name = $1";
    std::string placeholders = "$1, $2, $3";
    int parameter = 3;
    forEachRecordColumn([&](const auto&) { placeholders += ", $" + std::to_string(++parameter); });
    m_insert = "INSERT INTO accounts (" + columnList + ") VALUES (" + placeholders + ")";
    m_updateProfile = "UPDATE accounts SET " +
                      profileAssignments([](int index) { return "$" + std::to_string(index); }) + " WHERE name = $" +
                      std::to_string(std::size(ProfileColumns) + 1);
}

PostgresAccountStore::~PostgresAccountStore() = default;

PostgresAccountStore::Result PostgresAccountStore::run(const char* what, const std::string& sql, const Params& params)
{
    const std::vector<const char*> values = params.pointers();
    Result result(PQexecParams(m_connection.get(), sql.c_str(), params.count(), params.types(), values.data(),
                               params.lengths(), params.formats(), Binary));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    // The primary message names the constraint or the reason; the values are only in the detail.
    const char* reason = result ? PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const std::string message =
        std::string(what) + " on " + m_shown + ": " + (reason ? reason : PQerrorMessage(m_connection.get()));
    const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    if (state && std::strcmp(state, UniqueViolation) == 0)
        throw AccountNameTaken(message);
    throw AccountStoreError(message);
}

PostgresAccountStore::Result PostgresAccountStore::run(const char* what, const std::string& sql)
{
    return run(what, sql, Params());
}

bool PostgresAccountStore::change(const char* what, const std::string& sql, const Params& params)
{
    const Result result = run(what, sql, params);
    return std::strcmp(PQcmdTuples(result.get()), "0") != 0;
}

void PostgresAccountStore::migrate()
{
    run("migrating the accounts database", "BEGIN");
    try {
        run("waiting for another server's migration", "SELECT pg_advisory_xact_lock($1)", Params(MigrationLock));
        // Spares the log the notice that the table is there, as it is on every start but the first.
        run("migrating the accounts database", "SET LOCAL client_min_messages TO warning");
        run("migrating the accounts database", "CREATE TABLE IF NOT EXISTS schema_migrations (version TEXT PRIMARY "
                                               "KEY, applied_at TIMESTAMPTZ NOT NULL DEFAULT now())");
        const Result result = run("reading the applied migrations", "SELECT version FROM schema_migrations");
        std::set<QByteArray> applied;
        for (int row = 0; row < PQntuples(result.get()); ++row)
            applied.insert(QByteArray(PQgetvalue(result.get(), row, 0), PQgetlength(result.get(), row, 0)));
        std::set<QByteArray> known;
        for (const Migration& migration : postgresMigrations())
            known.insert(migration.version);
        if (!std::includes(known.begin(), known.end(), applied.begin(), applied.end()))
            throw AccountStoreError("the accounts database " + m_shown + " was migrated by a newer server");
        for (const Migration& migration : postgresMigrations()) {
            if (applied.count(migration.version) > 0)
                continue;
            // Our own text of several statements, which only the simple protocol runs.
            const Result step(PQexec(m_connection.get(), migration.sql));
            if (PQresultStatus(step.get()) != PGRES_COMMAND_OK)
                throw AccountStoreError(std::string("applying migration ") + migration.version + " on " + m_shown +
                                        ": " + PQerrorMessage(m_connection.get()));
            Params version;
            version.addText(migration.version);
            run("recording a migration", "INSERT INTO schema_migrations (version) VALUES ($1)", version);
        }
        run("migrating the accounts database", "COMMIT");
    } catch (const AccountStoreError&) {
        rollback();
        throw;
    }
}

void PostgresAccountStore::reconnectIfLost()
{
    if (!m_inTransaction && PQstatus(m_connection.get()) == CONNECTION_BAD)
        PQreset(m_connection.get());
}

void PostgresAccountStore::begin()
{
    reconnectIfLost();
    // Explicit, so that a database whose default is stricter does not fail writes that need no more.
    run("beginning a transaction", "BEGIN ISOLATION LEVEL READ COMMITTED");
    m_inTransaction = true;
}

void PostgresAccountStore::commit()
{
    m_inTransaction = false;
    run("committing", "COMMIT");
}

void PostgresAccountStore::rollback() noexcept
{
    m_inTransaction = false;
    // Fails only when the connection is gone, and the transaction with it.
    PQclear(PQexec(m_connection.get(), "ROLLBACK"));
}

void PostgresAccountStore::savepoint()
{
    run("setting a savepoint", "SAVEPOINT job");
}

void PostgresAccountStore::releaseSavepoint()
{
    run("releasing a savepoint", "RELEASE SAVEPOINT job");
}

void PostgresAccountStore::rollbackToSavepoint()
{
    run("rolling back to a savepoint", "ROLLBACK TO SAVEPOINT job");
    releaseSavepoint();
}

std::optional<StoredAccount> PostgresAccountStore::find(QByteArrayView name)
{
    reconnectIfLost();
    const Result result = run("finding an account", m_find, Params(name));
    if (PQntuples(result.get()) == 0)
        return std::nullopt;
    const Row row(result.get(), 0);
    StoredAccount account;
    row.read(0, account.user.UserName);
    row.read(1, account.passwordHash);
    row.read(2, account.silencedUntil);
    int index = 3;
    forEachRecordColumn([&](const auto& column) { row.read(index++, account.user.*column.member); });
    return account;
}

bool PostgresAccountStore::nameTaken(QByteArrayView name)
{
    reconnectIfLost();
    const Result result =
        run("looking for a name", "SELECT 1 FROM accounts WHERE " + foldedName("name") + " = " + foldedName("$1"),
            Params(name));
    return PQntuples(result.get()) > 0;
}

void PostgresAccountStore::insert(const StoredAccount& account)
{
    Params params(account.user.UserName, account.passwordHash, account.silencedUntil);
    forEachRecordColumn([&](const auto& column) { params.add(account.user.*column.member); });
    run("inserting an account", m_insert, params);
}

bool PostgresAccountStore::updateProfile(const TVexaUser& user)
{
    Params params;
    for (const auto& column : ProfileColumns)
        params.add(user.*column.member);
    params.add(user.UserName);
    return change("updating a profile", m_updateProfile, params);
}

bool PostgresAccountStore::updatePasswordHash(QByteArrayView name, QByteArrayView passwordHash)
{
    return change("updating a password", "UPDATE accounts SET password_hash = $1 WHERE name = $2",
                  Params(passwordHash, name));
}

bool PostgresAccountStore::countLogin(QByteArrayView name, TDateTime now)
{
    return change("counting a login",
                  "UPDATE accounts SET login_count = LEAST(login_count::BIGINT + 1, 2147483647), "
                  "first_login = CASE WHEN first_login = 0 THEN $1 ELSE first_login END, "
                  "server_date = $1 WHERE name = $2",
                  Params(now, name));
}

bool PostgresAccountStore::addMinutesPlayed(QByteArrayView name, qint32 minutes)
{
    return change("adding minutes played",
                  "UPDATE accounts SET minutes_played = LEAST(GREATEST(minutes_played::BIGINT + $1, 0), 2147483647) "
                  "WHERE name = $2",
                  Params(minutes, name));
}

bool PostgresAccountStore::setSilencedUntil(QByteArrayView name, qint64 until)
{
    return change("silencing", "UPDATE accounts SET silenced_until = $1 WHERE name = $2", Params(until, name));
}

bool PostgresAccountStore::setAccountClass(QByteArrayView name, QByteArrayView accountClass)
{
    return change("setting an account class", "UPDATE accounts SET account_class = $1 WHERE name = $2",
                  Params(accountClass, name));
}

} // namespace marlix::server
