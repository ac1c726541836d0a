#include "server/storage/postgres_connection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace ombrix::server {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kConnectTimeoutSeconds = "5";
// A change waits at most 2 s for a row another transaction holds, then counts as busy; the
// server ends any statement after 5 s.
constexpr const char* kWriterOptions = "-c lock_timeout=2000 -c statement_timeout=5000";
constexpr const char* kReaderOptions =
    "-c lock_timeout=2000 -c statement_timeout=5000 -c default_transaction_read_only=on";
// The server's own time limit cannot help when the server itself stands still (stopped, its
// machine gone): this side stops waiting for an answer a little after it and drops the
// connection.
constexpr auto kAnswerWait = std::chrono::seconds(7);
// After a failed attempt to connect again, the next attempt waits this long; statements answer
// at once meanwhile, so that a queue of requests does not spend connect_timeout each.
constexpr auto kReconnectPause = std::chrono::seconds(2);

// SQLSTATE classes and codes that the storage tells apart.
constexpr std::string_view kUniqueViolation = "23505";
constexpr std::string_view kSerializationFailure = "40001";
constexpr std::string_view kDeadlockDetected = "40P01";
constexpr std::string_view kLockNotAvailable = "55P03";
// A kept statement whose result columns changed with the schema ("cached plan must not change
// result type"): it is prepared again.
constexpr std::string_view kFeatureNotSupported = "0A000";
// As in the SQLite engine: the cap only bounds a caller that builds texts.
constexpr std::size_t kMaxKeptStatements = 128;

void IgnoreNotice(void*, const char*) {}

std::string Trimmed(const char* text)
{
    std::string out = text ? text : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// Owns a PGresult.
struct ResultHandle
{
    explicit ResultHandle(PGresult* r) : result(r) {}
    ~ResultHandle() { PQclear(result); }
    ResultHandle(const ResultHandle&) = delete;
    ResultHandle& operator=(const ResultHandle&) = delete;
    PGresult* result;
};

}  // namespace

bool IsPostgresUri(std::string_view location)
{
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::string RedactedLocation(std::string_view location)
{
    std::string out(location);
    if (!IsPostgresUri(out)) return out;
    // postgresql://user:password@host/…: the password ends at the last '@' of the authority.
    const std::size_t authority = out.find("://") + 3;
    std::size_t end = out.find_first_of("/?", authority);
    if (end == std::string::npos) end = out.size();
    const std::size_t at = out.rfind('@', end);
    if (at != std::string::npos && at >= authority) {
        const std::size_t colon = out.find(':', authority);
        if (colon != std::string::npos && colon < at) {
            out.replace(colon + 1, at - colon - 1, "***");
        }
    }
    // …?password=…&…
    const std::size_t query = out.find('?');
    for (std::size_t at_param = query; at_param != std::string::npos;
         at_param = out.find('&', at_param + 1)) {
        const std::size_t name = at_param + 1;
        if (out.compare(name, 9, "password=") != 0) continue;
        std::size_t value_end = out.find('&', name);
        if (value_end == std::string::npos) value_end = out.size();
        out.replace(name + 9, value_end - name - 9, "***");
    }
    return out;
}

common::ValueOrError<std::unique_ptr<PostgresConnection>, std::string> PostgresConnection::Open(
    const std::string& uri, bool readOnly)
{
    // Entries after the expanded URI override it: the time-out is a default the URI may change,
    // the lock wait and the read-only setting are not.
    const char* keywords[] = {"connect_timeout", "application_name", "dbname", "options", nullptr};
    const char* values[] = {kConnectTimeoutSeconds, "ombrix-server", uri.c_str(),
                            readOnly ? kReaderOptions : kWriterOptions, nullptr};
    PGconn* conn = PQconnectdbParams(keywords, values, 1);
    if (conn == nullptr) {
        return common::Unexpected("cannot open database " + RedactedLocation(uri) +
                                  ": out of memory");
    }
    PQsetNoticeProcessor(conn, IgnoreNotice, nullptr);
    std::unique_ptr<PostgresConnection> connection(new PostgresConnection(conn));
    if (PQstatus(conn) != CONNECTION_OK) {
        return common::Unexpected("cannot open database " + RedactedLocation(uri) + ": " +
                                  Trimmed(PQerrorMessage(conn)));
    }
    PQsetnonblocking(conn, 1);
    return connection;
}

PostgresConnection::~PostgresConnection()
{
    PQfinish(conn_);
}

bool PostgresConnection::Reachable()
{
    if (!abandoned_ && PQstatus(conn_) == CONNECTION_OK) return true;
    const auto now = Clock::now();
    if (now < nextAttempt_) return false;
    // A new connection (bounded by connect_timeout); the old one's unanswered statement dies
    // with it, and so do its prepared statements.
    PQreset(conn_);
    statements_.clear();
    abandoned_ = false;
    PQsetnonblocking(conn_, 1);
    if (PQstatus(conn_) == CONNECTION_OK) return true;
    nextAttempt_ = Clock::now() + kReconnectPause;
    return false;
}

namespace {

SqlResult ToResult(PGconn* conn, PGresult* pg)
{
    SqlResult result;
    const ExecStatusType status = pg ? PQresultStatus(pg) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        const int rows = PQntuples(pg);
        const int columns = PQnfields(pg);
        for (int r = 0; r < rows; ++r) {
            SqlRow row;
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(pg, r, c)) {
                    row.emplace_back();
                } else {
                    row.emplace_back(std::string(PQgetvalue(pg, r, c),
                                                 static_cast<std::size_t>(PQgetlength(pg, r, c))));
                }
            }
            result.rows.push_back(std::move(row));
        }
        result.changes = std::atoll(PQcmdTuples(pg));
        return result;
    }
    const char* state = pg ? PQresultErrorField(pg, PG_DIAG_SQLSTATE) : nullptr;
    const std::string_view code = state ? state : "";
    result.sqlState = std::string(code);
    if (PQstatus(conn) != CONNECTION_OK) {
        result.status = SqlStatus::Lost;
    } else if (code == kUniqueViolation) {
        result.status = SqlStatus::Unique;
    } else if (code == kSerializationFailure || code == kDeadlockDetected ||
               code == kLockNotAvailable) {
        result.status = SqlStatus::Busy;
    } else {
        result.status = SqlStatus::Failed;
    }
    result.message = Trimmed(pg ? PQresultErrorMessage(pg) : PQerrorMessage(conn));
    if (result.message.empty()) result.message = Trimmed(PQerrorMessage(conn));
    return result;
}

SqlResult LostResult(PGconn* conn)
{
    return SqlError(SqlStatus::Unreachable,
                    "the database cannot be reached: " + Trimmed(PQerrorMessage(conn)));
}

// Waits until the connection's socket is ready for events; false when the deadline passed.
bool WaitFor(PGconn* conn, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{PQsocket(conn), events, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

bool IsError(PGresult* result)
{
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE;
}

}  // namespace

SqlResult PostgresConnection::Answer(bool sent)
{
    // After a failure half-way the connection's state is unknown: it is made again next time.
    const auto broken = [this] {
        abandoned_ = true;
        return ToResult(conn_, nullptr);
    };
    const auto abandon = [this] {
        abandoned_ = true;
        return SqlError(SqlStatus::TimedOut, "the database did not answer in time");
    };
    if (!sent) return broken();
    const auto deadline = Clock::now() + kAnswerWait;
    for (int flushed = PQflush(conn_); flushed != 0; flushed = PQflush(conn_)) {
        if (flushed < 0) return broken();
        if (!WaitFor(conn_, POLLIN | POLLOUT, deadline)) return abandon();
        if (PQconsumeInput(conn_) == 0) return broken();
    }
    // Every result of the statement is read; the first error, or else the last result, counts.
    ResultHandle kept(nullptr);
    for (;;) {
        while (PQisBusy(conn_)) {
            if (!WaitFor(conn_, POLLIN, deadline)) return abandon();
            if (PQconsumeInput(conn_) == 0) return broken();
        }
        PGresult* next = PQgetResult(conn_);
        if (next == nullptr) break;
        if (kept.result != nullptr && IsError(kept.result)) {
            PQclear(next);
        } else {
            PQclear(kept.result);
            kept.result = next;
        }
    }
    return ToResult(conn_, kept.result);
}

std::string PostgresConnection::Prepared(const std::string& sql, SqlResult& failure)
{
    if (const auto kept = statements_.find(sql); kept != statements_.end()) return kept->second;
    if (statements_.size() >= kMaxKeptStatements) {
        // Full: start again rather than grow (the server forgets the old names).
        SqlResult dropped = Answer(PQsendQuery(conn_, "DEALLOCATE ALL") == 1);
        if (!dropped.ok()) {
            failure = std::move(dropped);
            return {};
        }
        statements_.clear();
    }
    std::string name = "ombrix_" + std::to_string(++preparedCount_);
    SqlResult prepared = Answer(PQsendPrepare(conn_, name.c_str(), sql.c_str(), 0, nullptr) == 1);
    if (!prepared.ok()) {
        failure = std::move(prepared);
        return {};
    }
    statements_.emplace(sql, name);
    return name;
}

SqlResult PostgresConnection::RunPrepared(const std::string& name, const SqlParams& params)
{
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const SqlParam& param : params)
        values.push_back(param.null() ? nullptr : param.text().c_str());
    return Answer(PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(values.size()),
                                      values.data(), nullptr, nullptr, 0) == 1);
}

SqlResult PostgresConnection::Run(std::string_view sql, const SqlParams& params)
{
    if (!Reachable()) return LostResult(conn_);
    const std::string text(sql);
    for (int attempt = 0;; ++attempt) {
        SqlResult failure;
        const std::string name = Prepared(text, failure);
        if (name.empty()) return failure;
        SqlResult result = RunPrepared(name, params);
        // Prepared again once when the schema changed what the statement returns; inside a
        // transaction the error has ended it, so the caller's rollback follows as before.
        if (attempt == 0 && result.status == SqlStatus::Failed &&
            result.sqlState == kFeatureNotSupported && PQtransactionStatus(conn_) == PQTRANS_IDLE) {
            statements_.erase(text);
            continue;
        }
        return result;
    }
}

SqlResult PostgresConnection::RunScript(std::string_view sql)
{
    if (!Reachable()) return LostResult(conn_);
    const std::string text(sql);
    SqlResult result = Answer(PQsendQuery(conn_, text.c_str()) == 1);
    // A script may change the schema: the kept statements are prepared again when next used.
    if (result.ok() && !statements_.empty() && PQtransactionStatus(conn_) == PQTRANS_IDLE &&
        Answer(PQsendQuery(conn_, "DEALLOCATE ALL") == 1).ok())
        statements_.clear();
    return result;
}

}  // namespace ombrix::server
