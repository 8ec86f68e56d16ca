/*
 * Turns a data folder or a URL into where the accounts live, then into an open store, a SQLite
 * backup or a log text. A value holds only an engine and a location: a SQLite file path, or the
 * whole PostgreSQL URL handed unchanged to PostgresAccountStore. withoutPassword masks credentials
 * for description and can be called on its own.
 */
#include "AccountDatabase.h"

#include <algorithm>
#include <stdexcept>

#include "accounts/PostgresAccountStore.h"
#include "accounts/SqliteAccountStore.h"

namespace marlix::server {

namespace {

constexpr std::string_view SqliteScheme = "sqlite:";
constexpr std::string_view PostgresSchemes[] = {"postgresql://", "postgres://"};
constexpr std::string_view Hidden = "***";

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

AccountDatabase::AccountDatabase(Engine engine, std::string location)
    : m_engine(engine), m_location(std::move(location))
{}

AccountDatabase AccountDatabase::inDataFolder(const std::filesystem::path& dataFolder)
{
    return {Engine::Sqlite, (dataFolder / SqliteAccountStore::FileName).string()};
}

AccountDatabase AccountDatabase::fromUrl(const std::string& url)
{
    if (startsWith(url, SqliteScheme)) {
        if (url.size() == SqliteScheme.size())
            throw std::invalid_argument("sqlite: takes the file's path, as in sqlite:accounts.sqlite");
        // For sqlite:data/a.sqlite the location is data/a.sqlite, so open and backUpTo get a plain
        // path.
        return {Engine::Sqlite, url.substr(SqliteScheme.size())};
    }
    for (std::string_view scheme : PostgresSchemes)
        if (startsWith(url, scheme))
            return {Engine::Postgres, url};
    // Not echoed: text that is no URL of ours may hold a password anywhere.
    throw std::invalid_argument("takes postgresql://..., postgres://... or sqlite:PATH");
}

std::unique_ptr<AccountStore> AccountDatabase::open() const
{
    if (m_engine == Engine::Postgres)
        return std::make_unique<PostgresAccountStore>(m_location);
    return std::make_unique<SqliteAccountStore>(SqliteAccountStore::File{m_location});
}

void AccountDatabase::backUpTo(const std::filesystem::path& file) const
{
    if (m_engine == Engine::Postgres)
        throw AccountStoreError("the accounts are in PostgreSQL (" + description() +
                                "): back them up with pg_dump --format=custom, restore with pg_restore");
    // Opening would make an empty accounts file, and a backup of nothing.
    if (!std::filesystem::exists(m_location))
        throw AccountStoreError("there are no accounts in " + m_location + " to back up");
    SqliteAccountStore(SqliteAccountStore::File{m_location}).backUpTo(file);
}

std::string AccountDatabase::description() const
{
    return m_engine == Engine::Postgres ? withoutPassword(m_location) : std::string(SqliteScheme) + m_location;
}

std::string withoutPassword(std::string_view url)
{
    std::string result(url);
    // The user part ends at the authority's last '@'; its password follows the first ':'.
    const std::size_t schemeEnd = result.find("://");
    // Without "://" the authority is taken to start at 0, so text like user:pw@host is still
    // masked.
    const std::size_t authority = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    const std::size_t authorityEnd = std::min(result.find_first_of("/?", authority), result.size());
    const std::size_t at = result.rfind('@', authorityEnd);
    if (at != std::string::npos && at >= authority) {
        const std::size_t colon = result.find(':', authority);
        if (colon < at)
            result.replace(colon + 1, at - colon - 1, Hidden);
    }
    // Every password=... parameter, to its '&' or the end.
    const std::size_t query = result.find('?');
    // key is the '?' and then each '&', so key + 1 is a parameter's first byte. With no '?' the
    // loop does not run. ?password=a&password=b has both values masked, since the search resumes
    // past each separator.
    for (std::size_t key = query; key != std::string::npos; key = result.find('&', key + 1)) {
        constexpr std::string_view Key = "password=";
        if (result.compare(key + 1, Key.size(), Key) != 0)
            continue;
        const std::size_t value = key + 1 + Key.size();
        result.replace(value, result.find('&', value) - value, Hidden);
    }
    return result;
}

} // namespace marlix::server
