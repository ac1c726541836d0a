#pragma once
// The storage engines the service tests run against: each parameterised test runs once on
// SQLite and once on PostgreSQL (a database of the process's throw-away cluster).

#include "server/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::server::testing {

enum class Engine
{
    Sqlite,
    Postgres
};

inline const auto kEngines = ::testing::Values(Engine::Sqlite, Engine::Postgres);

// "Sqlite" or "Postgres", for the names of parameterised tests.
std::string EngineName(const ::testing::TestParamInfo<Engine>& info);

// A new, empty database of the engine: a file in dir (named name) for SQLite, a new database of
// the cluster for PostgreSQL. Empty, with the reason, when the engine cannot be had here.
std::string NewDatabaseLocation(Engine engine, const TempDir& dir, const std::string& name,
                                std::string& reason);

// A location of the engine where no database exists.
std::string MissingDatabaseLocation(Engine engine, const TempDir& dir);

// Runs SQL on the database directly, past the service's own code (to tamper with it in tests).
bool RunRawSql(const std::string& location, const std::string& sql, std::string& error);

// Holds the write lock of the database (SQLite) or of one account's row (PostgreSQL) from a
// connection of its own, as a long-running change elsewhere would, until destroyed.
class HeldWriteLock
{
public:
    HeldWriteLock(const std::string& location, const std::string& user);
    ~HeldWriteLock();
    HeldWriteLock(const HeldWriteLock&) = delete;
    HeldWriteLock& operator=(const HeldWriteLock&) = delete;

    bool held() const { return held_; }

private:
    void* handle_ = nullptr;
    bool postgres_ = false;
    bool held_ = false;
};

}  // namespace ombrix::server::testing
