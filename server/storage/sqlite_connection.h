#pragma once
// The SQLite engine: a connection to a database file. SQLite waits a bounded time for another
// writer by itself; what is still busy after that is reported as SqlStatus::Busy. Each
// connection prepares a statement once and keeps it (SQLite prepares it again by itself when
// the schema changed); SQLite's memory statistics are off for the whole process.

#include "core/common/value_or_error.h"
#include "server/storage/sql_connection.h"
#include "server/storage/sql_statement.h"

#include <memory>
#include <string>
#include <unordered_map>

struct sqlite3;

namespace ombrix::server {

class SqliteConnection final : public SqlConnection
{
public:
    // create: make the file (readable by its owner only) when it is missing; readOnly: no
    // statement may change anything. The reason when it cannot be opened.
    static common::ValueOrError<std::unique_ptr<SqliteConnection>, std::string> Open(
        const std::string& path, bool create, bool readOnly);
    ~SqliteConnection() override;

    SqlResult Run(std::string_view sql, const SqlParams& params) override;
    SqlResult RunScript(std::string_view sql) override;

    // How many statements the connection keeps (tests).
    std::size_t KeptStatements() const { return statements_.size(); }

private:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    SqlResult Failure() const;
    // The kept statement for sql ($1 … parameters), prepared on first use; nullptr when it
    // cannot be prepared. Statements beyond the cap are prepared for one use in `spare`.
    SqlStatement* Prepared(std::string_view sql, std::unique_ptr<SqlStatement>& spare);

    sqlite3* db_;
    std::unordered_map<std::string, std::unique_ptr<SqlStatement>> statements_;
};

}  // namespace ombrix::server
