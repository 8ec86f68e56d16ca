#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "accounts/AccountStore.h"

namespace marlix::server {

// Where the accounts live: an SQLite file for one server, or a PostgreSQL database that several
// servers share.
class AccountDatabase
{
public:
    // accounts.sqlite in the server's data folder: what a server uses unless told otherwise.
    static AccountDatabase inDataFolder(const std::filesystem::path& dataFolder);
    // "postgresql://..." or "postgres://..." (a libpq connection URI), or "sqlite:PATH" for that file.
    // Throws std::invalid_argument saying what is wrong, without the URL's password.
    static AccountDatabase fromUrl(const std::string& url);

    // A connection of its own; throws AccountStoreError when the accounts cannot be opened.
    std::unique_ptr<AccountStore> open() const;
    // A consistent copy of the SQLite accounts into file while servers use them. Throws
    // AccountStoreError when there are none to copy, or when they are in PostgreSQL, whose own tools
    // the message names.
    void backUpTo(const std::filesystem::path& file) const;
    // For logs: where the accounts are, any password replaced.
    std::string description() const;

private:
    enum class Engine
    {
        Sqlite,
        Postgres,
    };
    AccountDatabase(Engine engine, std::string location);

    Engine m_engine;
    std::string m_location;
};

// url with the password of its user part and of a password=... parameter replaced by "***".
std::string withoutPassword(std::string_view url);

} // namespace marlix::server
