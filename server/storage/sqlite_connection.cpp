#include "server/storage/sqlite_connection.h"

#include "core/platform/owned_fd.h"
#include "server/storage/sql_statement.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace ombrix::server {
namespace {

constexpr int kBusyTimeoutMs = 2000;
// The service's statements are a fixed set of texts, far fewer than this; the cap only bounds
// a caller that builds texts.
constexpr std::size_t kMaxKeptStatements = 128;

// SQLite's memory statistics take a process-wide mutex on every allocation; nothing reads
// them. Set once, before SQLite initialises (later the call is refused, harmlessly).
void ConfigureSqliteOnce()
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)configured;
}

// SQLite numbers its parameters ?1, ?2 …; the statements are written with $1, $2 ….
std::string SqliteParameters(std::string_view sql)
{
    // "a = $1 AND b = $2" becomes "a = ?1 AND b = ?2". A '$' inside a quoted literal changes too,
    // so such text has to be passed as a parameter.
    std::string out(sql);
    for (char& c : out) {
        if (c == '$') c = '?';
    }
    return out;
}

}  // namespace

common::ValueOrError<std::unique_ptr<SqliteConnection>, std::string> SqliteConnection::Open(
    const std::string& path, bool create, bool readOnly)
{
    ConfigureSqliteOnce();
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    // The database holds password hashes and the updater's signing key: a new file is readable
    // by its owner only (SQLite gives its journal files the same mode).
    if (create) {
        // Made empty with that mode and closed again at once; SQLite opens it itself below.
        const platform::OwnedFd made(
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    }
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(path.c_str(), &handle, flags, nullptr) != SQLITE_OK) {
        std::string error = "cannot open database " + path + ": " +
                            (handle ? sqlite3_errmsg(handle) : "out of memory");
        sqlite3_close(handle);
        return common::Unexpected(std::move(error));
    }
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(handle));
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    sqlite3_extended_result_codes(handle, 1);
    SqlResult result = connection->RunScript("PRAGMA foreign_keys = ON;");
    if (result.ok() && create) result = connection->RunScript("PRAGMA journal_mode = WAL;");
    if (result.ok() && readOnly) result = connection->RunScript("PRAGMA query_only = 1;");
    if (!result.ok()) {
        return common::Unexpected("cannot use database " + path + ": " + result.message);
    }
    return connection;
}

SqliteConnection::~SqliteConnection()
{
    statements_.clear();  // finalised before the connection closes
    sqlite3_close(db_);
}

SqlStatement* SqliteConnection::Prepared(std::string_view sql, std::unique_ptr<SqlStatement>& spare)
{
    const std::string key(sql);
    if (const auto kept = statements_.find(key); kept != statements_.end())
        return kept->second.get();
    const bool keep = statements_.size() < kMaxKeptStatements;
    auto statement = std::make_unique<SqlStatement>(db_, SqliteParameters(sql), keep);
    if (!statement->ok()) return nullptr;
    SqlStatement* prepared = statement.get();
    if (keep)
        statements_.emplace(key, std::move(statement));
    else
        spare = std::move(statement);
    return prepared;
}

SqlResult SqliteConnection::Failure() const
{
    SqlResult result;
    const int code = sqlite3_extended_errcode(db_);
    // Extended codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517
    // & 0xff is 5, SQLITE_BUSY. Other constraint failures, such as a foreign key's, end as Failed.
    if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) {
        result.status = SqlStatus::Unique;
    } else if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED) {
        result.status = SqlStatus::Busy;
    } else {
        result.status = SqlStatus::Failed;
    }
    result.message = sqlite3_errmsg(db_);
    return result;
}

SqlResult SqliteConnection::Run(std::string_view sql, const SqlParams& params)
{
    std::unique_ptr<SqlStatement> spare;
    SqlStatement* kept = Prepared(sql, spare);
    if (kept == nullptr) return Failure();
    SqlStatement& statement = *kept;
    // Ready for the next use however this one ends; the failure's text is taken before.
    struct ResetAfterUse
    {
        SqlStatement& statement;
        ~ResetAfterUse() { statement.Reset(); }
    } resetAfterUse{statement};
    for (std::size_t i = 0; i < params.size(); ++i) {
        const SqlParam& param = params[i];
        const int index = static_cast<int>(i) + 1;
        bool bound = false;
        if (param.null()) {
            bound = statement.Bind(index, std::optional<int>());
        } else if (param.number()) {
            bound = statement.Bind(index, param.integer());
        } else {
            bound = statement.Bind(index, std::string_view(param.text()));
        }
        if (!bound) return Failure();
    }
    SqlResult result;
    for (;;) {
        const auto step = statement.Next();
        if (step == SqlStatement::Step::Error) return Failure();
        if (step == SqlStatement::Step::Done) break;
        SqlRow row;
        for (int column = 0; column < statement.Columns(); ++column) {
            if (statement.IsNull(column)) {
                row.emplace_back();
            } else {
                row.emplace_back(statement.Text(column));
            }
        }
        result.rows.push_back(std::move(row));
    }
    result.changes = sqlite3_changes(db_);
    return result;
}

SqlResult SqliteConnection::RunScript(std::string_view sql)
{
    char* message = nullptr;
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    const std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        SqlResult result = Failure();
        if (message) result.message = message;
        sqlite3_free(message);
        return result;
    }
    return {};
}

}  // namespace ombrix::server
