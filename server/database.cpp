/*
 * Keeps accounts, server lines and a small key/value table in SQLite and maps them to and from the
 * record types. Open prepares a connection and, except in Create mode, insists on an existing
 * schema; in Create mode the caller has to run CreateSchema before the tables can be used. The
 * public operations on an open database take mutex_ and then run their SQL, while InsertAccount,
 * InsertLine, WriteRelease and ReadMeta expect it to be held already. That split lets SeedIfEmpty
 * combine several of them under one lock and in one transaction. SQLite errors become a DbOutcome
 * through Failure or Execute.
 */
#include "server/database.h"

#include "core/common/hex.h"
#include "server/sql_statement.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace ombrix::server {
namespace {

// How long SQLite keeps retrying when another connection holds a lock it needs, before the call
// fails as busy.
constexpr int kBusyTimeoutMs = 5000;

// Running this again leaves existing tables and their rows alone, but it also does not add a
// column to a table that already exists. A new column therefore needs its own migration, and a new
// table has to be added to the names and the count in HasSchema as well.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
    id            INTEGER PRIMARY KEY,
    user_name     TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    validity      TEXT NOT NULL,
    balance       TEXT NOT NULL,
    tier          INTEGER,
    line_group    INTEGER NOT NULL,
    service_name  TEXT NOT NULL,
    online        INTEGER NOT NULL CHECK (online IN (0, 1)),
    disabled      INTEGER NOT NULL CHECK (disabled IN (0, 1))
);
CREATE TABLE IF NOT EXISTS server_lines (
    id            INTEGER PRIMARY KEY,
    position      INTEGER NOT NULL UNIQUE,
    name          TEXT NOT NULL UNIQUE,
    address       TEXT NOT NULL,
    kind          INTEGER NOT NULL DEFAULT 1,
    list_groups   TEXT NOT NULL,
    service_tiers TEXT NOT NULL,
    rtt           INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS meta (
    key   TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)sql";

// The order is a contract: ReadAccount reads these columns by index 0 to 8, and InsertAccount
// binds them as ?1 to ?9. Move a column here and both must follow.
constexpr const char* kAccountColumns =
    "user_name, password_hash, validity, balance, tier, line_group, service_name, online, "
    "disabled";
// Shared by ReadLine, which uses indexes 0 to 5, and InsertLine, which binds ?1 to ?6. The
// position column is left out because InsertLine computes it in SQL.
constexpr const char* kLineColumns = "name, address, kind, list_groups, service_tiers, rtt";

Account ReadAccount(const SqlStatement& row)
{
    Account account;
    account.user = row.Text(0);
    account.passwordHash = row.Text(1);
    account.validity = row.Text(2);
    account.balance = row.Text(3);
    // tier is the one account column that may be NULL, so it is read as an optional instead of
    // turning NULL into a number.
    account.tier = row.OptionalInt(4);
    account.group = row.Int(5);
    account.service = row.Text(6);
    account.online = row.Int(7) != 0;
    account.disabled = row.Int(8) != 0;
    return account;
}

Line ReadLine(const SqlStatement& row)
{
    Line line;
    line.name = row.Text(0);
    line.address = row.Text(1);
    line.kind = row.Int(2);
    line.groups = row.Text(3);
    line.tiers = row.Text(4);
    line.rtt = row.Int(5);
    return line;
}

// Binds the account fields after the user name to parameters first..first+7.
bool BindAccountFields(SqlStatement& statement, int first, const Account& account)
{
    // With first = 2 the hash goes to ?2 and the disabled flag to ?9, which fits both the INSERT
    // and the UPDATE, where ?1 is the user name. The chain stops at the first bind that fails. The
    // flags are bound as exactly 1 or 0 to satisfy the CHECK constraints.
    return statement.Bind(first, account.passwordHash) &&
           statement.Bind(first + 1, account.validity) &&
           statement.Bind(first + 2, account.balance) && statement.Bind(first + 3, account.tier) &&
           statement.Bind(first + 4, account.group) && statement.Bind(first + 5, account.service) &&
           statement.Bind(first + 6, account.online ? 1 : 0) &&
           statement.Bind(first + 7, account.disabled ? 1 : 0);
}

// Binds the line fields after the name to parameters first..first+4.
bool BindLineFields(SqlStatement& statement, int first, const Line& line)
{
    // With first = 2 this fills ?2 to ?6, the numbering that InsertLine and UpdateLine share.
    return statement.Bind(first, line.address) && statement.Bind(first + 1, line.kind) &&
           statement.Bind(first + 2, line.groups) && statement.Bind(first + 3, line.tiers) &&
           statement.Bind(first + 4, line.rtt);
}

DbOutcome NotFound(std::string message)
{
    return {DbStatus::NotFound, std::move(message)};
}

}  // namespace

std::unique_ptr<Database> Database::Open(const std::string& path, Mode mode, std::string& error)
{
    // Without the CREATE flag a missing file is an error in the other modes, rather than a new
    // empty database. NOMUTEX turns off SQLite's own locking of the connection, so mutex_ is what
    // keeps threads from using it at the same time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX |
                      (mode == Mode::Create ? SQLITE_OPEN_CREATE : 0);
    // The database holds password hashes and the updater's signing key: a new file is readable
    // by its owner only (SQLite gives its journal files the same mode).
    if (mode == Mode::Create) {
        // O_EXCL makes this succeed only for a new file, so an existing database keeps its
        // permissions. A failure is not reported here: either the file is already there, or the
        // open below fails and gives the reason. SQLite accepts the resulting empty file as a new
        // database.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(path.c_str(), &handle, flags, nullptr) != SQLITE_OK) {
        error = "cannot open database " + path + ": " +
                (handle ? sqlite3_errmsg(handle) : "out of memory");
        // SQLite usually returns a handle even when opening fails. It carries the error text, so
        // it is closed only after the message is built; closing a null handle does nothing.
        sqlite3_close(handle);
        return nullptr;
    }
    // From here on the unique_ptr owns the handle, so the early returns below close it through the
    // destructor.
    std::unique_ptr<Database> db(new Database(handle));
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    sqlite3_extended_result_codes(handle, 1);
    DbOutcome outcome = db->Execute("PRAGMA foreign_keys = ON;");
    // WAL mode is recorded in the database file itself, so later connections pick it up without
    // setting it again.
    if (outcome.ok() && mode == Mode::Create) outcome = db->Execute("PRAGMA journal_mode = WAL;");
    if (outcome.ok() && mode != Mode::Create) {
        bool present = false;
        outcome = db->HasSchema(present);
        if (outcome.ok() && !present) {
            error = "database " + path + " has not been initialised (run: ombrix-server init)";
            return nullptr;
        }
    }
    if (outcome.ok() && mode == Mode::ReadOnly) outcome = db->Execute("PRAGMA query_only = 1;");
    if (!outcome.ok()) {
        error = "cannot use database " + path + ": " + outcome.message;
        return nullptr;
    }
    return db;
}

Database::~Database()
{
    sqlite3_close(db_);
}

DbOutcome Database::Execute(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The error text belongs to SQLite until sqlite3_free, so it is put into the outcome
        // first.
        DbOutcome outcome{DbStatus::Failed, message ? message : sqlite3_errmsg(db_)};
        sqlite3_free(message);
        return outcome;
    }
    return {};
}

// Reads the connection's most recent error, so it has to be called before another SQLite call on
// db_ replaces it. A clash on a UNIQUE column or a primary key becomes AlreadyExists; other
// errors, including a failed CHECK or NOT NULL, become Failed.
DbOutcome Database::Failure(std::string_view what) const
{
    const int code = sqlite3_extended_errcode(db_);
    const DbStatus status =
        (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
            ? DbStatus::AlreadyExists
            : DbStatus::Failed;
    return {status, std::string(what) + ": " + sqlite3_errmsg(db_)};
}

// Takes no lock: Open calls it before another thread can have the connection.
DbOutcome Database::HasSchema(bool& present)
{
    SqlStatement statement(
        db_, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN (?1, ?2, ?3)");
    if (!statement.Bind(1, std::string_view("accounts")) ||
        !statement.Bind(2, std::string_view("server_lines")) ||
        !statement.Bind(3, std::string_view("meta")) ||
        statement.Next() != SqlStatement::Step::Row) {
        return Failure("cannot read the schema");
    }
    // All three tables must exist. A file with only two of them counts as not initialised.
    present = statement.Int(0) == 3;
    return {};
}

DbOutcome Database::CreateSchema()
{
    std::lock_guard lock(mutex_);
    return Execute(kSchema);
}

// Expects mutex_ to be held. The id is not given, so SQLite assigns it, and ListAccounts uses it
// as the listing order.
DbOutcome Database::InsertAccount(const Account& account)
{
    SqlStatement statement(db_, std::string("INSERT INTO accounts (") + kAccountColumns +
                                    ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    if (!statement.Bind(1, account.user) || !BindAccountFields(statement, 2, account) ||
        !statement.Run()) {
        DbOutcome outcome = Failure("cannot add account");
        // The raw constraint text names a table and column; this replaces it with the account the
        // user asked for.
        if (outcome.status == DbStatus::AlreadyExists) {
            outcome.message = "account " + account.user + " already exists";
        }
        return outcome;
    }
    return {};
}

DbOutcome Database::AddAccount(const Account& account)
{
    std::lock_guard lock(mutex_);
    return InsertAccount(account);
}

// Changes out only when a row is found, so after NotFound or an error it still holds what the
// caller put there.
DbOutcome Database::FindAccount(std::string_view user, Account& out)
{
    std::lock_guard lock(mutex_);
    SqlStatement statement(
        db_, std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE user_name = ?1");
    if (!statement.Bind(1, user)) return Failure("cannot read account");
    switch (statement.Next()) {
        case SqlStatement::Step::Row:
            out = ReadAccount(statement);
            return {};
        case SqlStatement::Step::Done:
            return NotFound("no account named " + std::string(user));
        case SqlStatement::Step::Error:
            break;
    }
    return Failure("cannot read account");
}

DbOutcome Database::UpdateAccount(const Account& account)
{
    std::lock_guard lock(mutex_);
    SqlStatement statement(
        db_,
        "UPDATE accounts SET password_hash = ?2, validity = ?3, balance = ?4, tier = ?5, "
        "line_group = ?6, service_name = ?7, online = ?8, disabled = ?9 WHERE user_name = ?1");
    if (!statement.Bind(1, account.user) || !BindAccountFields(statement, 2, account) ||
        !statement.Run()) {
        return Failure("cannot change account");
    }
    // SQLite counts the rows the WHERE clause matched, even when the new values equal the old
    // ones. Zero therefore means that the name does not exist, not that nothing differed. The lock
    // is still held, so no other statement on this connection can reset the count.
    if (sqlite3_changes(db_) == 0) return NotFound("no account named " + account.user);
    return {};
}

DbOutcome Database::RemoveAccount(std::string_view user)
{
    std::lock_guard lock(mutex_);
    SqlStatement statement(db_, "DELETE FROM accounts WHERE user_name = ?1");
    if (!statement.Bind(1, user) || !statement.Run()) return Failure("cannot remove account");
    if (sqlite3_changes(db_) == 0) return NotFound("no account named " + std::string(user));
    return {};
}

DbOutcome Database::ListAccounts(std::vector<Account>& out)
{
    std::lock_guard lock(mutex_);
    // Cleared first, so results do not add to old contents. If a read fails halfway, the rows read
    // so far stay in out, and the caller has to go by the outcome.
    out.clear();
    SqlStatement statement(db_,
                           std::string("SELECT ") + kAccountColumns + " FROM accounts ORDER BY id");
    if (!statement.ok()) return Failure("cannot list accounts");
    for (;;) {
        const auto step = statement.Next();
        if (step == SqlStatement::Step::Done) return {};
        if (step == SqlStatement::Step::Error) return Failure("cannot list accounts");
        out.push_back(ReadAccount(statement));
    }
}

DbOutcome Database::InsertLine(const Line& line)
{
    SqlStatement statement(
        db_, std::string("INSERT INTO server_lines (position, ") + kLineColumns +
                 ") VALUES ((SELECT COALESCE(MAX(position), 0) + 1 FROM server_lines), "
                 "?1, ?2, ?3, ?4, ?5, ?6)");
    if (!statement.Bind(1, line.name) || !BindLineFields(statement, 2, line) || !statement.Run()) {
        DbOutcome outcome = Failure("cannot add line");
        if (outcome.status == DbStatus::AlreadyExists) {
            outcome.message = "line " + line.name + " already exists";
        }
        return outcome;
    }
    return {};
}

DbOutcome Database::AddLine(const Line& line)
{
    std::lock_guard lock(mutex_);
    return InsertLine(line);
}

DbOutcome Database::FindLine(std::string_view name, Line& out)
{
    std::lock_guard lock(mutex_);
    SqlStatement statement(
        db_, std::string("SELECT ") + kLineColumns + " FROM server_lines WHERE name = ?1");
    if (!statement.Bind(1, name)) return Failure("cannot read line");
    switch (statement.Next()) {
        case SqlStatement::Step::Row:
            out = ReadLine(statement);
            return {};
        case SqlStatement::Step::Done:
            return NotFound("no line named " + std::string(name));
        case SqlStatement::Step::Error:
            break;
    }
    return Failure("cannot read line");
}

// The name is the lookup key and position is not in the SET list, so an update can neither rename
// a line nor move it in the listing.
DbOutcome Database::UpdateLine(const Line& line)
{
    std::lock_guard lock(mutex_);
    SqlStatement statement(db_,
                           "UPDATE server_lines SET address = ?2, kind = ?3, list_groups = ?4, "
                           "service_tiers = ?5, rtt = ?6 WHERE name = ?1");
    if (!statement.Bind(1, line.name) || !BindLineFields(statement, 2, line) || !statement.Run()) {
        return Failure("cannot change line");
    }
    if (sqlite3_changes(db_) == 0) return NotFound("no line named " + line.name);
    return {};
}

DbOutcome Database::RemoveLine(std::string_view name)
{
    std::lock_guard lock(mutex_);
    SqlStatement statement(db_, "DELETE FROM server_lines WHERE name = ?1");
    if (!statement.Bind(1, name) || !statement.Run()) return Failure("cannot remove line");
    if (sqlite3_changes(db_) == 0) return NotFound("no line named " + std::string(name));
    return {};
}

DbOutcome Database::ListLines(std::vector<Line>& out)
{
    std::lock_guard lock(mutex_);
    out.clear();
    SqlStatement statement(
        db_, std::string("SELECT ") + kLineColumns + " FROM server_lines ORDER BY position");
    if (!statement.ok()) return Failure("cannot list lines");
    for (;;) {
        const auto step = statement.Next();
        if (step == SqlStatement::Step::Done) return {};
        if (step == SqlStatement::Step::Error) return Failure("cannot list lines");
        out.push_back(ReadLine(statement));
    }
}

DbOutcome Database::GetRelease(Release& out)
{
    std::lock_guard lock(mutex_);
    // Reset first, because a key missing from meta yields no row: its field then keeps the
    // default, and a database without release settings is not an error.
    out = Release{};
    SqlStatement statement(db_, "SELECT key, value FROM meta WHERE key IN (?1, ?2)");
    if (!statement.Bind(1, std::string_view("release_version")) ||
        !statement.Bind(2, std::string_view("release_file"))) {
        return Failure("cannot read release settings");
    }
    for (;;) {
        const auto step = statement.Next();
        if (step == SqlStatement::Step::Done) return {};
        if (step == SqlStatement::Step::Error) return Failure("cannot read release settings");
        // The query returns only the two bound keys, so whatever is not the version must be the
        // file. Selecting a third key would need a further case here.
        const std::string key = statement.Text(0);
        (key == "release_version" ? out.version : out.file) = statement.Text(1);
    }
}

// Expects mutex_ to be held. Both values go into one INSERT, so SQLite stores the pair or neither,
// and the conflict clause overwrites the values of keys already present.
DbOutcome Database::WriteRelease(const Release& release)
{
    SqlStatement statement(db_,
                           "INSERT INTO meta (key, value) VALUES (?1, ?2), (?3, ?4) "
                           "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    if (!statement.Bind(1, std::string_view("release_version")) ||
        !statement.Bind(2, release.version) ||
        !statement.Bind(3, std::string_view("release_file")) || !statement.Bind(4, release.file) ||
        !statement.Run()) {
        return Failure("cannot store release settings");
    }
    return {};
}

DbOutcome Database::SetRelease(const Release& release)
{
    std::lock_guard lock(mutex_);
    return WriteRelease(release);
}

// The value of a key of the meta table; not_found when the key is absent.
DbOutcome Database::ReadMeta(std::string_view key, std::string& value)
{
    // Takes no lock of its own, which lets GetUpdater read two keys under a single one.
    SqlStatement statement(db_, "SELECT value FROM meta WHERE key = ?1");
    if (!statement.Bind(1, key)) return Failure("cannot read " + std::string(key));
    switch (statement.Next()) {
        case SqlStatement::Step::Row:
            value = statement.Text(0);
            return {};
        case SqlStatement::Step::Done:
            return NotFound("no " + std::string(key) + " stored");
        case SqlStatement::Step::Error:
            break;
    }
    return Failure("cannot read " + std::string(key));
}

// The updater's bytes and signature are kept as hexadecimal text in the meta table.
DbOutcome Database::GetUpdater(Updater& out)
{
    std::lock_guard lock(mutex_);
    out = Updater{};
    std::string content;
    std::string signature;
    DbOutcome outcome = ReadMeta("updater_content", content);
    // Read only when the content was found, so a missing signature also gives NotFound instead of
    // an unsigned updater.
    if (outcome.ok()) outcome = ReadMeta("updater_signature", signature);
    if (!outcome.ok()) return outcome;
    auto contentBytes = common::FromHex(content);
    auto signatureBytes = common::FromHex(signature);
    // Both texts are decoded before either field of out is set, so a damaged entry leaves out
    // empty rather than half filled.
    if (!contentBytes || !signatureBytes)
        return {DbStatus::Failed, "the stored updater is damaged"};
    out.content = std::move(*contentBytes);
    out.signature = std::move(*signatureBytes);
    return {};
}

DbOutcome Database::SetUpdater(const Updater& updater)
{
    std::lock_guard lock(mutex_);
    // One statement replaces content and signature together, so a failed write cannot leave new
    // bytes beside an old signature. Hexadecimal doubles the size: 204800 bytes become 409600
    // characters.
    SqlStatement statement(db_,
                           "INSERT INTO meta (key, value) VALUES (?1, ?2), (?3, ?4) "
                           "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    if (!statement.Bind(1, std::string_view("updater_content")) ||
        !statement.Bind(2, common::ToHex(updater.content)) ||
        !statement.Bind(3, std::string_view("updater_signature")) ||
        !statement.Bind(4, common::ToHex(updater.signature)) || !statement.Run()) {
        return Failure("cannot store the updater");
    }
    return {};
}

DbOutcome Database::GetSigningKey(std::string& pem)
{
    std::lock_guard lock(mutex_);
    return ReadMeta("signing_key", pem);
}

// Succeeds whether or not the key was stored, since an existing key silently wins. The caller has
// to read it back with GetSigningKey to learn which one applies.
DbOutcome Database::AddSigningKeyIfMissing(std::string_view pem)
{
    std::lock_guard lock(mutex_);
    SqlStatement statement(
        db_, "INSERT INTO meta (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO NOTHING");
    if (!statement.Bind(1, std::string_view("signing_key")) || !statement.Bind(2, pem) ||
        !statement.Run()) {
        return Failure("cannot store the signing key");
    }
    return {};
}

DbOutcome Database::SeedIfEmpty(const std::vector<Account>& accounts,
                                const std::vector<Line>& lines, const Release& release,
                                bool& seeded)
{
    std::lock_guard lock(mutex_);
    seeded = false;
    // IMMEDIATE takes the write lock before the count, so no other connection can add records
    // between finding the database empty and filling it.
    DbOutcome outcome = Execute("BEGIN IMMEDIATE;");
    if (!outcome.ok()) return outcome;
    // Stays -1 when the count cannot be read, which keeps a failed query apart from an empty
    // database.
    int records = -1;
    {
        // The inner block ends the statement's life before COMMIT or ROLLBACK runs. Only accounts
        // and lines are counted, so a database that holds nothing but release settings is still
        // seeded and has those settings overwritten.
        SqlStatement count(
            db_, "SELECT (SELECT COUNT(*) FROM accounts) + (SELECT COUNT(*) FROM server_lines)");
        if (count.Next() == SqlStatement::Step::Row) records = count.Int(0);
    }
    if (records < 0) {
        outcome = Failure("cannot count records");
    } else if (records == 0) {
        for (const Account& account : accounts) {
            // After the first failure the remaining inserts are skipped and that outcome is kept.
            // A duplicate name in the seed data thus undoes the whole seeding.
            if (outcome.ok()) outcome = InsertAccount(account);
        }
        for (const Line& line : lines) {
            if (outcome.ok()) outcome = InsertLine(line);
        }
        if (outcome.ok()) outcome = WriteRelease(release);
        seeded = outcome.ok();
    }
    if (!outcome.ok()) {
        Execute("ROLLBACK;");
        seeded = false;
        return outcome;
    }
    // Also reached when records already existed; the transaction then changed nothing and seeded
    // stays false.
    outcome = Execute("COMMIT;");
    if (!outcome.ok()) {
        // A failed COMMIT can leave the transaction open, which would make the next BEGIN on this
        // connection fail.
        Execute("ROLLBACK;");
        seeded = false;
    }
    return outcome;
}

}  // namespace ombrix::server
