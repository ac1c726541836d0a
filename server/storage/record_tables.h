#pragma once
// How Database keeps accounts and lines: each kind's table, key, columns and statements, and the
// conversion between a record and a row. Only the database's own code includes this.

#include "server/storage/db_result.h"
#include "server/storage/records.h"
#include "server/storage/sql_connection.h"

#include <charconv>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::server::record_tables {

inline std::string Cat(std::initializer_list<std::string_view> parts)
{
    std::string out;
    for (std::string_view part : parts) out += part;
    return out;
}

inline std::string Text(const SqlRow& row, std::size_t column)
{
    return column < row.size() && row[column] ? *row[column] : std::string();
}

inline std::optional<int> OptionalInt(const SqlRow& row, std::size_t column)
{
    if (column >= row.size() || !row[column]) return std::nullopt;
    const std::string& text = *row[column];
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

inline int Int(const SqlRow& row, std::size_t column)
{
    return OptionalInt(row, column).value_or(0);
}

// The error of a statement that failed while doing what.
inline DbError Failure(std::string_view what, const SqlResult& result)
{
    DbStatus status = DbStatus::Failed;
    if (result.status == SqlStatus::Unique) status = DbStatus::AlreadyExists;
    if (result.status == SqlStatus::Busy) status = DbStatus::Busy;
    if (result.status == SqlStatus::Lost || result.status == SqlStatus::Unreachable ||
        result.status == SqlStatus::TimedOut) {
        status = DbStatus::Unavailable;
    }
    return {status, std::string(what) + ": " + result.message};
}

template <class R>
struct Table;

template <>
struct Table<Account>
{
    static constexpr std::string_view kNoun = "account";
    static constexpr std::string_view kName = "accounts";
    static constexpr std::string_view kKey = "user_name";
    // The key first, then the other fields, as in Params().
    static constexpr std::string_view kColumns =
        "user_name, password_hash, validity, balance, tier, line_group, service_name, online, "
        "disabled";
    static constexpr std::string_view kValues = "$1, $2, $3, $4, $5, $6, $7, $8, $9";
    static constexpr std::string_view kFirstColumn = "";
    static constexpr std::string_view kFirstValue = "";
    static constexpr std::string_view kSet =
        "password_hash = $2, validity = $3, balance = $4, tier = $5, line_group = $6, "
        "service_name = $7, online = $8, disabled = $9";
    static constexpr std::string_view kOrder = "id";

    static std::string& Key(Account& account) { return account.user; }
    static const std::string& Key(const Account& account) { return account.user; }

    static SqlParams Params(const Account& account)
    {
        return {account.user,    account.passwordHash,   account.validity,
                account.balance, account.tier,           account.group,
                account.service, account.online ? 1 : 0, account.disabled ? 1 : 0};
    }

    static Account Read(const SqlRow& row)
    {
        Account account;
        account.user = Text(row, 0);
        account.passwordHash = Text(row, 1);
        account.validity = Text(row, 2);
        account.balance = Text(row, 3);
        account.tier = OptionalInt(row, 4);
        account.group = Int(row, 5);
        account.service = Text(row, 6);
        account.online = Int(row, 7) != 0;
        account.disabled = Int(row, 8) != 0;
        return account;
    }
};

// Lines keep their order in a position column; a new line goes after the last one.
template <>
struct Table<Line>
{
    static constexpr std::string_view kNoun = "line";
    static constexpr std::string_view kName = "server_lines";
    static constexpr std::string_view kKey = "name";
    static constexpr std::string_view kColumns =
        "name, address, kind, list_groups, service_tiers, rtt";
    static constexpr std::string_view kValues = "$1, $2, $3, $4, $5, $6";
    static constexpr std::string_view kFirstColumn = "position, ";
    static constexpr std::string_view kFirstValue =
        "(SELECT COALESCE(MAX(position), 0) + 1 FROM server_lines), ";
    static constexpr std::string_view kSet =
        "address = $2, kind = $3, list_groups = $4, service_tiers = $5, rtt = $6";
    static constexpr std::string_view kOrder = "position";

    static std::string& Key(Line& line) { return line.name; }
    static const std::string& Key(const Line& line) { return line.name; }

    static SqlParams Params(const Line& line)
    {
        return {line.name, line.address, line.kind, line.groups, line.tiers, line.rtt};
    }

    static Line Read(const SqlRow& row)
    {
        Line line;
        line.name = Text(row, 0);
        line.address = Text(row, 1);
        line.kind = Int(row, 2);
        line.groups = Text(row, 3);
        line.tiers = Text(row, 4);
        line.rtt = Int(row, 5);
        return line;
    }
};

// The statements of one table, made once from its description.
template <class R>
struct Statements
{
    using T = Table<R>;
    const std::string insert = Cat({"INSERT INTO ", T::kName, " (", T::kFirstColumn, T::kColumns,
                                    ") VALUES (", T::kFirstValue, T::kValues, ")"});
    const std::string update =
        Cat({"UPDATE ", T::kName, " SET ", T::kSet, " WHERE ", T::kKey, " = $1"});
    const std::string select =
        Cat({"SELECT ", T::kColumns, " FROM ", T::kName, " WHERE ", T::kKey, " = $1"});
    const std::string remove = Cat({"DELETE FROM ", T::kName, " WHERE ", T::kKey, " = $1"});
    const std::string list =
        Cat({"SELECT ", T::kColumns, " FROM ", T::kName, " ORDER BY ", T::kOrder});
};

template <class R>
inline const Statements<R>& StatementsOf()
{
    static const Statements<R> statements;
    return statements;
}

}  // namespace ombrix::server::record_tables
