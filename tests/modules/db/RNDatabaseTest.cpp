#include "DatabaseFixture.h"

#include "host/ModuleRegistry.h"
#include "host/Queues.h"
#include "modules/db/RNDatabase.h"

#include <atomic>
#include <map>
#include <mutex>

namespace fernwick::test {
namespace {

    using host::Array;
    using host::Object;
    using host::Value;

    // What one call's callbacks received: how often each was called, and the last values.
    struct CallRecord {
        int successes = 0;
        int errors = 0;
        std::vector<Value> values;
    };

    class Recorder {
    public:
        // A success/error pair for call `id`.
        std::pair<host::Callback, host::Callback> callbacks(int id)
        {
            auto record = [this, id](bool success) {
                return host::Callback([this, id, success](std::vector<Value> values) {
                    std::lock_guard lock(m_mutex);
                    auto& call = m_calls[id];
                    (success ? call.successes : call.errors)++;
                    call.values = std::move(values);
                    ++m_answers;
                });
            };
            return { record(true), record(false) };
        }
        [[nodiscard]] int answers() const { return m_answers.load(); }
        [[nodiscard]] CallRecord call(int id) const
        {
            std::lock_guard lock(m_mutex);
            auto found = m_calls.find(id);
            return found == m_calls.end() ? CallRecord {} : found->second;
        }
        [[nodiscard]] std::map<int, CallRecord> calls() const
        {
            std::lock_guard lock(m_mutex);
            return m_calls;
        }

    private:
        mutable std::mutex m_mutex;
        std::map<int, CallRecord> m_calls;
        std::atomic<int> m_answers { 0 };
    };

    class ModuleTest : public DatabaseFixture {
    protected:
        void SetUp() override
        {
            DatabaseFixture::SetUp();
            m_module = std::make_unique<storage::RNDatabase>(
                std::shared_ptr<storage::DatabaseService>(&service(), [](auto*) {}));
            for (auto& record : m_module->methods())
                m_records.emplace(host::methodScriptName(record), std::move(record));
        }
        void TearDown() override
        {
            host::GlobalQueue::drain();
            m_module.reset();
            DatabaseFixture::TearDown();
        }

        // Calls a method the way the host does: through its record, with the options as the one argument.
        void call(std::string const& method, Value options, int id)
        {
            auto found = m_records.find(method);
            ASSERT_NE(found, m_records.end()) << method;
            auto const& invoker = std::get<host::CallbackInvoker>(found->second.invoke);
            auto [success, error] = recorder.callbacks(id);
            invoker.method(host::Arguments({ std::move(options) }), success, error);
        }

        Recorder recorder;
        std::unique_ptr<storage::RNDatabase> m_module;
        std::map<std::string, host::MethodRecord> m_records;
    };

    TEST_F(ModuleTest, IsRegisteredWithNineCallbackMethods)
    {
        auto classes = host::registeredModuleClasses();
        auto found
            = std::find_if(classes.begin(), classes.end(), [](auto const& c) { return c.className == "RNDatabase"; });
        ASSERT_NE(found, classes.end());
        auto module = found->create();
        EXPECT_EQ(host::moduleScriptName(*module, found->className), "RNDatabase");
        EXPECT_EQ(module->methodQueue(), host::MethodQueue::OwnSerial);

        std::vector<std::string> names;
        for (auto const& record : module->methods()) {
            names.push_back(host::methodScriptName(record));
            ASSERT_TRUE(std::holds_alternative<host::CallbackInvoker>(record.invoke)) << names.back();
            EXPECT_EQ(std::get<host::CallbackInvoker>(record.invoke).count, host::CallbackCount::Two);
            EXPECT_FALSE(record.isSynchronous);
        }
        EXPECT_EQ(names,
            (std::vector<std::string> { "open", "close", "attach", "delete", "executeBatch", "executeBatchInBackground",
                "executeStatement", "executeStatementInBackground", "echo" }));
    }

    TEST_F(ModuleTest, AnswersGoToSuccessOrErrorWithOneValue)
    {
        LogCapture log;
        call("open", Object { { "name", "app.db" } }, 1);
        call("close", Object { { "path", "other.db" } }, 2);
        call("echo", Object { { "value", "ping" } }, 3);
        call("delete", Object {}, 4);
        call("open", Value(), 5);

        struct Expected {
            int id;
            bool success;
            Value value;
        };
        Expected const expected[] = {
            { 1, true, "Database opened" },
            { 2, false, "Specified db was not open" },
            { 3, true, "ping" },
            { 4, false, "You must specify database path" },
            { 5, true, "You must specify database name" },
        };
        for (auto const& e : expected) {
            auto record = recorder.call(e.id);
            EXPECT_EQ(record.successes + record.errors, 1) << e.id;
            EXPECT_EQ(record.successes, e.success ? 1 : 0) << e.id;
            EXPECT_EQ(record.values, std::vector<Value> { e.value }) << e.id;
        }
        EXPECT_EQ(log.levelOf("Good news: SQLite is thread safe!"), platform::LogLevel::Info)
            << "logged at information level: the terminal shows it only when asked for everything";
    }

    TEST_F(ModuleTest, BackgroundVariantsAnswerFromTheGlobalQueue)
    {
        call("open", Object { { "name", "app.db" } }, 1);
        call("executeStatementInBackground",
            Object { { "dbargs", dbargs("app.db") },
                { "ex", Object { { "sql", "SELECT ? + 1 AS n" }, { "params", Array { 41 } } } } },
            2);
        call("executeBatchInBackground",
            Object { { "dbargs", dbargs("app.db") },
                { "executes", Array { Object { { "qid", 9 }, { "sql", "SELECT 2 AS n" } } } } },
            3);
        ASSERT_TRUE(pumpUntil([&] { return recorder.answers() == 3; }));
        EXPECT_EQ(recorder.call(2).values,
            (std::vector<Value> { Object { { "rows", Array { Object { { "n", 42 } } } }, { "rowsAffected", 0 } } }));
        EXPECT_EQ(recorder.call(3).values,
            (std::vector<Value> { Array { Object { { "qid", 9 }, { "type", "success" },
                { "result", Object { { "rows", Array { Object { { "n", 2 } } } }, { "rowsAffected", 0 } } } } } }));
    }

    // Background batches, each one transaction, run on the global queue while foreground statements
    // and background statements go in. If two operations ever overlapped on the connection, a
    // foreground row would land inside a batch's run of rows, or a BEGIN would fail inside another
    // batch's transaction.
    TEST_F(ModuleTest, BackgroundAndForegroundWorkNeverOverlap)
    {
        call("open", Object { { "name", "app.db" } }, 0);
        call("executeStatement",
            Object { { "dbargs", dbargs("app.db") }, { "ex", Object { { "sql", "CREATE TABLE log(who TEXT)" } } } }, 0);

        constexpr int batches = 12;
        constexpr int rowsPerBatch = 40;
        constexpr int foreground = 60;
        auto statement = [](std::string sql) {
            return Value(Object { { "dbargs", dbargs("app.db") }, { "ex", Object { { "sql", std::move(sql) } } } });
        };

        int id = 100;
        for (int b = 0; b < batches; ++b) {
            Array executes;
            auto add = [&](std::string sql) { executes.push_back(Object { { "qid", b }, { "sql", std::move(sql) } }); };
            add("BEGIN");
            add("INSERT INTO log VALUES ('start " + std::to_string(b) + "')");
            for (int r = 0; r < rowsPerBatch; ++r)
                add("INSERT INTO log VALUES ('batch " + std::to_string(b) + "')");
            add("INSERT INTO log VALUES ('end " + std::to_string(b) + "')");
            add("COMMIT");
            call("executeBatchInBackground",
                Object { { "dbargs", dbargs("app.db") }, { "executes", std::move(executes) } }, id++);
            for (int f = 0; f < foreground / batches; ++f) {
                call("executeStatement", statement("INSERT INTO log VALUES ('fg')"), id++);
                call("executeStatementInBackground", statement("INSERT INTO log VALUES ('bg')"), id++);
            }
        }
        int const expectedAnswers = 2 + id - 100;
        ASSERT_TRUE(pumpUntil([&] { return recorder.answers() >= expectedAnswers; }));
        host::GlobalQueue::drain();
        EXPECT_EQ(recorder.answers(), expectedAnswers);

        for (auto const& [callId, record] : recorder.calls()) {
            if (callId == 0)
                continue;
            EXPECT_EQ(record.successes, 1) << callId;
            EXPECT_EQ(record.errors, 0) << callId;
            ASSERT_EQ(record.values.size(), 1u);
            if (record.values[0].isArray()) {
                for (auto const& entry : record.values[0].asArray())
                    EXPECT_EQ(*entry.asObject().find("type"), Value("success")) << callId;
            } else {
                EXPECT_TRUE(record.values[0].asObject().contains("rows")) << callId;
            }
        }

        auto rows = execute("app.db", "SELECT who FROM log ORDER BY rowid").asObject().find("rows")->asArray();
        ASSERT_EQ(
            rows.size(), static_cast<std::size_t>(batches * (rowsPerBatch + 2) + 2 * batches * (foreground / batches)));
        std::string inside;
        for (auto const& row : rows) {
            auto const& who = row.asObject().find("who")->asString();
            if (who.starts_with("start ")) {
                EXPECT_EQ(inside, "");
                inside = who.substr(6);
            } else if (who.starts_with("end ")) {
                EXPECT_EQ(inside, who.substr(4));
                inside.clear();
            } else if (who.starts_with("batch ")) {
                EXPECT_EQ(inside, who.substr(6));
            } else {
                EXPECT_EQ(inside, "") << who << " ran inside a batch";
            }
        }
    }

}
}
