#pragma once
// The service database: accounts, lines, release settings, the stored updater and the service's
// signing key, kept by one of two engines: SQLite (a file name) or PostgreSQL (a
// postgresql:// URI), with the same statements and the same answers. One Database may be
// shared by the threads of the web service: it hands each call a connection of its own from a
// pool. User-supplied values only ever reach the engine as bound parameters; each change is one
// transaction.

#include "server/storage/connection_pool.h"
#include "server/storage/records.h"
#include "server/storage/sql_dialect.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::server {

enum class DbStatus
{
    Ok,
    NotFound,
    AlreadyExists,
    Busy,  // another writer held the database for longer than the bounded wait; nothing changed
    Failed
};

struct DbOutcome
{
    DbStatus status = DbStatus::Ok;
    std::string message;  // plain English, set when status is not ok

    bool ok() const { return status == DbStatus::Ok; }
};

class Database
{
public:
    enum class Mode
    {
        Create,    // create the file when missing; the caller then runs CreateSchema()
        Existing,  // the database must exist and hold the schema
        ReadOnly,  // as existing, and no statement may change anything
    };

    // location: a file (SQLite) or a postgresql:// URI (PostgreSQL). connections: how many
    // threads may use the database at once (the service's worker count). nullptr on failure,
    // with the reason in error (never a password).
    static std::unique_ptr<Database> Open(const std::string& location, Mode mode,
                                          std::string& error, int connections = 1);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Creates the tables that are missing and records the schema version (idempotent).
    DbOutcome CreateSchema();

    DbOutcome AddAccount(const Account& account);
    DbOutcome FindAccount(std::string_view user, Account& out);
    DbOutcome UpdateAccount(const Account& account);  // every field, matched by user name
    // Reads the account, lets change alter it and writes it back, all in one transaction, so
    // that concurrent changes of other fields are kept.
    DbOutcome ChangeAccount(std::string_view user, const std::function<void(Account&)>& change);
    DbOutcome RemoveAccount(std::string_view user);
    DbOutcome ListAccounts(std::vector<Account>& out);

    DbOutcome AddLine(const Line& line);  // appended after the existing lines
    DbOutcome FindLine(std::string_view name, Line& out);
    DbOutcome UpdateLine(const Line& line);  // matched by name; keeps its position
    // As ChangeAccount, for a line.
    DbOutcome ChangeLine(std::string_view name, const std::function<void(Line&)>& change);
    DbOutcome RemoveLine(std::string_view name);
    DbOutcome ListLines(std::vector<Line>& out);  // in insertion order

    DbOutcome GetRelease(Release& out);
    DbOutcome SetRelease(const Release& release);
    // As ChangeAccount, for the release settings.
    DbOutcome ChangeRelease(const std::function<void(Release&)>& change);

    DbOutcome GetUpdater(Updater& out);  // not_found when none is stored
    DbOutcome SetUpdater(const Updater& updater);

    // The service's private signing key (PEM); not_found when it has none yet.
    DbOutcome GetSigningKey(std::string& pem);
    // Stores the key unless one is stored already; GetSigningKey then tells which one counts.
    DbOutcome AddSigningKeyIfMissing(std::string_view pem);

    // Inserts everything in one transaction, only when there are no accounts and no lines yet.
    // seeded tells whether anything was written.
    DbOutcome SeedIfEmpty(const std::vector<Account>& accounts, const std::vector<Line>& lines,
                          const Release& release, bool& seeded);

private:
    Database(const SqlDialect& dialect, ConnectionPool::Factory factory, int connections);

    // A statement on a connection of the pool; reads are tried once more on a new connection
    // when the engine lost the old one (the database restarted).
    SqlResult Run(std::string_view sql, const SqlParams& params, bool read);
    // Runs body inside one writing transaction, again while the database stays busy (bounded).
    DbOutcome Transaction(const std::function<DbOutcome(SqlConnection&)>& body);
    DbOutcome CheckSchema(std::string_view location);

    const SqlDialect& dialect_;
    ConnectionPool pool_;
};

}  // namespace ombrix::server
