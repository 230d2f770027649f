#include "DatabaseFixture.h"

#include "host/Json.h"
#include "modules/db/ColumnText.h"
#include "modules/kv/ValueDescription.h"

#include <cmath>
#include <limits>

namespace fernwick::test {
namespace {

    using host::Array;
    using host::Object;
    using host::Value;

    class StatementTest : public DatabaseFixture {
    protected:
        void SetUp() override
        {
            DatabaseFixture::SetUp();
            openDatabase("app.db");
        }

        Value run(std::string const& sql, Array params = {}) { return execute("app.db", sql, std::move(params)); }

        static Value statementError(int code, std::string message)
        {
            return Object { { "code", code }, { "message", std::move(message) } };
        }
    };

    TEST_F(StatementTest, ParametersBindByTheirKind)
    {
        struct Case {
            Value parameter;
            char const* type;
            Value stored;
        };
        Case const cases[] = {
            { Value(host::Null {}), "null", Value(host::Null {}) },
            { Value(), "null", Value(host::Null {}) },
            { Value(42), "integer", Value(42) },
            { Value(std::int64_t { -2147483648LL }), "integer", Value(std::int64_t { -2147483648LL }) },
            { Value(std::int64_t { 9007199254740993LL }), "integer", Value(std::int64_t { 9007199254740993LL }) },
            { Value(2.5), "real", Value(2.5) },
            { Value(true), "text", Value("1") },
            { Value(false), "text", Value("0") },
            { Value("héllo"), "text", Value("héllo") },
            { Value(std::string("nul\0inside", 10)), "text", Value(std::string("nul\0inside", 10)) },
            { Value(Array { 1, "a" }), "text", Value("[1,\"a\"]") },
            { Value(Object { { "k", true } }), "text", Value("{\"k\":1}") },
        };
        for (auto const& c : cases) {
            auto row = firstRow("app.db", "SELECT typeof(?1) AS type, ?1 AS value", Array { c.parameter });
            EXPECT_EQ(*row.find("type"), Value(c.type)) << c.type;
            EXPECT_EQ(*row.find("value"), c.stored) << c.type;
        }
    }

    TEST_F(StatementTest, ParametersBindInOrderAndSurplusOnesAreDropped)
    {
        auto row = firstRow("app.db", "SELECT ?1 || ?2 AS joined, ?3 AS third", Array { "a", "b" });
        EXPECT_EQ(*row.find("joined"), Value("ab"));
        EXPECT_EQ(*row.find("third"), Value(host::Null {}));
        row = firstRow("app.db", "SELECT ? AS only", Array { 1, 2, 3 });
        EXPECT_EQ(*row.find("only"), Value(1));
    }

    TEST_F(StatementTest, ColumnsReadByStorageClass)
    {
        auto row = firstRow("app.db",
            "SELECT 9007199254740993 AS big, 1.5 AS real, 'text' AS text, x'00ff10' AS blob, x'' AS empty, "
            "NULL AS absent, CAST(x'c328' AS TEXT) AS broken, 'é' AS accent");
        EXPECT_EQ(*row.find("big"), Value(std::int64_t { 9007199254740993LL }));
        EXPECT_EQ(*row.find("real"), Value(1.5));
        EXPECT_EQ(*row.find("text"), Value("text"));
        EXPECT_EQ(*row.find("blob"), Value("AP8Q"));
        EXPECT_EQ(*row.find("empty"), Value(""));
        EXPECT_EQ(*row.find("absent"), Value(host::Null {}));
        EXPECT_EQ(*row.find("accent"), Value("é"));
        // Text that is not UTF-8 is left out of the row.
        EXPECT_EQ(row.find("broken"), nullptr);
        EXPECT_EQ(row.size(), 7u);
    }

    TEST_F(StatementTest, InvalidUtf8IsLeftOutWhateverItsShape)
    {
        char const* const invalid[]
            = { "x'80'", "x'c0af'", "x'e080af'", "x'eda080'", "x'f4908080'", "x'e282'", "x'ff'" };
        for (auto const* bytes : invalid) {
            auto row = firstRow("app.db", std::string("SELECT 1 AS one, CAST(") + bytes + " AS TEXT) AS t");
            EXPECT_EQ(row.find("t"), nullptr) << bytes;
        }
        char const* const valid[] = { "x'7f'", "x'c2a9'", "x'e282ac'", "x'f09f9880'", "x'f48fbfbf'" };
        for (auto const* bytes : valid) {
            auto row = firstRow("app.db", std::string("SELECT CAST(") + bytes + " AS TEXT) AS t");
            EXPECT_NE(row.find("t"), nullptr) << bytes;
        }
    }

    TEST_F(StatementTest, LaterColumnOfTheSameNameWins)
    {
        auto row = firstRow("app.db", "SELECT 1 AS a, 2 AS b, 3 AS a");
        EXPECT_EQ(*row.find("a"), Value(3));
        EXPECT_EQ(row.size(), 2u);
    }

    TEST_F(StatementTest, RowsRowsAffectedAndInsertId)
    {
        auto created = run("CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT)");
        // No change yet on this connection: no insertId.
        EXPECT_EQ(created, Value(Object { { "rows", Array {} }, { "rowsAffected", 0 } }));

        EXPECT_EQ(run("INSERT INTO people(name) VALUES (?)", Array { "ada" }),
            Value(Object { { "rows", Array {} }, { "rowsAffected", 1 }, { "insertId", 1 } }));
        EXPECT_EQ(run("INSERT INTO people(id, name) VALUES (10, 'bo'), (11, 'cy')"),
            Value(Object { { "rows", Array {} }, { "rowsAffected", 2 }, { "insertId", 11 } }));
        // A later SELECT carries the connection's last inserted row id too.
        EXPECT_EQ(run("SELECT name FROM people WHERE id = 10"),
            Value(Object {
                { "rows", Array { Object { { "name", "bo" } } } }, { "rowsAffected", 0 }, { "insertId", 11 } }));
        EXPECT_EQ(run("UPDATE people SET name = upper(name)"),
            Value(Object { { "rows", Array {} }, { "rowsAffected", 3 }, { "insertId", 11 } }));
        auto all = run("SELECT id, name FROM people ORDER BY id");
        EXPECT_EQ(*all.asObject().find("rows"),
            Value(Array { Object { { "id", 1 }, { "name", "ADA" } }, Object { { "id", 10 }, { "name", "BO" } },
                Object { { "id", 11 }, { "name", "CY" } } }));
    }

    TEST_F(StatementTest, BlobsRoundTripAsBase64)
    {
        run("CREATE TABLE files(data BLOB)");
        run("INSERT INTO files VALUES (x'48656c6c6f00ff'), (zeroblob(0)), (randomblob(1000))");
        auto rows
            = run("SELECT data, hex(data) AS hex, length(data) AS size FROM files").asObject().find("rows")->asArray();
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(*rows[0].asObject().find("data"), Value("SGVsbG8A/w=="));
        EXPECT_EQ(*rows[1].asObject().find("data"), Value(""));
        EXPECT_EQ(rows[2].asObject().find("data")->asString().size(), 1336u);
    }

    TEST_F(StatementTest, RegexpFunction)
    {
        struct Case {
            char const* sql;
            Value expected;
        };
        Case const cases[] = {
            { "SELECT 'abc' REGEXP 'b' AS r", 1 },
            { "SELECT 'ABC' REGEXP 'b' AS r", 0 },
            { "SELECT 'abc' REGEXP '^b' AS r", 0 },
            { "SELECT 'abc' REGEXP '^a.c$' AS r", 1 },
            { "SELECT 'aaa' REGEXP 'a{3}|x+' AS r", 1 },
            { "SELECT regexp('[0-9]+', 'order 66') AS r", 1 },
            { "SELECT 12345 REGEXP '^[0-9]+$' AS r", 1 },
        };
        for (auto const& c : cases)
            EXPECT_EQ(*firstRow("app.db", c.sql).find("r"), c.expected) << c.sql;

        struct Failure {
            char const* sql;
            char const* message;
        };
        Failure const failures[] = {
            { "SELECT 'x' REGEXP '('", "error compiling regular expression" },
            { "SELECT NULL REGEXP 'a'", "SQL function regexp() called with invalid arguments." },
            { "SELECT 'a' REGEXP NULL", "SQL function regexp() called with invalid arguments." },
        };
        for (auto const& f : failures)
            EXPECT_EQ(run(f.sql), statementError(5, f.message)) << f.sql;
        EXPECT_EQ(run("SELECT regexp('a')"), statementError(5, "wrong number of arguments to function regexp()"));
    }

    TEST_F(StatementTest, RegexpOverRowsWithAChangingPattern)
    {
        run("CREATE TABLE words(word TEXT, pattern TEXT)");
        run("INSERT INTO words VALUES ('apple', '^a'), ('banana', '^a'), ('cherry', 'r+y$'), ('date', '(')");
        auto result = run("SELECT word FROM words WHERE CASE WHEN pattern = '(' THEN 0 ELSE word REGEXP pattern END");
        ASSERT_TRUE(result.isObject()) << "a statement error";
        EXPECT_EQ(*result.asObject().find("rows"),
            Value(Array { Object { { "word", "apple" } }, Object { { "word", "cherry" } } }));
        EXPECT_EQ(
            run("SELECT word REGEXP pattern FROM words"), statementError(5, "error compiling regular expression"));
    }

    TEST_F(StatementTest, StatementErrorsCarryWebSqlCodes)
    {
        run("CREATE TABLE u(id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL)");
        run("INSERT INTO u(name) VALUES ('a')");
        struct Case {
            char const* sql;
            Value expected;
        };
        Case const cases[] = {
            { "SELEC 1", statementError(5, "near \"SELEC\": syntax error") },
            { "SELECT * FROM missing", statementError(5, "no such table: missing") },
            { "INSERT INTO u(name) VALUES ('a')", statementError(6, "UNIQUE constraint failed: u.name") },
            { "INSERT INTO u(name) VALUES (NULL)", statementError(6, "NOT NULL constraint failed: u.name") },
            { "INSERT INTO u(id, name) VALUES ('x', 'b')", statementError(0, "datatype mismatch") },
        };
        for (auto const& c : cases)
            EXPECT_EQ(run(c.sql), c.expected) << c.sql;
    }

    TEST_F(StatementTest, FullDatabaseIsAQuotaError)
    {
        run("CREATE TABLE big(x)");
        run("PRAGMA max_page_count = 20");
        auto result = run("INSERT INTO big VALUES (zeroblob(100000))");
        EXPECT_EQ(result, statementError(4, "database or disk is full"));
    }

    TEST_F(StatementTest, StepFailureDropsTheRowsReadSoFar)
    {
        run("CREATE TABLE n(x)");
        run("INSERT INTO n VALUES (1), (2), ('bad'), (4)");
        EXPECT_EQ(
            run("SELECT x, abs(CASE WHEN x = 'bad' THEN -9223372036854775807 - 1 ELSE x END) FROM n ORDER BY rowid"),
            statementError(5, "integer overflow"));
    }

    TEST_F(StatementTest, ExecuteFailureTexts)
    {
        struct Case {
            Object options;
            char const* message;
        };
        Case const cases[] = {
            { Object { { "ex", Object { { "sql", "SELECT 1" } } } }, "You must specify database path" },
            { Object { { "dbargs", Object {} }, { "ex", Object { { "sql", "SELECT 1" } } } },
                "You must specify database path" },
            { Object { { "dbargs", dbargs("nope.db") }, { "ex", Object { { "sql", "SELECT 1" } } } },
                "No such database, you must open it first" },
            { Object { { "dbargs", dbargs("app.db") }, { "ex", Object {} } },
                "You must specify a sql query to execute" },
            { Object { { "dbargs", dbargs("app.db") } }, "You must specify a sql query to execute" },
        };
        for (auto const& c : cases) {
            auto answer = service().executeStatement(c.options);
            // Failures of a statement reach the script through success, like results.
            EXPECT_TRUE(answer.isOk()) << c.message;
            EXPECT_EQ(answer.value, Value(c.message));
        }
        // Text without a statement runs as nothing.
        EXPECT_EQ(run("  -- nothing here"), Value(Object { { "rows", Array {} }, { "rowsAffected", 0 } }));
    }

    TEST_F(StatementTest, BatchGoesOnPastAFailingStatement)
    {
        auto answer = service().executeBatch(Object {
            { "dbargs", dbargs("app.db") },
            { "executes",
                Array {
                    Object { { "qid", 1 }, { "sql", "CREATE TABLE t(x UNIQUE)" }, { "params", Array {} } },
                    Object { { "qid", "two" }, { "sql", "INSERT INTO nowhere VALUES (1)" } },
                    Object { { "qid", Object { { "n", 3 } } }, { "sql", "INSERT INTO t VALUES (?)" },
                        { "params", Array { 3 } } },
                    Object { { "sql", "SELECT x FROM t" } },
                } },
        });
        ASSERT_TRUE(answer.isOk());
        auto failure = statementError(5, "no such table: nowhere");
        EXPECT_EQ(answer.value,
            Value(Array {
                Object { { "qid", 1 }, { "type", "success" },
                    { "result", Object { { "rows", Array {} }, { "rowsAffected", 0 } } } },
                Object { { "qid", "two" }, { "type", "error" }, { "error", failure }, { "result", failure } },
                Object { { "qid", Object { { "n", 3 } } }, { "type", "success" },
                    { "result", Object { { "rows", Array {} }, { "rowsAffected", 1 }, { "insertId", 1 } } } },
                Object { { "qid", Value() }, { "type", "success" },
                    { "result",
                        Object {
                            { "rows", Array { Object { { "x", 3 } } } }, { "rowsAffected", 0 }, { "insertId", 1 } } } },
            }));
    }

    // The script receives statements' answers as JSON text written straight from SQLite: the
    // text must say exactly the value the host-value form gives, for every shape of result.
    class JsonAnswerTest : public DatabaseFixture {
    protected:
        void SetUp() override
        {
            DatabaseFixture::SetUp();
            // Two databases with the same content: statements that change them run once in each form.
            for (auto const* name : { "values.db", "json.db" }) {
                openDatabase(name);
                execute(name, "CREATE TABLE t(id INTEGER PRIMARY KEY, i, r, s, b, u UNIQUE)");
                execute(name,
                    "INSERT INTO t(i, r, s, b, u) VALUES (4294967296000, 0.25, 'päss \"q\" \\ \n', x'00ff', 1),"
                    " (-5, 1e308 * 10, '', zeroblob(0), 2), (NULL, -1e308 * 10, CAST(x'ff' AS TEXT), NULL, 3)");
            }
        }

        static Value statement(char const* name, Value sql, Value params = {})
        {
            Object ex { { "sql", std::move(sql) } };
            if (!params.isUndefined())
                ex.set("params", std::move(params));
            return Object { { "dbargs", dbargs(name) }, { "ex", std::move(ex) } };
        }
    };

    TEST_F(JsonAnswerTest, StatementTextSaysTheValue)
    {
        struct Case {
            Value sql;
            Value params;
        };
        Case const cases[] = {
            { "SELECT * FROM t ORDER BY id", {} },
            { "SELECT id, i AS id, s AS id FROM t ORDER BY id", {} },
            { "SELECT ? AS a, ? AS b, ? AS c, ? AS d", Array { 1, 2.5, "x", host::Null {} } },
            { "SELECT * FROM t WHERE 0", {} },
            { "INSERT INTO t(u) VALUES (?)", Array { 4 } },
            { "UPDATE t SET i = i + 1", {} },
            { "INSERT INTO t(u) VALUES (1)", {} },
            { "SELEC nothing", {} },
            { "SELECT * FROM \xff", {} },
            { "  -- no statement", {} },
            { 42, {} },
            { "SELECT 1", "not a list" },
        };
        for (auto const& c : cases) {
            auto const values = service().executeStatement(statement("values.db", c.sql, c.params));
            auto const json
                = service().executeStatement(statement("json.db", c.sql, c.params), storage::AnswerForm::JsonText);
            ASSERT_TRUE(json.isOk());
            ASSERT_FALSE(json.json.empty()) << storage::kv::describeValue(c.sql);
            EXPECT_EQ(host::parseJson(json.json), values.value)
                << storage::kv::describeValue(c.sql) << " " << json.json;
        }
        // Infinities arrive as such.
        auto const rows
            = host::parseJson(service()
                                  .executeStatement(statement("json.db", "SELECT r FROM t WHERE id IN (2, 3)"),
                                      storage::AnswerForm::JsonText)
                                  .json);
        ASSERT_TRUE(rows);
        EXPECT_EQ(*rows->asObject().find("rows"),
            Value(Array { Object { { "r", HUGE_VAL } }, Object { { "r", -HUGE_VAL } } }));
        // A missing database, in both forms.
        auto const missing
            = service().executeStatement(statement("other.db", "SELECT 1"), storage::AnswerForm::JsonText);
        EXPECT_EQ(host::parseJson(missing.json), Value("No such database, you must open it first"));
    }

    TEST_F(JsonAnswerTest, BatchTextSaysTheValue)
    {
        auto batch = [](char const* name, Value firstQid) {
            return Value(Object { { "dbargs", dbargs(name) },
                { "executes",
                    Array {
                        Object { { "qid", std::move(firstQid) }, { "sql", "INSERT INTO t(u) VALUES (?)" },
                            { "params", Array { 7 } } },
                        Object { { "qid", "two" }, { "sql", "INSERT INTO t(u) VALUES (7)" } },
                        Object { { "qid", Object { { "n", Array { 3 } } } }, { "sql", "SELECT id, s FROM t" } },
                        Object { { "qid", 4 }, { "sql", "INSERT INTO nowhere VALUES (1)" } },
                    } } });
        };
        auto const values = service().executeBatch(batch("values.db", 1));
        auto const json = service().executeBatch(batch("json.db", 1), storage::AnswerForm::JsonText);
        ASSERT_FALSE(json.json.empty());
        EXPECT_EQ(host::parseJson(json.json), values.value) << json.json;

        // A qid that JSON cannot say (undefined) keeps the whole answer in host values.
        auto const unsaid = service().executeBatch(batch("json.db", Value()), storage::AnswerForm::JsonText);
        EXPECT_TRUE(unsaid.json.empty());
        ASSERT_TRUE(unsaid.value.isArray());
        EXPECT_EQ(unsaid.value.asArray().size(), 4u);
        EXPECT_TRUE(unsaid.value.asArray()[0].asObject().find("qid")->isUndefined());
    }

    TEST_F(StatementTest, BatchTransactionsAreTheScriptsOwn)
    {
        run("CREATE TABLE t(x)");
        auto sql = [](char const* text) { return Value(Object { { "qid", 0 }, { "sql", text } }); };
        auto answer = service().executeBatch(Object {
            { "dbargs", dbargs("app.db") },
            { "executes",
                Array { sql("BEGIN"), sql("INSERT INTO t VALUES (1)"), sql("INSERT INTO bad VALUES (1)"),
                    sql("ROLLBACK") } },
        });
        ASSERT_EQ(answer.value.asArray().size(), 4u);
        EXPECT_EQ(*firstRow("app.db", "SELECT count(*) AS n FROM t").find("n"), Value(0));

        // Without a transaction of the batch's own, the statements before a failure stay.
        service().executeBatch(Object {
            { "dbargs", dbargs("app.db") },
            { "executes", Array { sql("INSERT INTO t VALUES (1)"), sql("INSERT INTO bad VALUES (1)") } },
        });
        EXPECT_EQ(*firstRow("app.db", "SELECT count(*) AS n FROM t").find("n"), Value(1));
    }

    TEST_F(StatementTest, BatchEntriesCarryTheExecuteFailureTexts)
    {
        auto entry = [](char const* message) {
            return Value(Object { { "qid", 7 }, { "type", "error" }, { "error", message }, { "result", message } });
        };
        Array const one { Object { { "qid", 7 }, { "sql", "SELECT 1" } } };
        EXPECT_EQ(service().executeBatch(Object { { "executes", one } }).value,
            Value(Array { entry("You must specify database path") }));
        EXPECT_EQ(service().executeBatch(Object { { "dbargs", dbargs("x.db") }, { "executes", one } }).value,
            Value(Array { entry("No such database, you must open it first") }));
        EXPECT_EQ(service()
                      .executeBatch(
                          Object { { "dbargs", dbargs("app.db") }, { "executes", Array { Object { { "qid", 7 } } } } })
                      .value,
            Value(Array { entry("You must specify a sql query to execute") }));
    }

    TEST_F(StatementTest, ParamsAndExecutesThatAreNotListsAreRefused)
    {
        run("CREATE TABLE t(x)");
        auto const badParams = statementError(5, "params must be a list of values");
        Value const notLists[] = { Value(5), Value("a"), Value(true), Value(Object { { "0", 1 } }) };
        for (auto const& params : notLists) {
            auto answer = service().executeStatement(Object { { "dbargs", dbargs("app.db") },
                { "ex", Object { { "sql", "INSERT INTO t VALUES (?)" }, { "params", params } } } });
            EXPECT_TRUE(answer.isOk());
            EXPECT_EQ(answer.value, badParams);

            auto batch = service().executeBatch(Object { { "dbargs", dbargs("app.db") },
                { "executes",
                    Array { Object { { "qid", 1 }, { "sql", "INSERT INTO t VALUES (?)" }, { "params", params } } } } });
            EXPECT_EQ(batch.value,
                Value(Array {
                    Object { { "qid", 1 }, { "type", "error" }, { "error", badParams }, { "result", badParams } } }));
        }
        EXPECT_EQ(*firstRow("app.db", "SELECT count(*) AS n FROM t").find("n"), Value(0)) << "nothing ran";
        // Absent or null params mean a statement without parameters.
        for (auto const& params : { Value(), Value(host::Null {}) }) {
            auto answer = service().executeStatement(Object { { "dbargs", dbargs("app.db") },
                { "ex", Object { { "sql", "SELECT 1 AS one" }, { "params", params } } } });
            EXPECT_EQ(
                answer.value, Value(Object { { "rows", Array { Object { { "one", 1 } } } }, { "rowsAffected", 0 } }));
        }

        auto const badExecutes = statementError(5, "executes must be a list of statements");
        Value const executes[]
            = { Value(), Value(host::Null {}), Value(1), Value("SELECT 1"), Value(Object { { "sql", "SELECT 1" } }) };
        for (auto const& list : executes) {
            Object options { { "dbargs", dbargs("app.db") } };
            if (!list.isUndefined())
                options.set("executes", list);
            auto answer = service().executeBatch(options);
            EXPECT_FALSE(answer.isOk());
            EXPECT_EQ(answer.value, badExecutes);
        }
    }

}
}

namespace fernwick::test {
namespace {

    using host::Array;
    using host::Object;
    using host::Value;

    using RepeatedStatementTest = DatabaseFixture;

    TEST_F(RepeatedStatementTest, RunningATextAgainStartsFromFreshParameters)
    {
        openDatabase("app.db");
        auto first = firstRow("app.db", "SELECT ?1 AS a, ?2 AS b", Array { 1, 2 });
        EXPECT_EQ(*first.find("b"), Value(2));
        auto second = firstRow("app.db", "SELECT ?1 AS a, ?2 AS b", Array { 3 });
        EXPECT_EQ(*second.find("a"), Value(3));
        EXPECT_EQ(*second.find("b"), Value(host::Null {}));
    }

    TEST_F(RepeatedStatementTest, FinishedStatementsHoldNoLock)
    {
        openDatabase("app.db");
        openDatabase("other.db");
        execute("other.db", "CREATE TABLE t(x)");
        execute("other.db", "INSERT INTO t VALUES (1), (2)");
        execute("app.db", "CREATE TABLE t(x)");
        execute("app.db", "INSERT INTO t VALUES (1), (2)");
        ASSERT_TRUE(
            service().attach(Object { { "path", "app.db" }, { "dbName", "other.db" }, { "dbAlias", "o" } }).isOk());
        firstRow("app.db", "SELECT x FROM t");
        firstRow("app.db", "SELECT x FROM o.t");
        firstRow("app.db", "SELECT x FROM t WHERE x REGEXP '1'");

        // Another process can check the log into the file completely: no reader is left behind.
        EXPECT_EQ(sqliteShell(localDatabaseFolder() / "app.db", "PRAGMA wal_checkpoint(TRUNCATE);"), "0|0|0");
        // Detaching needs every statement on the attached file to be finished.
        EXPECT_TRUE(execute("app.db", "DETACH DATABASE o").asObject().contains("rows"));
        EXPECT_EQ(execute("app.db", "SELECT x FROM o.t"),
            Value(Object { { "code", 5 }, { "message", "no such table: o.t" } }));
    }

}
}

namespace fernwick::test {

// The text of a list or object in a column, which stored rows already hold, so each byte here
// matters.
TEST(ColumnText, KeepsTheBytesStoredRowsHold)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const infinity = std::numeric_limits<double>::infinity();
    struct Case {
        host::Value value;
        std::string expected;
    };
    Case const cases[] = {
        { host::Array { true, false, host::Value(), host::Value(host::Null {}) }, "[1,0,null,null]" },
        { host::Object { { "q\"", "a\\b\nc/" } }, "{\"q\\\"\":\"a\\\\b\nc/\"}" },
        { host::Array { nan, infinity, -infinity, 7.0, 0.5 }, "[nan,inf,-inf,7,0.5]" },
        { host::Object { { "k", host::Array { std::string("\xff") } } }, "{\"k\":[\"\xff\"]}" },
    };
    for (auto const& c : cases) {
        std::string text;
        storage::appendColumnText(c.value, text);
        EXPECT_EQ(text, c.expected);
    }
}

}
