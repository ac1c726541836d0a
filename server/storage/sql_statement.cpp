#include "server/storage/sql_statement.h"

#include <sqlite3.h>

namespace ombrix::server {

SqlStatement::SqlStatement(sqlite3* db, std::string_view sql, bool persistent) : db_(db)
{
    const unsigned flags = persistent ? SQLITE_PREPARE_PERSISTENT : 0;
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &statement_,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

SqlStatement::~SqlStatement()
{
    sqlite3_finalize(statement_);
}

std::string SqlStatement::error() const
{
    return sqlite3_errmsg(db_);
}

bool SqlStatement::Bind(int index, std::string_view text)
{
    return ok() && sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                                     SQLITE_TRANSIENT) == SQLITE_OK;
}

bool SqlStatement::Bind(int index, std::int64_t value)
{
    return ok() && sqlite3_bind_int64(statement_, index, value) == SQLITE_OK;
}

bool SqlStatement::Bind(int index, std::optional<int> value)
{
    if (!ok()) return false;
    if (!value) return sqlite3_bind_null(statement_, index) == SQLITE_OK;
    return sqlite3_bind_int(statement_, index, *value) == SQLITE_OK;
}

SqlStatement::Step SqlStatement::Next()
{
    if (!ok()) return Step::Error;
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return Step::Row;
    if (result == SQLITE_DONE) return Step::Done;
    return Step::Error;
}

void SqlStatement::Reset()
{
    if (!ok()) return;
    // The step's error, if any, was taken already; reset repeats it.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool SqlStatement::Run()
{
    return Next() == Step::Done;
}

std::string SqlStatement::Text(int column) const
{
    const auto* text = sqlite3_column_text(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    if (text == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

int SqlStatement::Int(int column) const
{
    return sqlite3_column_int(statement_, column);
}

std::optional<int> SqlStatement::OptionalInt(int column) const
{
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int(statement_, column);
}

int SqlStatement::Columns() const
{
    return ok() ? sqlite3_column_count(statement_) : 0;
}

bool SqlStatement::IsNull(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

}  // namespace ombrix::server
