#include "server/storage/database.h"

#include "core/common/hex.h"
#include "server/storage/postgres_connection.h"
#include "server/storage/record_tables.h"
#include "server/storage/sqlite_connection.h"

#include <charconv>
#include <chrono>
#include <thread>

namespace ombrix::server {
namespace {

using namespace record_tables;
using record_tables::Failure;

// A writing transaction that finds the database busy (after the engine's own wait) is tried
// this many times in all, a little later each time.
constexpr int kWriteAttempts = 3;
constexpr auto kBusyPause = std::chrono::milliseconds(100);

DbError NotFound(std::string message)
{
    return {DbStatus::NotFound, std::move(message)};
}

template <class R>
DbError NoSuch(std::string_view key)
{
    return NotFound(Cat({"no ", Table<R>::kNoun, " named ", key}));
}

template <class R>
DbError Failure(std::string_view doing, const SqlResult& result)
{
    return Failure(Cat({"cannot ", doing, " ", Table<R>::kNoun}), result);
}

template <class R>
Done Insert(SqlConnection& connection, const R& record)
{
    const SqlResult result = connection.Run(StatementsOf<R>().insert, Table<R>::Params(record));
    if (result.status == SqlStatus::Unique) {
        return DbError{DbStatus::AlreadyExists,
                       Cat({Table<R>::kNoun, " ", Table<R>::Key(record), " already exists"})};
    }
    if (!result.ok()) return Failure<R>("add", result);
    return {};
}

constexpr std::string_view kUpsertMeta =
    "INSERT INTO meta (key, value) VALUES ($1, $2), ($3, $4) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";
constexpr std::string_view kSelectRelease = "SELECT key, value FROM meta WHERE key IN ($1, $2)";

constexpr const char* kCatalogueChangesKey = "catalogue_changes";
constexpr std::string_view kCountCatalogueChange =
    "INSERT INTO meta (key, value) VALUES ($1, '1') "
    "ON CONFLICT (key) DO UPDATE SET value = CAST(CAST(meta.value AS BIGINT) + 1 AS TEXT)";
constexpr std::string_view kSelectMeta = "SELECT value FROM meta WHERE key = $1";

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

constexpr std::string_view kSelectUpdater = "SELECT key, value FROM meta WHERE key IN ($1, $2)";

Result<Updater> UpdaterOf(const SqlResult& result)
{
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

Done WriteUpdater(SqlConnection& connection, const Updater& updater)
{
    const SqlResult result =
        connection.Run(kUpsertMeta, {"updater_content", common::ToHex(updater.content),
                                     "updater_signature", common::ToHex(updater.signature)});
    if (!result.ok()) return Failure("cannot store the updater", result);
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
        factory = [location, readOnly]() -> ConnectionPool::Made {
            auto opened = PostgresConnection::Open(location, readOnly);
            if (!opened) return common::Unexpected(std::move(opened).error());
            return std::unique_ptr<SqlConnection>(std::move(opened).value());
        };
    } else {
        dialect = &SqliteDialect();
        factory = [location, create, readOnly]() -> ConnectionPool::Made {
            auto opened = SqliteConnection::Open(location, create, readOnly);
            if (!opened) return common::Unexpected(std::move(opened).error());
            return std::unique_ptr<SqlConnection>(std::move(opened).value());
        };
    }
    ConnectionPool::Made first = factory();
    if (!first) return DbError{DbStatus::Failed, std::move(first).error()};
    std::unique_ptr<Database> db(new Database(*dialect, std::move(factory), connections));
    db->pool_.Adopt(std::move(first).value());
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
        const auto acquired = pool_.Acquire();
        if (!acquired) return SqlError(SqlStatus::TimedOut, acquired.error());
        const auto& lease = *acquired;
        SqlResult result = lease->Run(sql, params);
        if (result.status != SqlStatus::Lost || !read || attempt > 0) return result;
    }
}

Done Database::Transaction(const std::function<Done(SqlConnection&)>& body)
{
    for (int attempt = 1;; ++attempt) {
        const auto acquired = pool_.Acquire();
        if (!acquired) return DbError{DbStatus::Unavailable, acquired.error()};
        const auto& lease = *acquired;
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
            // A connection that stopped answering is made again when next used; its
            // transaction ends with it.
            if (outcome.status() != DbStatus::Unavailable) lease->Run("ROLLBACK", {});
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

Done Database::CatalogueTransaction(const std::function<Done(SqlConnection&)>& body)
{
    const Done outcome = Transaction([&](SqlConnection& c) -> Done {
        if (Done changed = body(c); !changed) return changed;
        const SqlResult counted = c.Run(kCountCatalogueChange, {kCatalogueChangesKey});
        if (!counted.ok()) return Failure("cannot count the change", counted);
        return {};
    });
    if (outcome) ownChanges_.fetch_add(1, std::memory_order_release);
    return outcome;
}

Result<std::int64_t> Database::CatalogueChanges()
{
    const SqlResult result = Run(kSelectMeta, {kCatalogueChangesKey}, true);
    if (!result.ok()) return Failure("cannot read the catalogue's change count", result);
    if (result.rows.empty()) return std::int64_t{0};
    const std::string text = Text(result.rows.front(), 0);
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size())
        return DbError{DbStatus::Failed, "the catalogue's change count is damaged"};
    return count;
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
    const auto acquired = pool_.Acquire();
    if (!acquired) return DbError{DbStatus::Failed, acquired.error()};
    const auto& lease = *acquired;
    const SqlResult result = lease->RunScript(dialect_.schema);
    if (!result.ok()) return Failure("cannot create the schema", result);
    return {};
}

template <KeyedRecord R>
Done Database::Add(const R& record)
{
    const auto add = [&](SqlConnection& c) -> Done {
        if (std::same_as<R, Line> && !dialect_.lockLines.empty()) {
            const SqlResult locked = c.Run(dialect_.lockLines, {});
            if (!locked.ok()) return Failure<R>("add", locked);
        }
        return Insert(c, record);
    };
    if constexpr (std::same_as<R, Line>) return CatalogueTransaction(add);
    return Transaction(add);
}

template <KeyedRecord R>
Result<R> Database::Find(std::string_view key)
{
    const SqlResult result = Run(StatementsOf<R>().select, {key}, true);
    if (!result.ok()) return Failure<R>("read", result);
    if (result.rows.empty()) return NoSuch<R>(key);
    return Table<R>::Read(result.rows.front());
}

// A line's change also moves the catalogue's change count, so it is a transaction; an account's
// is one statement.
template <KeyedRecord R>
Done Database::Update(const R& record)
{
    const auto update = [&](SqlConnection& c) -> Done {
        const SqlResult result = c.Run(StatementsOf<R>().update, Table<R>::Params(record));
        if (!result.ok()) return Failure<R>("change", result);
        if (result.changes == 0) return NoSuch<R>(Table<R>::Key(record));
        return {};
    };
    if constexpr (std::same_as<R, Line>) return CatalogueTransaction(update);
    const SqlResult result = Run(StatementsOf<R>().update, Table<R>::Params(record), false);
    if (!result.ok()) return Failure<R>("change", result);
    if (result.changes == 0) return NoSuch<R>(Table<R>::Key(record));
    return {};
}

template <KeyedRecord R>
Done Database::Change(std::string_view key, const std::function<void(R&)>& change)
{
    const auto readChangeWrite = [&](SqlConnection& c) -> Done {
        const SqlResult found =
            c.Run(StatementsOf<R>().select + std::string(dialect_.forUpdate), {key});
        if (!found.ok()) return Failure<R>("read", found);
        if (found.rows.empty()) return NoSuch<R>(key);
        R record = Table<R>::Read(found.rows.front());
        change(record);
        Table<R>::Key(record) = std::string(key);
        const SqlResult written = c.Run(StatementsOf<R>().update, Table<R>::Params(record));
        if (!written.ok()) return Failure<R>("change", written);
        return {};
    };
    if constexpr (std::same_as<R, Line>) return CatalogueTransaction(readChangeWrite);
    return Transaction(readChangeWrite);
}

template <KeyedRecord R>
Done Database::Remove(std::string_view key)
{
    if constexpr (std::same_as<R, Line>) {
        return CatalogueTransaction([&](SqlConnection& c) -> Done {
            const SqlResult result = c.Run(StatementsOf<R>().remove, {key});
            if (!result.ok()) return Failure<R>("remove", result);
            if (result.changes == 0) return NoSuch<R>(key);
            return {};
        });
    }
    const SqlResult result = Run(StatementsOf<R>().remove, {key}, false);
    if (!result.ok()) return Failure<R>("remove", result);
    if (result.changes == 0) return NoSuch<R>(key);
    return {};
}

template <KeyedRecord R>
Result<std::vector<R>> Database::List()
{
    const SqlResult result = Run(StatementsOf<R>().list, {}, true);
    if (!result.ok()) return Failure(Cat({"cannot list ", Table<R>::kNoun, "s"}), result);
    std::vector<R> records;
    for (const SqlRow& row : result.rows) records.push_back(Table<R>::Read(row));
    return records;
}

template Done Database::Add<Account>(const Account&);
template Result<Account> Database::Find<Account>(std::string_view);
template Done Database::Update<Account>(const Account&);
template Done Database::Change<Account>(std::string_view, const std::function<void(Account&)>&);
template Done Database::Remove<Account>(std::string_view);
template Result<std::vector<Account>> Database::List<Account>();
template Done Database::Add<Line>(const Line&);
template Result<Line> Database::Find<Line>(std::string_view);
template Done Database::Update<Line>(const Line&);
template Done Database::Change<Line>(std::string_view, const std::function<void(Line&)>&);
template Done Database::Remove<Line>(std::string_view);
template Result<std::vector<Line>> Database::List<Line>();

Result<Release> Database::GetRelease()
{
    const SqlResult result = Run(kSelectRelease, {"release_version", "release_file"}, true);
    if (!result.ok()) return Failure("cannot read release settings", result);
    return ReleaseOf(result);
}

Done Database::SetRelease(const Release& release)
{
    return CatalogueTransaction([&](SqlConnection& c) { return WriteRelease(c, release); });
}

Done Database::ChangeRelease(const std::function<void(Release&)>& change)
{
    return CatalogueTransaction([&](SqlConnection& c) -> Done {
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
    const SqlResult result = Run(kSelectUpdater, {"updater_content", "updater_signature"}, true);
    if (!result.ok()) return Failure("cannot read the updater", result);
    return UpdaterOf(result);
}

Done Database::SetUpdater(const Updater& updater)
{
    return Transaction([&](SqlConnection& c) { return WriteUpdater(c, updater); });
}

Done Database::ChangeReleaseAndUpdater(
    const std::function<Done(Release&, std::optional<Updater>&)>& change)
{
    return CatalogueTransaction([&](SqlConnection& c) -> Done {
        const std::string lock(dialect_.forUpdate);
        const SqlResult releaseRows =
            c.Run(std::string(kSelectRelease) + lock, {"release_version", "release_file"});
        if (!releaseRows.ok()) return Failure("cannot read release settings", releaseRows);
        const SqlResult updaterRows =
            c.Run(std::string(kSelectUpdater) + lock, {"updater_content", "updater_signature"});
        if (!updaterRows.ok()) return Failure("cannot read the updater", updaterRows);
        Release release = ReleaseOf(releaseRows);
        Result<Updater> stored = UpdaterOf(updaterRows);
        if (!stored && stored.status() != DbStatus::NotFound) return stored.error();
        std::optional<Updater> updater;
        if (stored) updater = std::move(*stored);
        if (Done changed = change(release, updater); !changed) return changed;
        if (Done written = WriteRelease(c, release); !written) return written;
        if (updater) return WriteUpdater(c, *updater);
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
    const Done outcome = CatalogueTransaction([&](SqlConnection& c) -> Done {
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
            if (Done added = Insert(c, account); !added) return added;
        }
        for (const Line& line : lines) {
            if (Done added = Insert(c, line); !added) return added;
        }
        if (Done written = WriteRelease(c, release); !written) return written;
        wrote = true;
        return {};
    });
    if (!outcome) return outcome.error();
    return wrote;
}

}  // namespace ombrix::server
