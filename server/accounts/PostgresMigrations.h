#pragma once

#include <vector>

namespace marlix::server {

// One step of the accounts' PostgreSQL schema, from server/accounts/migrations/.
struct Migration
{
    // The file's name without ".sql"; the order of these names is the order of the steps.
    const char* version;
    const char* sql;
};

// Every step, oldest first.
const std::vector<Migration>& postgresMigrations();

} // namespace marlix::server
