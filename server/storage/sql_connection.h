#pragma once
// One connection to the service database, as the storage engines (SQLite, PostgreSQL) give it:
// statements with $1, $2 … parameters, values as text. A connection is used by one thread at a
// time; Database hands them out from its pool.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::server {

enum class SqlStatus
{
    Ok,
    Unique,       // a UNIQUE or PRIMARY KEY constraint refused the row
    Busy,         // another writer holds the database (after the engine's own bounded wait)
    Lost,         // the connection broke during the statement
    Unreachable,  // no connection could be made (or one failed moments ago)
    TimedOut,     // no answer within the statement's time limit; the connection is dropped
    Failed
};

// A statement parameter: text, a number or NULL.
class SqlParam
{
public:
    SqlParam(std::string_view text) : value_(std::string(text)) {}
    SqlParam(const std::string& text) : value_(text) {}
    SqlParam(const char* text) : value_(std::string(text)) {}
    SqlParam(int number) : value_(std::to_string(number)), number_(true), integer_(number) {}
    SqlParam(std::int64_t number) : value_(std::to_string(number)), number_(true), integer_(number)
    {}
    SqlParam(std::optional<int> number)
        : value_(number ? std::optional(std::to_string(*number)) : std::nullopt),
          number_(true),
          integer_(number.value_or(0))
    {}

    bool null() const { return !value_.has_value(); }
    bool number() const { return number_; }
    const std::string& text() const { return *value_; }
    std::int64_t integer() const { return integer_; }

private:
    std::optional<std::string> value_;
    bool number_ = false;
    std::int64_t integer_ = 0;
};

using SqlParams = std::vector<SqlParam>;
using SqlRow = std::vector<std::optional<std::string>>;  // nullopt: NULL

struct SqlResult
{
    SqlStatus status = SqlStatus::Ok;
    std::string message;   // the engine's words, set when status is not ok
    std::string sqlState;  // the engine's SQLSTATE of a failure, where it gives one
    std::vector<SqlRow> rows;
    long long changes = 0;  // rows changed by an INSERT, UPDATE or DELETE

    bool ok() const { return status == SqlStatus::Ok; }
};

inline SqlResult SqlError(SqlStatus status, std::string message)
{
    SqlResult result;
    result.status = status;
    result.message = std::move(message);
    return result;
}

class SqlConnection
{
public:
    virtual ~SqlConnection() = default;

    // One statement; its parameters are written $1, $2 ….
    virtual SqlResult Run(std::string_view sql, const SqlParams& params = {}) = 0;
    // Several statements without parameters (the schema).
    virtual SqlResult RunScript(std::string_view sql) = 0;
};

}  // namespace ombrix::server
