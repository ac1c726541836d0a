#pragma once
// The service database: accounts, lines, release settings, the stored updater and the service's
// signing key, kept by one of two engines: SQLite (a file name) or PostgreSQL (a
// postgresql:// URI), with the same statements and the same answers. One Database may be
// shared by the threads of the web service: it hands each call a connection of its own from a
// pool. User-supplied values only ever reach the engine as bound parameters; each change is one
// transaction.

#include "server/storage/connection_pool.h"
#include "server/storage/db_result.h"
#include "server/storage/records.h"
#include "server/storage/sql_dialect.h"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::server {

// The records that Database keeps by a key of their own.
template <class R>
concept KeyedRecord = std::same_as<R, Account> || std::same_as<R, Line>;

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
    // threads may use the database at once (the service's worker count). The error's message
    // never holds a password.
    static Result<std::unique_ptr<Database>> Open(const std::string& location, Mode mode,
                                                  int connections = 1);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Creates the tables that are missing and records the schema version (idempotent).
    Done CreateSchema();

    // Accounts, keyed by user name, and lines, keyed by name and listed in the order they were
    // added (a changed line keeps its place).
    template <KeyedRecord R>
    Done Add(const R& record);
    template <KeyedRecord R>
    Result<R> Find(std::string_view key);
    template <KeyedRecord R>
    Done Update(const R& record);  // every field, matched by key
    // Reads the record, lets change alter it and writes it back, all in one transaction, so that
    // concurrent changes of other fields are kept.
    template <KeyedRecord R>
    Done Change(std::string_view key, const std::function<void(R&)>& change);
    template <KeyedRecord R>
    Done Remove(std::string_view key);
    template <KeyedRecord R>
    Result<std::vector<R>> List();

    Result<Release> GetRelease();
    Done SetRelease(const Release& release);
    // As Change, for the release settings.
    Done ChangeRelease(const std::function<void(Release&)>& change);

    Result<Updater> GetUpdater();  // NotFound when none is stored
    Done SetUpdater(const Updater& updater);
    // Reads the release settings and the stored updater (nullopt when none) and lets change
    // alter both, in one transaction, so that the updater's statement always names the release
    // it is stored with. An error of change writes nothing.
    Done ChangeReleaseAndUpdater(
        const std::function<Done(Release&, std::optional<Updater>&)>& change);

    // The service's private signing key (PEM); NotFound when it has none yet.
    Result<std::string> GetSigningKey();
    // Stores the key unless one is stored already; GetSigningKey then tells which one counts.
    Done AddSigningKeyIfMissing(std::string_view pem);

    // The login throttle's state, shared by every serve process: failed checks per account
    // (user as stored) or per name that no account has (normalised), and the client addresses
    // that logged in to an account. None of these hash.
    Result<LoginFailures> GetLoginFailures(std::string_view user,
                                           LoginName name = LoginName::Account);  // zero: none
    Result<bool> IsKnownAddress(std::string_view user, std::string_view address);
    // Moves the last failure to nowMs, but only while the failures are still `seen`; false when
    // another check changed them in between (nothing changed then).
    Result<bool> TakeLoginTurn(std::string_view user, const LoginFailures& seen, std::int64_t nowMs,
                               LoginName name = LoginName::Account);
    // Counts one more failure at nowMs.
    Done CountLoginFailure(std::string_view user, std::int64_t nowMs,
                           LoginName name = LoginName::Account);
    // Replaces the account's password hash `seen` by `replacement`; false when it was changed in
    // between (nothing changed then).
    Result<bool> ReplacePasswordHash(std::string_view user, std::string_view seen,
                                     std::string_view replacement);
    // Clears the account's failures and remembers address, in one transaction.
    Done RecordLoginSuccess(std::string_view user, std::string_view address, std::int64_t nowMs);
    // Clears the account's failures; NotFound when there is no such account.
    Done ClearLoginFailures(std::string_view user);
    // Forgets every login address whose last success is before unusedSinceMs; the number of
    // addresses forgotten (login_address_pruning.cpp).
    Result<std::int64_t> PruneLoginAddresses(std::int64_t unusedSinceMs);

    // The catalogue's change count, kept in the database: every change of a line or of the
    // release settings moves it, in the same transaction, whichever process makes it. Zero
    // before the first change counted.
    Result<std::int64_t> CatalogueChanges();
    // How many such changes this Database made itself; moves at once, with no database read.
    std::uint64_t OwnCatalogueChanges() const
    {
        return ownChanges_.load(std::memory_order_acquire);
    }

    // Inserts everything in one transaction, only when there are no accounts and no lines yet.
    // The value tells whether anything was written.
    Result<bool> SeedIfEmpty(const std::vector<Account>& accounts, const std::vector<Line>& lines,
                             const Release& release);

private:
    Database(const SqlDialect& dialect, ConnectionPool::Factory factory, int connections);

    // A statement on a connection of the pool; reads are tried once more on a new connection
    // when the engine lost the old one (the database restarted).
    SqlResult Run(std::string_view sql, const SqlParams& params, bool read);
    // Runs body inside one writing transaction, again while the database stays busy (bounded).
    Done Transaction(const std::function<Done(SqlConnection&)>& body);
    Done CheckSchema(std::string_view location);
    // Runs body in a writing transaction that also moves the catalogue's change count.
    Done CatalogueTransaction(const std::function<Done(SqlConnection&)>& body);

    const SqlDialect& dialect_;
    ConnectionPool pool_;
    std::atomic<std::uint64_t> ownChanges_{0};
};

}  // namespace ombrix::server
