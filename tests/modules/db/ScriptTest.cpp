// The database service called from a script, through the host's conversion of values both ways.

#include "DatabaseFixture.h"

#include "modules/db/RNDatabase.h"
#include "support/ScriptHarness.h"

#include <fstream>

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
        var db = modules.RNDatabase;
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
                    Object { { "qid", 1 }, { "type", "success" },
                        { "result", Object { { "rows", Array {} }, { "rowsAffected", 0 } } } },
                    Object { { "qid", 2 }, { "type", "success" },
                        { "result", Object { { "rows", Array {} }, { "rowsAffected", 1 }, { "insertId", 1 } } } },
                    Object { { "qid", "x" }, { "type", "error" }, { "error", failure }, { "result", failure } },
                } } }));

        auto read = harness.await(R"(call('executeStatement', { dbargs: on, ex: { sql:
        "SELECT typeof(n) AS tn, typeof(r) AS tr, typeof(b) AS tb, n, r, s, b, big, x'0102' AS blob FROM t" } }))");
        EXPECT_EQ(read.value,
            Value(Object { { "ok",
                Object { { "rows",
                             Array { Object { { "tn", "integer" }, { "tr", "real" }, { "tb", "text" }, { "n", 7 },
                                 { "r", 7.5 }, { "s", "päss" }, { "b", "1" }, { "big", std::int64_t { 1 } << 40 },
                                 { "blob", "AQI=" } } } },
                    { "rowsAffected", 0 }, { "insertId", 1 } } } }));

        auto closed = harness.await("call('close', { path: 'other.db' })");
        EXPECT_EQ(closed.value, Value(Object { { "error", "Specified db was not open" } }));
        auto echoed = harness.await("call('echo', { value: [1, 'two', null] })");
        EXPECT_EQ(echoed.value, Value(Object { { "ok", Array { 1, "two", host::Null {} } } }));
    }

}
}

namespace fernwick::test {
namespace {

    std::string sourceFile(std::filesystem::path const& relative)
    {
        std::ifstream in(std::filesystem::path(FERNWICK_TEST_DATA_DIR).parent_path() / relative);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    using DemoPanelTest = DatabaseFixture;

    // Every button of the demo's database panel, pressed in order with the panel's own inputs.
    TEST_F(DemoPanelTest, EveryActionAnswers)
    {
        ScriptHarness harness({ moduleClass<storage::RNDatabase>("RNDatabase") });
        // The panel is a module whose default export is the panel's description; run as a script, it
        // leaves that description in a global instead.
        auto panel = sourceFile("js/demo/panels/database.js");
        auto exported = panel.find("export default {");
        ASSERT_NE(exported, std::string::npos);
        panel.replace(exported, std::string("export default").size(), "globalThis.panel =");
        harness.run(panel);
        harness.run(R"(
        globalThis.inputs = {};
        panel.inputs.forEach(function (input) { inputs[input.name] = input.value; });
        globalThis.press = function (label) {
            var action = panel.actions.filter(function (a) { return a.label.indexOf(label) === 0; })[0];
            return Promise.resolve(action.run(inputs)).then(function (v) { return { ok: v }; },
                function (e) { return { error: e.message }; });
        };
    )");
        auto press = [&](std::string const& label) { return harness.await("press('" + label + "')").value; };

        EXPECT_EQ(press("open"), Value(Object { { "ok", "Database opened" } }));
        auto batch = press("executeBatch(");
        ASSERT_TRUE(batch.isObject() && batch.asObject().contains("ok"));
        auto const& entries = batch.asObject().find("ok")->asArray();
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_EQ(*entries[2].asObject().find("type"), Value("error"));
        EXPECT_EQ(*entries[3].asObject().find("type"), Value("success"));

        auto rows = press("executeStatement(");
        EXPECT_EQ(rows,
            Value(Object { { "ok",
                Object { { "rows", Array { Object { { "name", "first" }, { "note", "hello" } } } },
                    { "rowsAffected", 0 }, { "insertId", 2 } } } }));
        EXPECT_EQ(press("executeStatementInBackground"), rows);
        EXPECT_TRUE(press("executeBatchInBackground").asObject().contains("ok"));
        EXPECT_EQ(press("attach"), Value(Object { { "error", "Specified db for ALIAS was not open" } }));
        EXPECT_EQ(press("echo"), Value(Object { { "ok", "demo.db" } }));
        EXPECT_EQ(press("close"), Value(Object { { "ok", "DB closed" } }));
        EXPECT_EQ(press("delete"), Value(Object { { "ok", "DB deleted" } }));
        EXPECT_EQ(press("delete"), Value(Object { { "error", "The database does not exist on that path" } }));
    }

}
}
