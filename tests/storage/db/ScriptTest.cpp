// The database service called from a script, through the host's conversion of values both ways.

#include "DatabaseFixture.h"

#include "storage/db/RNDatabase.h"
#include "support/ScriptHarness.h"

namespace fernwick::test {
namespace {

using host::Array;
using host::Object;
using host::Value;

using ScriptTest = DatabaseFixture;

TEST_F(ScriptTest, ScriptOpensWritesAndReadsBack)
{
    ScriptHarness harness({ moduleClass<storage::RNDatabase>("RNDatabase") });
    harness.run(R"(
        var db = NativeModules.RNDatabase;
        globalThis.call = function (method, options) {
            return new Promise(function (resolve) {
                db[method](options, function (v) { resolve({ ok: v }); }, function (e) { resolve({ error: e }); });
            });
        };
        globalThis.on = { dbname: 'app.db' };
    )");

    auto opened = harness.await("call('open', { name: 'app.db' })");
    EXPECT_EQ(opened.value, Value(Object { { "ok", "Database opened" } }));

    auto batch = harness.await(R"(call('executeBatchInBackground', { dbargs: on, executes: [
        { qid: 1, sql: 'CREATE TABLE t(id INTEGER PRIMARY KEY, n, r, s, b, big)' },
        { qid: 2, sql: 'INSERT INTO t(n, r, s, b, big) VALUES (?, ?, ?, ?, ?)',
          params: [7, 7.5, 'päss', true, 2 ** 40] },
        { qid: 'x', sql: 'INSERT INTO nowhere VALUES (1)' },
    ] }))");
    auto failure = Value(Object { { "code", 5 }, { "message", "no such table: nowhere" } });
    EXPECT_EQ(batch.value,
        Value(Object { { "ok",
            Array {
                Object { { "qid", 1 }, { "type", "success" }, { "result", Object { { "rows", Array {} }, { "rowsAffected", 0 } } } },
                Object { { "qid", 2 }, { "type", "success" },
                    { "result", Object { { "rows", Array {} }, { "rowsAffected", 1 }, { "insertId", 1 } } } },
                Object { { "qid", "x" }, { "type", "error" }, { "error", failure }, { "result", failure } },
            } } }));

    auto read = harness.await(R"(call('executeStatement', { dbargs: on, ex: { sql:
        "SELECT typeof(n) AS tn, typeof(r) AS tr, typeof(b) AS tb, n, r, s, b, big, x'0102' AS blob FROM t" } }))");
    EXPECT_EQ(read.value,
        Value(Object { { "ok",
            Object { { "rows",
                         Array { Object { { "tn", "integer" }, { "tr", "real" }, { "tb", "text" }, { "n", 7 }, { "r", 7.5 },
                             { "s", "päss" }, { "b", "1" }, { "big", std::int64_t { 1 } << 40 }, { "blob", "AQI=" } } } },
                { "rowsAffected", 0 }, { "insertId", 1 } } } }));

    auto closed = harness.await("call('close', { path: 'other.db' })");
    EXPECT_EQ(closed.value, Value(Object { { "error", "Specified db was not open" } }));
    auto echoed = harness.await("call('echo', { value: [1, 'two', null] })");
    EXPECT_EQ(echoed.value, Value(Object { { "ok", Array { 1, "two", host::Null {} } } }));
}

}
}
