#pragma once
// The PostgreSQL engine (libpq): a connection named by a libpq URI. The password comes from
// where libpq looks for it (PGPASSWORD, PGPASSFILE or ~/.pgpass, a service file, the URI);
// messages never show it. A connection that broke (the server restarted) is made again when it
// is next used; until that succeeds, statements answer SqlStatus::Unreachable. A statement that
// gets no answer in time (the server stands still) answers SqlStatus::TimedOut, and the connection
// is made again when next used. Each connection prepares a statement once (a named server-side
// statement) and keeps it until the connection is made again or a script ran.

#include "core/common/value_or_error.h"
#include "server/storage/sql_connection.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct pg_conn;

namespace ombrix::server {

class PostgresConnection final : public SqlConnection
{
public:
    // readOnly: every transaction of the connection is read-only. The reason when it cannot be
    // opened.
    static common::ValueOrError<std::unique_ptr<PostgresConnection>, std::string> Open(
        const std::string& uri, bool readOnly);
    ~PostgresConnection() override;

    SqlResult Run(std::string_view sql, const SqlParams& params) override;
    SqlResult RunScript(std::string_view sql) override;

    // How many statements the connection keeps (tests).
    std::size_t KeptStatements() const { return statements_.size(); }

private:
    explicit PostgresConnection(pg_conn* conn) : conn_(conn) {}
    bool Reachable();
    // Waits (bounded) for the answer to the statement just sent; sent: whether sending worked.
    SqlResult Answer(bool sent);
    // The name of the kept statement for sql, prepared on first use; empty with the failure in
    // `failure` when it cannot be prepared.
    std::string Prepared(const std::string& sql, SqlResult& failure);
    SqlResult RunPrepared(const std::string& name, const SqlParams& params);

    pg_conn* conn_;
    bool abandoned_ = false;  // a statement was left unanswered: the connection is unusable
    std::chrono::steady_clock::time_point nextAttempt_;  // of connecting again, after a failure
    std::unordered_map<std::string, std::string> statements_;  // text → prepared name
    unsigned long preparedCount_ = 0;                          // names are never reused
};

// True for the locations that name a PostgreSQL database (postgresql:// or postgres://).
bool IsPostgresUri(std::string_view location);

// The location with any password in it replaced by "***", for messages.
std::string RedactedLocation(std::string_view location);

}  // namespace ombrix::server
