#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "accounts/AccountStore.h"

struct sqlite3;

namespace marlix::server {

// The accounts in one SQLite file, by default accounts.sqlite in the data folder. Write-ahead logging with a full
// sync on every commit: a committed transaction survives a killed process and a power cut. Several
// connections, in this process or another, may use the file at once; a writer waits for another's
// transaction instead of failing at once.
class SqliteAccountStore final : public AccountStore
{
public:
    static constexpr char FileName[] = "accounts.sqlite";

    // Opens the file, creating the folder (for the owner only) and the file's tables when missing.
    // Throws AccountStoreError when it cannot, or when a newer server made the file.
    explicit SqliteAccountStore(const std::filesystem::path& dataFolder);
    // The same for a file anywhere, its folder made when missing.
    struct File
    {
        std::filesystem::path path;
    };
    explicit SqliteAccountStore(const File& file);
    ~SqliteAccountStore() override;

    // A consistent copy of every account into file, taken while servers go on using the accounts.
    // The copy is the owner's alone and appears whole or not at all.
    void backUpTo(const std::filesystem::path& file);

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
    class Statement;
    struct Closer
    {
        void operator()(sqlite3* db) const;
    };

    void execute(const char* sql);
    void migrate();
    std::unique_ptr<Statement> prepare(const std::string& sql);

    std::unique_ptr<sqlite3, Closer> m_db;
    std::unique_ptr<Statement> m_begin, m_commit, m_rollback, m_savepoint, m_release, m_rollbackToSavepoint;
    std::unique_ptr<Statement> m_find, m_nameTaken, m_insert, m_updateProfile, m_updatePasswordHash, m_countLogin,
        m_addMinutesPlayed, m_setSilencedUntil, m_setAccountClass;
};

} // namespace marlix::server
