#pragma once

#include <memory>
#include <string>

#include "accounts/AccountStore.h"

struct pg_conn;
struct pg_result;

namespace marlix::server {

// The accounts in a PostgreSQL database that several servers may share. Opening brings the tables up
// to date with the migrations built into the program, each applied once, one server at a time. Two
// servers creating one name at once cannot both succeed: the unique index on the case-blind name
// refuses the second insert, which throws AccountNameTaken. Every value is bound as a parameter.
class PostgresAccountStore final : public AccountStore
{
public:
    // url is a libpq connection URI. Throws AccountStoreError when it cannot connect or migrate, or
    // when a newer server has migrated the database.
    explicit PostgresAccountStore(const std::string& url);
    ~PostgresAccountStore() override;

    void begin() override;
    void commit() override;
    void rollback() noexcept override;
    void savepoint() override;
    void releaseSavepoint() override;
    void rollbackToSavepoint() override;

    std::optional<StoredAccount> find(QByteArrayView name) override;
    bool nameTaken(QByteArrayView name) override;
    void insert(const StoredAccount& account) override;
    bool updateProfile(const TVexaUser& user) override;
    bool updatePasswordHash(QByteArrayView name, QByteArrayView passwordHash) override;
    bool countLogin(QByteArrayView name, TDateTime now) override;
    bool addMinutesPlayed(QByteArrayView name, qint32 minutes) override;
    bool setSilencedUntil(QByteArrayView name, qint64 until) override;
    bool setAccountClass(QByteArrayView name, QByteArrayView accountClass) override;

private:
    class Params;
    struct Finisher
    {
        void operator()(pg_conn* connection) const;
    };
    struct Clearer
    {
        void operator()(pg_result* result) const;
    };
    using Result = std::unique_ptr<pg_result, Clearer>;

    // Runs one statement; throws, AccountNameTaken for a unique violation, unless it succeeded.
    Result run(const char* what, const std::string& sql, const Params& params);
    Result run(const char* what, const std::string& sql);
    // Runs a statement that changes rows; true when it changed any.
    bool change(const char* what, const std::string& sql, const Params& params);
    void migrate();
    // A connection lost between transactions is opened again, so that a restarted database costs
    // only the jobs that were running.
    void reconnectIfLost();

    // The database as errors name it: its URL without the password.
    std::string m_shown;
    std::unique_ptr<pg_conn, Finisher> m_connection;
    bool m_inTransaction = false;
    std::string m_find, m_insert, m_updateProfile;
};

} // namespace marlix::server
