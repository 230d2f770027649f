// The cost of one module call, idle and on a loaded machine (busy-looping processes, twice as
// many as cores, started here), each beside an anchor measured under the same condition:
//
//   - a sequential promise call (await in a loop: script -> module queue -> resolve ->
//     continuation) beside the bare thread round trip: two plain threads handing a task to each
//     other through a mutex and a condition variable, the textbook hand-off;
//   - a key-value store call (listKeys of an empty store) beside the database's echo, both
//     callback methods of real modules;
//   - for reference, callback calls that carry a small object each way, as a database lookup does.
//
//   bench_host_calls [CALLS [ROUNDS]]      medians of ROUNDS rounds of CALLS calls per figure; each
//                                          ratio is the median of the rounds' ratios

#include "bench/common/BenchTable.h"
#include "host/Queues.h"
#include "host/Runtime.h"
#include "platform/linux/Allocator.h"
#include "platform/linux/MainLoopQt.h"
#include "storage/db/RNDatabase.h"
#include "storage/kv/KeyValueStoreModule.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

using namespace fernwick;
using Clock = std::chrono::steady_clock;

namespace {

class Ping final : public host::Module {
public:
    std::vector<host::MethodRecord> methods() override
    {
        return { host::promiseMethod("Ping:(Resolve)r rejecter:(Reject)j", this, &Ping::ping),
            host::callbackMethod(
                "Echo:(Object)options success:(Callback)success error:(Callback)error", this, &Ping::echo) };
    }
    void ping(host::Arguments, host::Promise promise) { promise.resolve(); }
    void echo(host::Arguments arguments, host::Callback success, host::Callback)
    {
        auto const* value = arguments[0].object() ? arguments[0].asObject().find("value") : nullptr;
        success({ value ? *value : host::Value() });
    }
};

// A plain thread with a task queue: it sleeps on a condition variable whenever it has nothing.
class Loop {
public:
    Loop()
        : m_thread([this] { run(); })
    {
    }
    ~Loop()
    {
        post({});
        m_thread.join();
    }
    void post(std::function<void()> task)
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
    }

private:
    void run()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            if (!task)
                return;
            task();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::thread m_thread;
};

double bareRoundTripMicros(int count)
{
    Loop js;
    Loop worker;
    std::promise<void> finished;
    std::function<void(int)> step = [&](int left) {
        if (left == 0) {
            finished.set_value();
            return;
        }
        worker.post([&, left] { js.post([&, left] { step(left - 1); }); });
    };
    auto const start = Clock::now();
    js.post([&] { step(count); });
    finished.get_future().wait();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

template<typename M> host::ModuleClass moduleClass(char const* name)
{
    return { name, [] { return std::unique_ptr<host::Module>(std::make_unique<M>()); } };
}

// Microseconds per call of `call` (a script expression that gives a promise), awaited in a loop
// after a warm-up.
double scriptCallMicros(int count, std::string const& call)
{
    std::promise<double> result;
    host::Runtime::Options options;
    options.moduleClasses
        = std::vector<host::ModuleClass> { moduleClass<Ping>("Ping"), moduleClass<storage::RNDatabase>("RNDatabase"),
              moduleClass<storage::kv::KeyValueStoreModule>("KeyValueStoreModule") };
    options.reporter = [&](host::Value value) { result.set_value(value.asDouble()); };
    auto runtime = host::Runtime::create(std::move(options));
    runtime->start();
    auto const warmUp = std::to_string(std::max(100, count / 10));
    runtime->evaluate("(async function () {"
                      "  for (var i = 0; i < "
            + warmUp + "; i++) await " + call
            + ";"
              "  var start = Date.now();"
              "  for (var i = 0; i < "
            + std::to_string(count) + "; i++) await " + call
            + ";"
              "  __fernwickNative.report((Date.now() - start) * 1000 / "
            + std::to_string(count)
            + ");"
              "})();",
        "bench");
    auto micros = result.get_future().get();
    runtime->stop();
    return micros;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string micros(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f us", value);
    return text;
}

struct Figure {
    char const* label;
    std::function<double()> measure;
    std::vector<double> rounds;
};

void runCondition(char const* condition, int count, int rounds)
{
    std::string const callback = "new Promise(function (resolve, reject) { ";
    std::string const small
        = "{ dbargs: { dbname: 'app.db' }, ex: { sql: 'SELECT * FROM items WHERE id = ?', params: [i] } }";
    std::string const row = "{ value: { rows: [{ id: i, name: 'item number 1234', value: 3.25, count: 1234 }],"
                            " rowsAffected: 0, insertId: 100000 } }";
    std::vector<Figure> figures {
        { "bare thread round trip", [&] { return bareRoundTripMicros(count); }, {} },
        { "sequential promise call", [&] { return scriptCallMicros(count, "NativeModules.Ping.Ping()"); }, {} },
        { "database echo call",
            [&] {
                return scriptCallMicros(
                    count, callback + "NativeModules.RNDatabase.echo({ value: 1 }, resolve, reject); })");
            },
            {} },
        { "key-value listKeys call (empty store)",
            [&] { return scriptCallMicros(count, callback + "NativeModules.KeyValueStore.listKeys(resolve); })"); },
            {} },
        { "callback call, {} in, nothing back",
            [&] { return scriptCallMicros(count, callback + "NativeModules.Ping.Echo({}, resolve, reject); })"); },
            {} },
        { "callback call, a lookup's options in",
            [&] {
                return scriptCallMicros(
                    count, callback + "NativeModules.Ping.Echo(" + small + ", resolve, reject); })");
            },
            {} },
        { "callback call, a one-row result in and back",
            [&] {
                return scriptCallMicros(count, callback + "NativeModules.Ping.Echo(" + row + ", resolve, reject); })");
            },
            {} },
    };
    // Rounds alternate between the figures, so that a change in the machine's load meets all.
    for (int round = 0; round < rounds; ++round)
        for (auto& figure : figures)
            figure.rounds.push_back(figure.measure());
    std::printf("-- %s (median of %d rounds of %d calls each)\n", condition, rounds, count);
    for (auto const& figure : figures)
        std::printf("%-46s %9.2f us\n", figure.label, median(figure.rounds));
    // Each ratio is the median of the rounds' ratios: a call set against the anchor measured just
    // before it, so that a change in the machine's load between rounds (other programs coming and
    // going) does not fall on one side only.
    auto pairedRatio = [&](std::size_t ours, std::size_t anchor, char const* label) {
        std::vector<double> ratios;
        std::string each;
        for (int round = 0; round < rounds; ++round) {
            ratios.push_back(figures[ours].rounds[round] / figures[anchor].rounds[round]);
            char text[16];
            std::snprintf(text, sizeof text, " %.2f", ratios.back());
            each += text;
        }
        double const ratio = median(ratios);
        std::printf("ratio %-40s %6.2f (goal <= 2.00; rounds:%s)\n", label, ratio, each.c_str());
        return ratio;
    };
    double const bare = median(figures[0].rounds);
    double const call = median(figures[1].rounds);
    double const echo = median(figures[2].rounds);
    double const kv = median(figures[3].rounds);
    double const callRatio = pairedRatio(1, 0, "promise call / bare round trip:");
    double const kvRatio = pairedRatio(3, 2, "key-value call / database echo:");
    std::fflush(stdout);
    bench::tableRow(std::string("promise call vs bare round trip, ") + condition, micros(call), micros(bare), callRatio,
        bench::Goal::AtMost, 2.0);
    bench::tableRow(std::string("key-value call vs database echo, ") + condition, micros(kv), micros(echo), kvRatio,
        bench::Goal::AtMost, 2.0);
}

}

int main(int argc, char** argv)
{
    platform::useOneHeapForAllThreads();
    int const count = argc > 1 ? std::max(100, std::atoi(argv[1])) : 5000;
    int const rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    // The stores' folders go to a fresh temporary home.
    auto home = std::filesystem::temp_directory_path() / ("host-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);

    QCoreApplication app(argc, argv);
    host::MainQueue::install(std::make_shared<platform::MainLoopQt>());
    runCondition("idle", count, rounds);
    {
        bench::BusyProcesses load;
        runCondition(("loaded: " + std::to_string(load.count()) + " busy processes").c_str(), count, rounds);
    }
    host::MainQueue::shutdown();
    host::GlobalQueue::drain();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
