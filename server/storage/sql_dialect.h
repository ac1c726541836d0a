#pragma once
// What differs between the engines in the statements the database runs: the schema, how a
// writing transaction starts, how rows are locked for a change, how the tables are listed.

#include <string_view>

namespace ombrix::server {

// The version of the schema that this program writes and reads; schema_version holds the
// version of a database, so that a later program can migrate it.
inline constexpr int kSchemaVersion = 3;

struct SqlDialect
{
    std::string_view schema;
    std::string_view beginWrite;   // starts a transaction that will write
    std::string_view forUpdate;    // appended to a SELECT whose rows are then changed
    std::string_view lockLines;    // run before a line is appended (empty: none needed)
    std::string_view countTables;  // $1..$4: table names; one row with how many exist
};

const SqlDialect& SqliteDialect();
const SqlDialect& PostgresDialect();

}  // namespace ombrix::server
