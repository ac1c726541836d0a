#pragma once
// The service database (SQLite): accounts, lines, release settings, the stored updater and the
// service's signing key. Every public function takes an internal lock, so one Database may be
// shared by the threads of the web service. User-supplied values only ever reach SQLite as
// bound parameters.

#include "server/records.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace ombrix::server {

enum class DbStatus
{
    Ok,
    NotFound,
    AlreadyExists,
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
        Existing,  // the file must exist and hold the schema
        ReadOnly,  // as existing, and no statement may change anything
    };

    // nullptr on failure, with the reason in error.
    static std::unique_ptr<Database> Open(const std::string& path, Mode mode, std::string& error);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    DbOutcome CreateSchema();

    DbOutcome AddAccount(const Account& account);
    DbOutcome FindAccount(std::string_view user, Account& out);
    DbOutcome UpdateAccount(const Account& account);  // matched by user name
    DbOutcome RemoveAccount(std::string_view user);
    DbOutcome ListAccounts(std::vector<Account>& out);

    DbOutcome AddLine(const Line& line);  // appended after the existing lines
    DbOutcome FindLine(std::string_view name, Line& out);
    DbOutcome UpdateLine(const Line& line);  // matched by name; keeps its position
    DbOutcome RemoveLine(std::string_view name);
    DbOutcome ListLines(std::vector<Line>& out);  // in insertion order

    DbOutcome GetRelease(Release& out);
    DbOutcome SetRelease(const Release& release);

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
    explicit Database(sqlite3* db) : db_(db) {}

    DbOutcome Execute(const char* sql);
    DbOutcome Failure(std::string_view what) const;
    DbOutcome InsertAccount(const Account& account);
    DbOutcome InsertLine(const Line& line);
    DbOutcome WriteRelease(const Release& release);
    DbOutcome ReadMeta(std::string_view key, std::string& value);
    DbOutcome HasSchema(bool& present);

    std::mutex mutex_;
    sqlite3* db_;
};

}  // namespace ombrix::server
