#pragma once

#include <string>

#include "wire/VexaUser.h"

namespace marlix::server::columns {

// The accounts table's columns as every store names them, and the record field each one holds.

template <typename T> struct Column
{
    const char* name;
    T TVexaUser::*member;
};

// The fields the owner sets.
constexpr Column<QByteArray> ProfileColumns[] = {
    {"first_name", &TVexaUser::FirstName},
    {"last_name", &TVexaUser::LastName},
    {"city", &TVexaUser::City},
    {"country", &TVexaUser::Country},
    {"email", &TVexaUser::Email},
    {"home_page", &TVexaUser::HomePage},
    {"icq", &TVexaUser::Icq},
    {"comments", &TVexaUser::Comments},
    {"gender", &TVexaUser::Gender},
    {"hat", &TVexaUser::Hat},
};
// The fields the server keeps.
constexpr Column<QByteArray> ServerTextColumns[] = {{"account_class", &TVexaUser::AccountClass},
                                                    {"extra", &TVexaUser::Extra}};
constexpr Column<qint32> CountColumns[] = {{"login_count", &TVexaUser::LoginCount},
                                           {"other_number", &TVexaUser::OtherNumber},
                                           {"minutes_played", &TVexaUser::MinutesPlayed},
                                           {"silence_left", &TVexaUser::SilenceLeft}};
constexpr Column<TDateTime> DateColumns[] = {{"first_login", &TVexaUser::FirstLogin},
                                             {"other_date", &TVexaUser::OtherDate},
                                             {"member_since", &TVexaUser::MemberSince},
                                             {"server_date", &TVexaUser::ServerDate}};

// The record's columns after name, password_hash and silenced_until, in the order of every
// statement that reads or writes a whole account.
template <typename Visit> void forEachRecordColumn(Visit&& visit)
{
    for (const auto& column : ProfileColumns)
        visit(column);
    for (const auto& column : ServerTextColumns)
        visit(column);
    for (const auto& column : CountColumns)
        visit(column);
    for (const auto& column : DateColumns)
        visit(column);
}

// "name, password_hash, silenced_until" and the record's columns.
inline std::string accountColumnList()
{
    std::string list = "name, password_hash, silenced_until";
    forEachRecordColumn([&list](const auto& column) { (list += ", ") += column.name; });
    return list;
}

// "first_name = P, last_name = P, ..." for the profile's columns, P made by placeholder(1), (2), ...
template <typename Placeholder> std::string profileAssignments(Placeholder&& placeholder)
{
    std::string list;
    int index = 0;
    for (const auto& column : ProfileColumns)
        list += std::string(list.empty() ? "" : ", ") + column.name + " = " + placeholder(++index);
    return list;
}

} // namespace marlix::server::columns
