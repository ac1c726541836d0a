#pragma once
// A prepared SQLite statement that binds parameters and reads columns; finalised on destruction.
// A connection keeps its statements and runs each again after Reset().

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace ombrix::server {

class SqlStatement
{
public:
    enum class Step
    {
        Row,
        Done,
        Error
    };

    // ok() is false when the statement could not be prepared; error() then says why.
    // persistent: the statement is meant to be kept and run many times.
    SqlStatement(sqlite3* db, std::string_view sql, bool persistent = false);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    bool ok() const { return statement_ != nullptr; }
    std::string error() const;

    // Parameters are numbered from 1. The bind functions return false on failure.
    bool Bind(int index, std::string_view text);
    bool Bind(int index, std::int64_t value);
    bool Bind(int index, std::optional<int> value);

    Step Next();
    // Makes the statement ready to run again: back to its start, parameters cleared.
    void Reset();
    // Runs a statement that returns no rows; true when it completed.
    bool Run();

    // Columns are numbered from 0.
    std::string Text(int column) const;
    int Int(int column) const;
    std::optional<int> OptionalInt(int column) const;
    int Columns() const;
    bool IsNull(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace ombrix::server
