#pragma once
// A prepared SQLite statement that binds parameters and reads columns; finalised on destruction.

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
    SqlStatement(sqlite3* db, std::string_view sql);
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
