// The statements each engine's connection prepares once and keeps: the same answers as a
// statement prepared for one use, before and after the schema changes under them (on the same
// connection, and from another one), and nothing kept of a statement that cannot be prepared.

#include "server/storage/postgres_connection.h"
#include "server/storage/sqlite_connection.h"
#include "server/storage_engine.h"
#include "server/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ombrix::server {
namespace {

using testing::Engine;

class StatementCacheTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        std::string error;
        location_ = testing::NewDatabaseLocation(GetParam(), dir_, "test.db", error);
        if (location_.empty()) GTEST_SKIP() << error;
        if (GetParam() == Engine::Sqlite) {
            auto sqlite = SqliteConnection::Open(location_, true, false);
            ASSERT_TRUE(sqlite) << sqlite.error();
            ASSERT_TRUE(*sqlite);
            kept_ = [c = sqlite->get()] { return c->KeptStatements(); };
            connection_ = std::move(sqlite).value();
        } else {
            auto postgres = PostgresConnection::Open(location_, false);
            ASSERT_TRUE(postgres) << postgres.error();
            ASSERT_TRUE(*postgres);
            kept_ = [c = postgres->get()] { return c->KeptStatements(); };
            connection_ = std::move(postgres).value();
        }
    }

    // The rows as "a|b|…" texts, NULL as "-".
    std::vector<std::string> Rows(std::string_view sql, const SqlParams& params = {})
    {
        const SqlResult result = connection_->Run(sql, params);
        EXPECT_TRUE(result.ok()) << result.message;
        std::vector<std::string> rows;
        for (const SqlRow& row : result.rows) {
            std::string text;
            for (const auto& value : row) text += (text.empty() ? "" : "|") + value.value_or("-");
            rows.push_back(text);
        }
        return rows;
    }

    void Script(std::string_view sql)
    {
        const SqlResult result = connection_->RunScript(sql);
        ASSERT_TRUE(result.ok()) << result.message;
    }

    testing::TempDir dir_;
    std::string location_;
    std::unique_ptr<SqlConnection> connection_;
    std::function<std::size_t()> kept_;
};

using Texts = std::vector<std::string>;

TEST_P(StatementCacheTest, KeptStatementAnswersEachUseWithItsOwnParameters)
{
    Script("CREATE TABLE t (k TEXT PRIMARY KEY, v TEXT)");
    constexpr std::string_view kInsert = "INSERT INTO t (k, v) VALUES ($1, $2)";
    constexpr std::string_view kSelect = "SELECT k, v FROM t WHERE k = $1";
    struct Case
    {
        SqlParams insert;
        const char* key;
        Texts rows;
    };
    const Case cases[] = {
        {{"a", "1"}, "a", {"a|1"}},
        {{"b", std::optional<int>()}, "b", {"b|-"}},  // a NULL after a text: nothing stays bound
        {{"c", "3"}, "c", {"c|3"}},
        {{"d", "4"}, "x", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(connection_->Run(kInsert, c.insert).ok());
        EXPECT_EQ(Rows(kSelect, {c.key}), c.rows);
    }
    EXPECT_EQ(kept_(), 2u);
    // A refused row leaves the statement usable.
    EXPECT_EQ(connection_->Run(kInsert, {"a", "again"}).status, SqlStatus::Unique);
    EXPECT_EQ(Rows(kSelect, {"a"}), Texts{"a|1"});
}

TEST_P(StatementCacheTest, KeptStatementFollowsTheSchema)
{
    constexpr std::string_view kSelectAll = "SELECT * FROM t ORDER BY 1";
    Script("CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('x')");
    EXPECT_EQ(Rows(kSelectAll), Texts{"x"});
    // The same connection changes the table.
    Script("DROP TABLE t; CREATE TABLE t (a TEXT, b TEXT); INSERT INTO t VALUES ('y', 'z')");
    EXPECT_EQ(Rows(kSelectAll), Texts{"y|z"});
    // Another connection changes it (as another process would).
    std::string error;
    ASSERT_TRUE(testing::RunRawSql(location_, "ALTER TABLE t ADD COLUMN c TEXT", error)) << error;
    EXPECT_EQ(Rows(kSelectAll), Texts{"y|z|-"});
    ASSERT_TRUE(testing::RunRawSql(location_, "DROP TABLE t", error)) << error;
    EXPECT_FALSE(connection_->Run(kSelectAll, {}).ok());
    ASSERT_TRUE(testing::RunRawSql(location_, "CREATE TABLE t (n TEXT)", error)) << error;
    ASSERT_TRUE(testing::RunRawSql(location_, "INSERT INTO t VALUES ('back')", error)) << error;
    EXPECT_EQ(Rows(kSelectAll), Texts{"back"});
}

TEST_P(StatementCacheTest, StatementThatCannotBePreparedIsNotKept)
{
    constexpr std::string_view kSelect = "SELECT a FROM missing";
    const std::size_t before = kept_();
    EXPECT_FALSE(connection_->Run(kSelect, {}).ok());
    EXPECT_EQ(kept_(), before);
    Script("CREATE TABLE missing (a TEXT); INSERT INTO missing VALUES ('here')");
    EXPECT_EQ(Rows(kSelect), Texts{"here"});
}

TEST_P(StatementCacheTest, KeptStatementsLiveThroughTransactions)
{
    Script("CREATE TABLE t (k TEXT PRIMARY KEY)");
    constexpr std::string_view kInsert = "INSERT INTO t (k) VALUES ($1)";
    constexpr std::string_view kCount = "SELECT COUNT(*) FROM t";
    for (const bool commit : {false, true, false, true}) {
        SCOPED_TRACE(commit);
        ASSERT_TRUE(connection_->Run("BEGIN", {}).ok());
        ASSERT_TRUE(connection_->Run(kInsert, {"one"}).ok());
        ASSERT_TRUE(connection_->Run(commit ? "COMMIT" : "ROLLBACK", {}).ok());
        EXPECT_EQ(Rows(kCount), Texts{commit ? "1" : "0"});
        ASSERT_TRUE(connection_->Run("DELETE FROM t", {}).ok());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, StatementCacheTest, testing::kEngines, testing::EngineName);

}  // namespace
}  // namespace ombrix::server
