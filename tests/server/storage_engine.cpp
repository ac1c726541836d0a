/*
 * Gives the tests direct access to either storage engine, bypassing the service. Locations are
 * plain strings: the Engine value decides which kind is made, and later IsPostgresUri alone
 * decides whether libpq or SQLite opens it. Connections opened here are separate from the
 * service's, so a lock held on one really competes with it.
 */
#include "server/storage_engine.h"

#include "server/postgres_cluster.h"
#include "server/storage/postgres_connection.h"

#include <libpq-fe.h>
#include <sqlite3.h>

namespace ombrix::server::testing {

std::string EngineName(const ::testing::TestParamInfo<Engine>& info)
{
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

std::string NewDatabaseLocation(Engine engine, const TempDir& dir, const std::string& name,
                                std::string& reason)
{
    if (engine == Engine::Sqlite) return dir.File(name);
    PostgresCluster* cluster = PostgresCluster::Shared(reason);
    if (cluster == nullptr) return {};
    return cluster->NewDatabase(reason);
}

std::string MissingDatabaseLocation(Engine engine, const TempDir& dir)
{
    if (engine == Engine::Sqlite) return dir.File("missing.db");
    std::string reason;
    PostgresCluster* cluster = PostgresCluster::Shared(reason);
    return cluster ? cluster->Uri("no_such_database") : std::string();
}

bool RunRawSql(const std::string& location, const std::string& sql, std::string& error)
{
    if (IsPostgresUri(location)) {
        PGconn* conn = PQconnectdb(location.c_str());
        PGresult* result = PQexec(conn, sql.c_str());
        const bool ran =
            PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        // Copied before PQfinish, which frees the connection's message.
        if (!ran) error = PQerrorMessage(conn);
        PQclear(result);
        PQfinish(conn);
        return ran;
    }
    sqlite3* db = nullptr;
    bool ran = sqlite3_open(location.c_str(), &db) == SQLITE_OK &&
               sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // A failed open normally still yields a handle that carries the message and needs closing; it
    // is null only when memory ran out, and closing null does nothing.
    if (!ran) error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return ran;
}

HeldWriteLock::HeldWriteLock(const std::string& location, const std::string& user)
    : postgres_(IsPostgresUri(location))
{
    if (postgres_) {
        PGconn* conn = PQconnectdb(location.c_str());
        handle_ = conn;
        // Without an open transaction the row lock would end with the SELECT.
        PQclear(PQexec(conn, "BEGIN"));
        const char* values[] = {user.c_str()};
        PGresult* result =
            PQexecParams(conn, "SELECT 1 FROM accounts WHERE user_name = $1 FOR UPDATE", 1, nullptr,
                         values, nullptr, nullptr, 0);
        // An unknown user gives no row and locks nothing, so held_ stays false.
        held_ = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
        PQclear(result);
        return;
    }
    sqlite3* db = nullptr;
    sqlite3_open(location.c_str(), &db);
    handle_ = db;
    // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first write.
    // The user plays no part here.
    held_ = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Closing the connection rolls its open transaction back, which releases the lock.
HeldWriteLock::~HeldWriteLock()
{
    if (postgres_) {
        PQfinish(static_cast<PGconn*>(handle_));
    } else {
        sqlite3_close(static_cast<sqlite3*>(handle_));
    }
}

}  // namespace ombrix::server::testing
