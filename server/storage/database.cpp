#include "server/storage/database.h"

#include "core/common/hex.h"
#include "server/storage/postgres_connection.h"
#include "server/storage/sqlite_connection.h"

#include <charconv>
#include <chrono>
#include <thread>

namespace ombrix::server {
namespace {

// A writing transaction that finds the database busy (after the engine's own wait) is tried
// this many times in all, a little later each time.
constexpr int kWriteAttempts = 3;
constexpr auto kBusyPause = std::chrono::milliseconds(100);

constexpr std::string_view kAccountColumns =
    "user_name, password_hash, validity, balance, tier, line_group, service_name, online, "
    "disabled";
constexpr std::string_view kLineColumns = "name, address, kind, list_groups, service_tiers, rtt";

std::string Cat(std::initializer_list<std::string_view> parts)
{
    std::string out;
    for (std::string_view part : parts) out += part;
    return out;
}

std::string Text(const SqlRow& row, std::size_t column)
{
    return column < row.size() && row[column] ? *row[column] : std::string();
}

std::optional<int> OptionalInt(const SqlRow& row, std::size_t column)
{
    if (column >= row.size() || !row[column]) return std::nullopt;
    const std::string& text = *row[column];
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int Int(const SqlRow& row, std::size_t column)
{
    return OptionalInt(row, column).value_or(0);
}

Account ReadAccount(const SqlRow& row)
{
    Account account;
    account.user = Text(row, 0);
    account.passwordHash = Text(row, 1);
    account.validity = Text(row, 2);
    account.balance = Text(row, 3);
    account.tier = OptionalInt(row, 4);
    account.group = Int(row, 5);
    account.service = Text(row, 6);
    account.online = Int(row, 7) != 0;
    account.disabled = Int(row, 8) != 0;
    return account;
}

Line ReadLine(const SqlRow& row)
{
    Line line;
    line.name = Text(row, 0);
    line.address = Text(row, 1);
    line.kind = Int(row, 2);
    line.groups = Text(row, 3);
    line.tiers = Text(row, 4);
    line.rtt = Int(row, 5);
    return line;
}

// The user name first, then the other fields, as in kAccountColumns.
SqlParams AccountParams(const Account& account)
{
    return {account.user,    account.passwordHash,   account.validity,
            account.balance, account.tier,           account.group,
            account.service, account.online ? 1 : 0, account.disabled ? 1 : 0};
}

// The name first, then the other fields, as in kLineColumns.
SqlParams LineParams(const Line& line)
{
    return {line.name, line.address, line.kind, line.groups, line.tiers, line.rtt};
}

DbError Failure(std::string_view what, const SqlResult& result)
{
    DbStatus status = DbStatus::Failed;
    if (result.status == SqlStatus::Unique) status = DbStatus::AlreadyExists;
    if (result.status == SqlStatus::Busy) status = DbStatus::Busy;
    return {status, std::string(what) + ": " + result.message};
}

DbError NotFound(std::string message)
{
    return {DbStatus::NotFound, std::move(message)};
}

const std::string kInsertAccount = Cat(
    {"INSERT INTO accounts (", kAccountColumns, ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)"});
const std::string kUpdateAccount =
    "UPDATE accounts SET password_hash = $2, validity = $3, balance = $4, tier = $5, "
    "line_group = $6, service_name = $7, online = $8, disabled = $9 WHERE user_name = $1";
const std::string kSelectAccount =
    Cat({"SELECT ", kAccountColumns, " FROM accounts WHERE user_name = $1"});
const std::string kInsertLine =
    Cat({"INSERT INTO server_lines (position, ", kLineColumns,
         ") VALUES ((SELECT COALESCE(MAX(position), 0) + 1 FROM server_lines), "
         "$1, $2, $3, $4, $5, $6)"});
const std::string kUpdateLine =
    "UPDATE server_lines SET address = $2, kind = $3, list_groups = $4, service_tiers = $5, "
    "rtt = $6 WHERE name = $1";
const std::string kSelectLine =
    Cat({"SELECT ", kLineColumns, " FROM server_lines WHERE name = $1"});
constexpr std::string_view kUpsertMeta =
    "INSERT INTO meta (key, value) VALUES ($1, $2), ($3, $4) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";
constexpr std::string_view kSelectRelease = "SELECT key, value FROM meta WHERE key IN ($1, $2)";

Done InsertAccount(SqlConnection& connection, const Account& account)
{
    const SqlResult result = connection.Run(kInsertAccount, AccountParams(account));
    if (result.status == SqlStatus::Unique) {
        return DbError{DbStatus::AlreadyExists, "account " + account.user + " already exists"};
    }
    if (!result.ok()) return Failure("cannot add account", result);
    return {};
}

Done InsertLine(SqlConnection& connection, const Line& line)
{
    const SqlResult result = connection.Run(kInsertLine, LineParams(line));
    if (result.status == SqlStatus::Unique) {
        return DbError{DbStatus::AlreadyExists, "line " + line.name + " already exists"};
    }
    if (!result.ok()) return Failure("cannot add line", result);
    return {};
}

Release ReleaseOf(const SqlResult& result)
{
    Release release;
    for (const SqlRow& row : result.rows) {
        (Text(row, 0) == "release_version" ? release.version : release.file) = Text(row, 1);
    }
    return release;
}

Done WriteRelease(SqlConnection& connection, const Release& release)
{
    const SqlResult result = connection.Run(
        kUpsertMeta, {"release_version", release.version, "release_file", release.file});
    if (!result.ok()) return Failure("cannot store release settings", result);
    return {};
}

}  // namespace

Database::Database(const SqlDialect& dialect, ConnectionPool::Factory factory, int connections)
    : dialect_(dialect), pool_(std::move(factory), connections)
{}

Database::~Database() = default;

Result<std::unique_ptr<Database>> Database::Open(const std::string& location, Mode mode,
                                                 int connections)
{
    const bool create = mode == Mode::Create;
    const bool readOnly = mode == Mode::ReadOnly;
    ConnectionPool::Factory factory;
    const SqlDialect* dialect = nullptr;
    if (IsPostgresUri(location)) {
        dialect = &PostgresDialect();
        factory = [location, readOnly](std::string& why) -> std::unique_ptr<SqlConnection> {
            return PostgresConnection::Open(location, readOnly, why);
        };
    } else {
        dialect = &SqliteDialect();
        factory = [location, create, readOnly](std::string& why) -> std::unique_ptr<SqlConnection> {
            return SqliteConnection::Open(location, create, readOnly, why);
        };
    }
    std::string error;
    auto first = factory(error);
    if (!first) return DbError{DbStatus::Failed, std::move(error)};
    std::unique_ptr<Database> db(new Database(*dialect, std::move(factory), connections));
    db->pool_.Adopt(std::move(first));
    if (!create) {
        if (Done checked = db->CheckSchema(RedactedLocation(location)); !checked) {
            return checked.error();
        }
    }
    return db;
}

SqlResult Database::Run(std::string_view sql, const SqlParams& params, bool read)
{
    for (int attempt = 0;; ++attempt) {
        std::string error;
        const auto lease = pool_.Acquire(error);
        if (!lease) return SqlError(SqlStatus::Failed, error);
        SqlResult result = lease->Run(sql, params);
        if (result.status != SqlStatus::Lost || !read || attempt > 0) return result;
    }
}

Done Database::Transaction(const std::function<Done(SqlConnection&)>& body)
{
    for (int attempt = 1;; ++attempt) {
        std::string error;
        const auto lease = pool_.Acquire(error);
        if (!lease) return DbError{DbStatus::Failed, error};
        Done outcome;
        const SqlResult begun = lease->Run(dialect_.beginWrite, {});
        if (!begun.ok()) {
            outcome = Failure("cannot start the change", begun);
        } else {
            outcome = body(*lease);
            if (outcome.ok()) {
                const SqlResult committed = lease->Run("COMMIT", {});
                if (committed.ok()) return {};
                outcome = Failure("cannot complete the change", committed);
            }
            lease->Run("ROLLBACK", {});
        }
        if (outcome.status() != DbStatus::Busy) return outcome;
        if (attempt == kWriteAttempts) {
            return DbError{DbStatus::Busy,
                           "the database stayed busy (another change held it); nothing was "
                           "changed, try again"};
        }
        std::this_thread::sleep_for(kBusyPause * attempt);
    }
}

Done Database::CheckSchema(std::string_view location)
{
    const SqlResult tables =
        Run(dialect_.countTables, {"accounts", "server_lines", "meta", "schema_version"}, true);
    if (!tables.ok() || tables.rows.empty()) {
        return Failure("cannot use database " + std::string(location), tables);
    }
    if (Int(tables.rows[0], 0) != 4) {
        return DbError{DbStatus::Failed, "database " + std::string(location) +
                                             " has not been initialised (run: ombrix-server init)"};
    }
    const SqlResult version = Run("SELECT MAX(version) FROM schema_version", {}, true);
    if (!version.ok() || version.rows.empty()) {
        return Failure("cannot read the schema version", version);
    }
    const int found = Int(version.rows[0], 0);
    if (found > kSchemaVersion) {
        return DbError{DbStatus::Failed, "database " + std::string(location) +
                                             " has schema version " + std::to_string(found) +
                                             ", newer than this program's " +
                                             std::to_string(kSchemaVersion)};
    }
    if (found < kSchemaVersion) {
        return DbError{DbStatus::Failed, "database " + std::string(location) +
                                             " has an older schema (run: ombrix-server init)"};
    }
    return {};
}

Done Database::CreateSchema()
{
    std::string error;
    const auto lease = pool_.Acquire(error);
    if (!lease) return DbError{DbStatus::Failed, error};
    const SqlResult result = lease->RunScript(dialect_.schema);
    if (!result.ok()) return Failure("cannot create the schema", result);
    return {};
}

Done Database::AddAccount(const Account& account)
{
    return Transaction([&](SqlConnection& c) { return InsertAccount(c, account); });
}

Result<Account> Database::FindAccount(std::string_view user)
{
    const SqlResult result = Run(kSelectAccount, {user}, true);
    if (!result.ok()) return Failure("cannot read account", result);
    if (result.rows.empty()) return NotFound("no account named " + std::string(user));
    return ReadAccount(result.rows.front());
}

Done Database::UpdateAccount(const Account& account)
{
    const SqlResult result = Run(kUpdateAccount, AccountParams(account), false);
    if (!result.ok()) return Failure("cannot change account", result);
    if (result.changes == 0) return NotFound("no account named " + account.user);
    return {};
}

Done Database::ChangeAccount(std::string_view user, const std::function<void(Account&)>& change)
{
    return Transaction([&](SqlConnection& c) -> Done {
        const SqlResult found = c.Run(kSelectAccount + std::string(dialect_.forUpdate), {user});
        if (!found.ok()) return Failure("cannot read account", found);
        if (found.rows.empty()) return NotFound("no account named " + std::string(user));
        Account account = ReadAccount(found.rows.front());
        change(account);
        account.user = std::string(user);
        const SqlResult written = c.Run(kUpdateAccount, AccountParams(account));
        if (!written.ok()) return Failure("cannot change account", written);
        return {};
    });
}

Done Database::RemoveAccount(std::string_view user)
{
    const SqlResult result = Run("DELETE FROM accounts WHERE user_name = $1", {user}, false);
    if (!result.ok()) return Failure("cannot remove account", result);
    if (result.changes == 0) return NotFound("no account named " + std::string(user));
    return {};
}

Result<std::vector<Account>> Database::ListAccounts()
{
    const SqlResult result =
        Run(Cat({"SELECT ", kAccountColumns, " FROM accounts ORDER BY id"}), {}, true);
    if (!result.ok()) return Failure("cannot list accounts", result);
    std::vector<Account> accounts;
    for (const SqlRow& row : result.rows) accounts.push_back(ReadAccount(row));
    return accounts;
}

Done Database::AddLine(const Line& line)
{
    return Transaction([&](SqlConnection& c) -> Done {
        if (!dialect_.lockLines.empty()) {
            const SqlResult locked = c.Run(dialect_.lockLines, {});
            if (!locked.ok()) return Failure("cannot add line", locked);
        }
        return InsertLine(c, line);
    });
}

Result<Line> Database::FindLine(std::string_view name)
{
    const SqlResult result = Run(kSelectLine, {name}, true);
    if (!result.ok()) return Failure("cannot read line", result);
    if (result.rows.empty()) return NotFound("no line named " + std::string(name));
    return ReadLine(result.rows.front());
}

Done Database::UpdateLine(const Line& line)
{
    const SqlResult result = Run(kUpdateLine, LineParams(line), false);
    if (!result.ok()) return Failure("cannot change line", result);
    if (result.changes == 0) return NotFound("no line named " + line.name);
    return {};
}

Done Database::ChangeLine(std::string_view name, const std::function<void(Line&)>& change)
{
    return Transaction([&](SqlConnection& c) -> Done {
        const SqlResult found = c.Run(kSelectLine + std::string(dialect_.forUpdate), {name});
        if (!found.ok()) return Failure("cannot read line", found);
        if (found.rows.empty()) return NotFound("no line named " + std::string(name));
        Line line = ReadLine(found.rows.front());
        change(line);
        line.name = std::string(name);
        const SqlResult written = c.Run(kUpdateLine, LineParams(line));
        if (!written.ok()) return Failure("cannot change line", written);
        return {};
    });
}

Done Database::RemoveLine(std::string_view name)
{
    const SqlResult result = Run("DELETE FROM server_lines WHERE name = $1", {name}, false);
    if (!result.ok()) return Failure("cannot remove line", result);
    if (result.changes == 0) return NotFound("no line named " + std::string(name));
    return {};
}

Result<std::vector<Line>> Database::ListLines()
{
    const SqlResult result =
        Run(Cat({"SELECT ", kLineColumns, " FROM server_lines ORDER BY position"}), {}, true);
    if (!result.ok()) return Failure("cannot list lines", result);
    std::vector<Line> lines;
    for (const SqlRow& row : result.rows) lines.push_back(ReadLine(row));
    return lines;
}

Result<Release> Database::GetRelease()
{
    const SqlResult result = Run(kSelectRelease, {"release_version", "release_file"}, true);
    if (!result.ok()) return Failure("cannot read release settings", result);
    return ReleaseOf(result);
}

Done Database::SetRelease(const Release& release)
{
    return Transaction([&](SqlConnection& c) { return WriteRelease(c, release); });
}

Done Database::ChangeRelease(const std::function<void(Release&)>& change)
{
    return Transaction([&](SqlConnection& c) -> Done {
        const SqlResult found = c.Run(std::string(kSelectRelease) + std::string(dialect_.forUpdate),
                                      {"release_version", "release_file"});
        if (!found.ok()) return Failure("cannot read release settings", found);
        Release release = ReleaseOf(found);
        change(release);
        return WriteRelease(c, release);
    });
}

// The updater's bytes and signature are kept as hexadecimal text in the meta table.
Result<Updater> Database::GetUpdater()
{
    const SqlResult result = Run("SELECT key, value FROM meta WHERE key IN ($1, $2)",
                                 {"updater_content", "updater_signature"}, true);
    if (!result.ok()) return Failure("cannot read the updater", result);
    std::optional<std::string> content;
    std::optional<std::string> signature;
    for (const SqlRow& row : result.rows) {
        (Text(row, 0) == "updater_content" ? content : signature) = Text(row, 1);
    }
    if (!content || !signature) return NotFound("no updater stored");
    auto contentBytes = common::FromHex(*content);
    auto signatureBytes = common::FromHex(*signature);
    if (!contentBytes || !signatureBytes) {
        return DbError{DbStatus::Failed, "the stored updater is damaged"};
    }
    return Updater{std::move(*contentBytes), std::move(*signatureBytes)};
}

Done Database::SetUpdater(const Updater& updater)
{
    return Transaction([&](SqlConnection& c) -> Done {
        const SqlResult result =
            c.Run(kUpsertMeta, {"updater_content", common::ToHex(updater.content),
                                "updater_signature", common::ToHex(updater.signature)});
        if (!result.ok()) return Failure("cannot store the updater", result);
        return {};
    });
}

Result<std::string> Database::GetSigningKey()
{
    const SqlResult result = Run("SELECT value FROM meta WHERE key = $1", {"signing_key"}, true);
    if (!result.ok()) return Failure("cannot read signing_key", result);
    if (result.rows.empty()) return NotFound("no signing_key stored");
    return Text(result.rows.front(), 0);
}

Done Database::AddSigningKeyIfMissing(std::string_view pem)
{
    return Transaction([&](SqlConnection& c) -> Done {
        const SqlResult result =
            c.Run("INSERT INTO meta (key, value) VALUES ($1, $2) ON CONFLICT (key) DO NOTHING",
                  {"signing_key", pem});
        if (!result.ok()) return Failure("cannot store the signing key", result);
        return {};
    });
}

Result<bool> Database::SeedIfEmpty(const std::vector<Account>& accounts,
                                   const std::vector<Line>& lines, const Release& release)
{
    bool wrote = false;
    const Done outcome = Transaction([&](SqlConnection& c) -> Done {
        wrote = false;
        if (!dialect_.lockLines.empty()) {
            const SqlResult locked = c.Run(dialect_.lockLines, {});
            if (!locked.ok()) return Failure("cannot count records", locked);
        }
        const SqlResult count = c.Run(
            "SELECT (SELECT COUNT(*) FROM accounts) + (SELECT COUNT(*) FROM server_lines)", {});
        if (!count.ok() || count.rows.empty()) return Failure("cannot count records", count);
        if (Int(count.rows[0], 0) != 0) return {};
        for (const Account& account : accounts) {
            if (Done added = InsertAccount(c, account); !added) return added;
        }
        for (const Line& line : lines) {
            if (Done added = InsertLine(c, line); !added) return added;
        }
        if (Done written = WriteRelease(c, release); !written) return written;
        wrote = true;
        return {};
    });
    if (!outcome) return outcome.error();
    return wrote;
}

}  // namespace ombrix::server
