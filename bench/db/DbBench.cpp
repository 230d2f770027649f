// The database service on the benchmark workload (workload.js), twice: called directly from C++
// (SQLite plus building host values) and from a script (adding the thread hops and the
// conversion to script objects); and, as the floor for both, the same workload on SQLite's C API
// with nothing around it. Each side runs the workload ROUNDS times on a fresh table and
// keeps the median of each timing; the statements' parameters are made inside the timed parts. Prints readable lines,
// then one JSON line of milliseconds.
//   bench_db WORKLOAD_JS [ROWS] [LOOKUPS] [ROUNDS]

#include "host/Queues.h"
#include "host/Runtime.h"
#include "modules/db/DatabaseService.h"
#include "modules/db/RNDatabase.h"
#include "platform/linux/Allocator.h"
#include "platform/linux/MainLoopQt.h"

#include <sqlite3.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace fernwick;
using host::Array;
using host::Object;
using host::Value;
using Clock = std::chrono::steady_clock;

namespace {

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Timings {
    double insertMs = 0;
    double selectMs = 0;
    double lookupMs = 0;
};

Value statement(std::string sql, Array params = {})
{
    return Object { { "dbargs", Object { { "dbname", "native.db" } } },
        { "ex", Object { { "sql", std::move(sql) }, { "params", std::move(params) } } } };
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The same statements as workload.js, written out in C++.
Timings runNative(int rows, int lookups, int rounds)
{
    storage::DatabaseService service;
    service.open(Object { { "name", "native.db" } });
    std::vector<double> inserts, selects, lookupTimes;
    for (int round = 0; round < rounds; ++round) {
        service.executeStatement(statement("DROP TABLE IF EXISTS items"));
        service.executeStatement(
            statement("CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, value REAL, count INTEGER)"));

        // The statements and their parameters are made inside the timed part, as on every side.
        auto start = Clock::now();
        Array executes;
        executes.reserve(static_cast<std::size_t>(rows) + 2);
        executes.push_back(Object { { "qid", 0 }, { "sql", "BEGIN" } });
        // Built member by member and moved in, as a native caller would: a braced list copies
        // every member once more.
        for (int i = 0; i < rows; ++i) {
            Array params;
            params.reserve(3);
            params.emplace_back("item number " + std::to_string(i));
            params.emplace_back(Value::fromNumber(i * 0.25));
            params.emplace_back(i);
            Object execute;
            execute.reserve(3);
            execute.appendNew("qid", i);
            execute.appendNew("sql", "INSERT INTO items(name, value, count) VALUES (?, ?, ?)");
            execute.appendNew("params", std::move(params));
            executes.emplace_back(std::move(execute));
        }
        executes.push_back(Object { { "qid", 0 }, { "sql", "COMMIT" } });
        Value batch
            = Object { { "dbargs", Object { { "dbname", "native.db" } } }, { "executes", std::move(executes) } };
        auto inserted = service.executeBatch(batch);
        inserts.push_back(millisecondsSince(start));
        if (inserted.value.asArray().size() != static_cast<std::size_t>(rows) + 2)
            throw std::runtime_error("native insert");

        start = Clock::now();
        auto all = service.executeStatement(statement("SELECT * FROM items"));
        selects.push_back(millisecondsSince(start));
        if (all.value.asObject().find("rows")->asArray().size() != static_cast<std::size_t>(rows))
            throw std::runtime_error("native select");

        start = Clock::now();
        for (int i = 0; i < lookups; ++i) {
            auto one = service.executeStatement(
                statement("SELECT * FROM items WHERE id = ?", Array { 1 + (i * 7919) % rows }));
            if (one.value.asObject().find("rows")->asArray().size() != 1)
                throw std::runtime_error("native lookup");
        }
        lookupTimes.push_back(millisecondsSince(start));
    }
    service.close(Object { { "path", "native.db" } });
    return { median(inserts), median(selects), median(lookupTimes) };
}

// The same workload on SQLite's C API with nothing around it: one prepared statement per SQL
// text, parameters bound from values made inside the timed loop, every column of every row read
// (text, real and integer) and nothing built from them. No wrapper of this SQLite can be faster;
// the other sides are read against it.
Timings runDirect(int rows, int lookups, int rounds)
{
    auto const file = std::filesystem::path(getenv("HOME")) / "direct.db";
    sqlite3* opened = nullptr;
    if (sqlite3_open(file.c_str(), &opened) != SQLITE_OK)
        throw std::runtime_error("direct open");
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(opened, &sqlite3_close);
    auto exec = [&](char const* sql) {
        if (sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("direct: ") + sqlite3_errmsg(db.get()));
    };
    auto prepare = [&](char const* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db.get(), sql, -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("direct: ") + sqlite3_errmsg(db.get()));
        return std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>(statement, &sqlite3_finalize);
    };
    // Reads every column of the current row; the sum keeps the reads from being optimised away.
    std::size_t touched = 0;
    auto readRow = [&](sqlite3_stmt* statement) {
        touched += static_cast<std::size_t>(sqlite3_column_int64(statement, 0));
        touched += static_cast<std::size_t>(sqlite3_column_bytes(statement, 1));
        touched += sqlite3_column_text(statement, 1) ? 1 : 0;
        touched += static_cast<std::size_t>(sqlite3_column_double(statement, 2));
        touched += static_cast<std::size_t>(sqlite3_column_int64(statement, 3));
    };
    exec("PRAGMA journal_mode=WAL; PRAGMA cache_size=-16000;");
    std::vector<double> inserts, selects, lookupTimes;
    for (int round = 0; round < rounds; ++round) {
        exec("DROP TABLE IF EXISTS items");
        exec("CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, value REAL, count INTEGER)");

        auto start = Clock::now();
        auto insert = prepare("INSERT INTO items(name, value, count) VALUES (?, ?, ?)");
        exec("BEGIN");
        for (int i = 0; i < rows; ++i) {
            auto const name = "item number " + std::to_string(i);
            sqlite3_bind_text(insert.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(insert.get(), 2, i * 0.25);
            sqlite3_bind_int64(insert.get(), 3, i);
            if (sqlite3_step(insert.get()) != SQLITE_DONE)
                throw std::runtime_error("direct insert");
            sqlite3_reset(insert.get());
        }
        exec("COMMIT");
        inserts.push_back(millisecondsSince(start));

        start = Clock::now();
        auto all = prepare("SELECT * FROM items");
        int found = 0;
        while (sqlite3_step(all.get()) == SQLITE_ROW) {
            readRow(all.get());
            ++found;
        }
        selects.push_back(millisecondsSince(start));
        if (found != rows)
            throw std::runtime_error("direct select");

        start = Clock::now();
        auto one = prepare("SELECT * FROM items WHERE id = ?");
        for (int i = 0; i < lookups; ++i) {
            sqlite3_bind_int64(one.get(), 1, 1 + (static_cast<sqlite3_int64>(i) * 7919) % rows);
            if (sqlite3_step(one.get()) != SQLITE_ROW)
                throw std::runtime_error("direct lookup");
            readRow(one.get());
            sqlite3_reset(one.get());
        }
        lookupTimes.push_back(millisecondsSince(start));
    }
    if (touched == 0)
        throw std::runtime_error("direct: nothing read");
    return { median(inserts), median(selects), median(lookupTimes) };
}

std::string readFile(std::filesystem::path const& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Timings runScript(std::string const& workload, int rows, int lookups, int rounds)
{
    std::promise<Value> reported;
    host::Runtime::Options options;
    options.moduleClasses = std::vector<host::ModuleClass> { { "RNDatabase",
        [] { return std::unique_ptr<host::Module>(std::make_unique<storage::RNDatabase>()); } } };
    options.reporter = [&](Value value) { reported.set_value(std::move(value)); };
    auto runtime = host::Runtime::create(std::move(options));
    runtime->start();
    runtime->evaluate(workload, "workload.js");
    runtime->evaluate(R"(
        (async function (rows, lookups, rounds) {
          var db = modules.RNDatabase;
          var call = function (method, options) {
            return new Promise(function (resolve, reject) { db[method](options, resolve, reject); });
          };
          var on = { dbname: 'script.db' };
          var statement = function (sql, params) { return call('executeStatement', { dbargs: on, ex: { sql: sql, params: params || [] } }); };
          var median = function (list) { return list.slice().sort(function (a, b) { return a - b; })[list.length >> 1]; };
          try {
            await call('open', { name: 'script.db' });
            var inserts = [], selects = [], lookupTimes = [];
            for (var round = 0; round < rounds; round++) {
              await statement('DROP TABLE IF EXISTS items');
              await statement(Workload.schema);
              var start = Date.now();
              var executes = [{ qid: 0, sql: 'BEGIN' }];
              for (var i = 0; i < rows; i++) executes.push({ qid: i, sql: Workload.insert, params: Workload.row(i) });
              executes.push({ qid: 0, sql: 'COMMIT' });
              var entries = await call('executeBatch', { dbargs: on, executes: executes });
              inserts.push(Date.now() - start);
              if (entries.length !== rows + 2 || entries[1].type !== 'success') throw new Error('insert: ' + entries.length + ' entries, second ' + JSON.stringify(entries[1]));
              executes = entries = null;

              start = Date.now();
              var all = await statement(Workload.selectAll);
              selects.push(Date.now() - start);
              if (all.rows.length !== rows || all.rows[rows - 1].count !== rows - 1) throw new Error('select');
              all = null;

              start = Date.now();
              for (var i = 0; i < lookups; i++) {
                var one = await statement(Workload.selectOne, [Workload.lookupId(i, rows)]);
                if (one.rows.length !== 1) throw new Error('lookup');
              }
              lookupTimes.push(Date.now() - start);
            }
            await call('close', { path: 'script.db' });
            __fernwickNative.report({ insertMs: median(inserts), selectMs: median(selects), lookupMs: median(lookupTimes) });
          } catch (e) {
            __fernwickNative.report({ error: String(e && e.message || e) });
          }
        }))" + std::string("(")
            + std::to_string(rows) + ", " + std::to_string(lookups) + ", " + std::to_string(rounds) + ")",
        "bench");
    auto value = reported.get_future().get();
    runtime->stop();
    auto const& report = value.asObject();
    if (auto const* error = report.find("error"))
        throw std::runtime_error("script: " + error->asString());
    return { report.find("insertMs")->asDouble(), report.find("selectMs")->asDouble(),
        report.find("lookupMs")->asDouble() };
}

void print(char const* side, Timings const& t, int rows, int lookups)
{
    std::printf(
        "%-8s insert %8.1f ms (%9.0f rows/s)   select all %8.1f ms (%9.0f rows/s)   lookups %8.1f ms (%7.0f rows/s)\n",
        side, t.insertMs, rows / t.insertMs * 1000, t.selectMs, rows / t.selectMs * 1000, t.lookupMs,
        lookups / t.lookupMs * 1000);
}

}

int main(int argc, char** argv)
{
    platform::useOneHeapForAllThreads();
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_db WORKLOAD_JS [ROWS] [LOOKUPS] [ROUNDS]\n");
        return 2;
    }
    int const rows = argc > 2 ? std::atoi(argv[2]) : 100000;
    int const lookups = argc > 3 ? std::atoi(argv[3]) : 10000;
    int const rounds = std::max(1, argc > 4 ? std::atoi(argv[4]) : 5);
    auto workload = readFile(argv[1]);

    // The service's folders go to a fresh temporary home.
    auto home = std::filesystem::temp_directory_path() / ("db-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);

    QCoreApplication app(argc, argv);
    host::MainQueue::install(std::make_shared<platform::MainLoopQt>());
    int status = 0;
    try {
        // The service sets the library up at its first use (no locks of its own per connection, no
        // count of allocated memory), which SQLite allows only before anything else uses it; the
        // C API side then runs with the same settings.
        auto native = runNative(rows, lookups, rounds);
        auto direct = runDirect(rows, lookups, rounds);
        auto script = runScript(workload, rows, lookups, rounds);
        print("C API", direct, rows, lookups);
        print("native", native, rows, lookups);
        print("script", script, rows, lookups);
        auto json = [](Timings const& t) {
            char text[128];
            std::snprintf(text, sizeof text, "{\"insertMs\":%.3f,\"selectMs\":%.3f,\"lookupMs\":%.3f}", t.insertMs,
                t.selectMs, t.lookupMs);
            return std::string(text);
        };
        std::printf("{\"sqlite\":\"%s\",\"direct\":%s,\"native\":%s,\"script\":%s}\n", sqlite3_libversion(),
            json(direct).c_str(), json(native).c_str(), json(script).c_str());
    } catch (std::exception const& e) {
        std::fprintf(stderr, "bench_db: %s\n", e.what());
        status = 1;
    }
    host::MainQueue::shutdown();
    host::GlobalQueue::drain();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}
