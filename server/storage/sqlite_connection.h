#pragma once
// The SQLite engine: a connection to a database file. SQLite waits a bounded time for another
// writer by itself; what is still busy after that is reported as SqlStatus::Busy.

#include "server/storage/sql_connection.h"

#include <memory>
#include <string>

struct sqlite3;

namespace ombrix::server {

class SqliteConnection final : public SqlConnection
{
public:
    // create: make the file (readable by its owner only) when it is missing; readOnly: no
    // statement may change anything. nullptr on failure, with the reason in error.
    static std::unique_ptr<SqliteConnection> Open(const std::string& path, bool create,
                                                  bool readOnly, std::string& error);
    ~SqliteConnection() override;

    SqlResult Run(std::string_view sql, const SqlParams& params) override;
    SqlResult RunScript(std::string_view sql) override;

private:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    SqlResult Failure() const;

    sqlite3* db_;
};

}  // namespace ombrix::server
