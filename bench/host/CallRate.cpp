// The cost of one module call, idle and on a loaded machine (busy-looping processes, twice as
// many as cores, started here), each beside an anchor measured under the same condition:
//
//   - a sequential promise call (await in a loop: script -> module queue -> resolve ->
//     continuation) beside the bare thread round trip: two plain threads on one core handing a
//     task to each other through a mutex and a condition variable, the textbook hand-off;
//   - a key-value store call (listKeys of an empty store) beside the database's echo, both
//     callback methods of real modules;
//   - for reference, callback calls that carry a small object each way, as a database lookup does.
//
// Each figure is given as wall time and as processor time (all of this process's threads) per
// call. Processor time is what a call costs the machine; it hardly depends on how long the
// kernel lets a woken thread wait for a core, so it stays steady on a loaded machine where wall
// time swings.
//
// The figures interleave in small slices (a hundred bare round trips, a hundred promise calls, a
// hundred echo calls, ..., then the next hundred of each) and each round sums each figure's
// slices. On a machine shared with other work the load changes from one millisecond to the next;
// a figure measured in a block of its own can land in a quiet moment while its anchor lands in a
// busy one, and their ratio then says more about the moment than about the call. Slices a few
// milliseconds long put both sides of a ratio under the same conditions. Every slice is started
// and awaited the same way from this thread (one hand-off in, one out), so that both sides carry
// the same fixed cost.
//
//   bench_host_calls [CALLS [ROUNDS]]      medians of ROUNDS rounds of CALLS calls per figure; each
//                                          ratio is the median of the rounds' ratios

#include "bench/common/BenchTable.h"
#include "host/Queues.h"
#include "host/Runtime.h"
#include "host/TimeSlice.h"
#include "modules/db/RNDatabase.h"
#include "modules/kv/KeyValueStoreModule.h"
#include "platform/linux/Allocator.h"
#include "platform/linux/MainLoopQt.h"

#include <QCoreApplication>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <time.h>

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
// Given a processor, it runs only there.
class Loop {
public:
    explicit Loop(std::optional<int> processor = std::nullopt)
        : m_thread([this, processor] {
            if (processor) {
                cpu_set_t only;
                CPU_ZERO(&only);
                CPU_SET(*processor, &only);
                (void)::sched_setaffinity(0, sizeof only, &only);
            }
            run();
        })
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

// Wakes the benchmark's thread once a slice has finished; the same for every figure.
class Finished {
public:
    void signal()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
    }
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return m_done; });
        m_done = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
};

// The first processor this process may use.
int firstAllowedProcessor()
{
    auto const processors = host::allowedProcessors();
    return processors.empty() ? 0 : processors.front();
}

// Two plain threads that hand a task back and forth, `count` times per slice, both on one core.
// A hand-off between two cores costs several times one on a core (on the virtual machines these
// figures come from, the other core's wake-up goes through the hypervisor: 30-40 us against 6),
// and which of the two the kernel picks for a pair of threads changes from one round to the
// next; on one core the anchor is the fastest hand-off, every time.
class BareRoundTrip {
public:
    BareRoundTrip()
        : m_js(firstAllowedProcessor())
        , m_worker(firstAllowedProcessor())
    {
    }

    void run(int count)
    {
        m_js.post([this, count] { step(count); });
        m_finished.wait();
    }

private:
    void step(int left)
    {
        if (left == 0) {
            m_finished.signal();
            return;
        }
        m_worker.post([this, left] { m_js.post([this, left] { step(left - 1); }); });
    }
    Finished m_finished;
    Loop m_js;
    Loop m_worker;
};

template<typename M> host::ModuleClass moduleClass(char const* name)
{
    return { name, [] { return std::unique_ptr<host::Module>(std::make_unique<M>()); } };
}

// One script runtime with the benchmark's modules. A slice awaits `count` calls of one of the
// calls given at construction (script expressions that give a promise, with `i` the call's
// index) in a loop, then reports.
class ScriptCalls {
public:
    explicit ScriptCalls(std::vector<std::string> const& calls)
    {
        host::Runtime::Options options;
        options.moduleClasses = std::vector<host::ModuleClass> { moduleClass<Ping>("Ping"),
            moduleClass<storage::RNDatabase>("RNDatabase"),
            moduleClass<storage::kv::KeyValueStoreModule>("KeyValueStoreModule") };
        options.reporter = [this](host::Value) { m_finished.signal(); };
        m_runtime = host::Runtime::create(std::move(options));
        m_runtime->start();
        // A loop of its own for each call, so that the engine compiles each for its one call, as
        // it would a program that makes it; a shared loop would meet every call at one site.
        std::string source = "var benchSlices = [];";
        for (auto const& call : calls)
            source += "benchSlices.push(async function (count) {"
                      "  for (var i = 0; i < count; i++) await "
                + call
                + ";"
                  "  __fernwickNative.report(0);"
                  "});";
        m_runtime->evaluate(source, "bench");
    }
    ~ScriptCalls() { m_runtime->stop(); }
    ScriptCalls(ScriptCalls const&) = delete;
    ScriptCalls& operator=(ScriptCalls const&) = delete;

    void run(std::size_t which, int count)
    {
        m_runtime->evaluate("benchSlices[" + std::to_string(which) + "](" + std::to_string(count) + ")", "slice");
        m_finished.wait();
    }

private:
    Finished m_finished;
    std::shared_ptr<host::Runtime> m_runtime;
};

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

// Processor time used by all of this process's threads.
std::chrono::nanoseconds processTime()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

struct Figure {
    char const* label;
    std::function<void(int)> slice;
    // Per round: microseconds per call, wall and processor.
    std::vector<double> wall;
    std::vector<double> processor;
};

void runCondition(char const* condition, int count, int rounds)
{
    constexpr int sliceCalls = 100;
    std::string const callback = "new Promise(function (resolve, reject) { ";
    std::string const small
        = "{ dbargs: { dbname: 'app.db' }, ex: { sql: 'SELECT * FROM items WHERE id = ?', params: [i] } }";
    std::string const row = "{ value: { rows: [{ id: i, name: 'item number 1234', value: 3.25, count: 1234 }],"
                            " rowsAffected: 0, insertId: 100000 } }";
    ScriptCalls script({ "modules.Ping.Ping()", callback + "modules.RNDatabase.echo({ value: 1 }, resolve, reject); })",
        callback + "modules.KeyValueStore.listKeys(resolve); })",
        callback + "modules.Ping.Echo({}, resolve, reject); })",
        callback + "modules.Ping.Echo(" + small + ", resolve, reject); })",
        callback + "modules.Ping.Echo(" + row + ", resolve, reject); })" });
    BareRoundTrip bare;
    auto call = [&](std::size_t which) { return [&script, which](int calls) { script.run(which, calls); }; };
    std::vector<Figure> figures {
        { "bare thread round trip", [&](int calls) { bare.run(calls); }, {}, {} },
        { "sequential promise call", call(0), {}, {} },
        { "database echo call", call(1), {}, {} },
        { "key-value listKeys call (empty store)", call(2), {}, {} },
        { "callback call, {} in, nothing back", call(3), {}, {} },
        { "callback call, a lookup's options in", call(4), {}, {} },
        { "callback call, a one-row result in and back", call(5), {}, {} },
    };
    for (auto& figure : figures)
        for (int done = 0; done < std::max(100, count / 10); done += sliceCalls)
            figure.slice(sliceCalls);
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::chrono::duration<double, std::micro>> wall(figures.size());
        std::vector<std::chrono::duration<double, std::micro>> processor(figures.size());
        for (int done = 0; done < count; done += sliceCalls) {
            int const calls = std::min(sliceCalls, count - done);
            for (std::size_t f = 0; f < figures.size(); ++f) {
                auto const startProcessor = processTime();
                auto const start = Clock::now();
                figures[f].slice(calls);
                wall[f] += Clock::now() - start;
                processor[f] += processTime() - startProcessor;
            }
        }
        for (std::size_t f = 0; f < figures.size(); ++f) {
            figures[f].wall.push_back(wall[f].count() / count);
            figures[f].processor.push_back(processor[f].count() / count);
        }
    }
    std::printf(
        "-- %s (median of %d rounds of %d calls each, in slices of %d)\n", condition, rounds, count, sliceCalls);
    for (auto const& figure : figures)
        std::printf("%-46s %9.2f us   cpu %8.2f us\n", figure.label, median(figure.wall), median(figure.processor));
    // Each ratio is the median of the rounds' ratios: within a round both sides ran interleaved,
    // slice by slice.
    auto pairedRatio = [&](std::size_t ours, std::size_t anchor, char const* label, bool processorTime) {
        std::vector<double> ratios;
        std::string each;
        for (int round = 0; round < rounds; ++round) {
            auto const& side = processorTime ? &Figure::processor : &Figure::wall;
            ratios.push_back((figures[ours].*side)[round] / (figures[anchor].*side)[round]);
            char text[16];
            std::snprintf(text, sizeof text, " %.2f", ratios.back());
            each += text;
        }
        double const ratio = median(ratios);
        if (processorTime)
            std::printf("cpu   %-40s %6.2f (rounds:%s)\n", label, ratio, each.c_str());
        else
            std::printf("ratio %-40s %6.2f (goal <= 2.00; rounds:%s)\n", label, ratio, each.c_str());
        return ratio;
    };
    double const bareMicros = median(figures[0].wall);
    double const callMicros = median(figures[1].wall);
    double const echoMicros = median(figures[2].wall);
    double const kvMicros = median(figures[3].wall);
    double const callRatio = pairedRatio(1, 0, "promise call / bare round trip:", false);
    double const kvRatio = pairedRatio(3, 2, "key-value call / database echo:", false);
    pairedRatio(1, 0, "promise call / bare round trip:", true);
    pairedRatio(3, 2, "key-value call / database echo:", true);
    std::fflush(stdout);
    bench::tableRow(std::string("promise call vs bare round trip, ") + condition, micros(callMicros),
        micros(bareMicros), callRatio, bench::Goal::AtMost, 2.0);
    bench::tableRow(std::string("key-value call vs database echo, ") + condition, micros(kvMicros), micros(echoMicros),
        kvRatio, bench::Goal::AtMost, 2.0);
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
