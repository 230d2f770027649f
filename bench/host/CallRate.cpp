// Sequential promise calls (await in a loop: script -> module queue -> resolve -> continuation)
// beside the bare cost of posting a task from one thread to another and back; then, for
// reference, callback calls that carry a small object each way, as a database lookup does.

#include "host/Queues.h"
#include "host/Runtime.h"
#include "platform/linux/Allocator.h"
#include "platform/linux/MainLoopQt.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <string>

using namespace fernwick;
using Clock = std::chrono::steady_clock;

namespace {

class Ping final : public host::Module {
public:
    std::vector<host::MethodRecord> methods() override
    {
        return { host::promiseMethod("Ping:(Resolve)r rejecter:(Reject)j", this, &Ping::ping),
            host::callbackMethod("Echo:(Object)options success:(Callback)success error:(Callback)error", this, &Ping::echo) };
    }
    void ping(host::Arguments, host::Promise promise) { promise.resolve(); }
    void echo(host::Arguments arguments, host::Callback success, host::Callback)
    {
        auto const* value = arguments[0].object() ? arguments[0].asObject().find("value") : nullptr;
        success({ value ? *value : host::Value() });
    }
};

// A thread with a task queue, as the JS thread has.
class Loop {
public:
    Loop() : m_thread([this] { run(); }) { }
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
    host::SerialQueue worker("bench.worker");
    std::promise<void> finished;
    auto start = Clock::now();
    std::function<void(int)> step = [&](int left) {
        if (left == 0) {
            finished.set_value();
            return;
        }
        worker.async([&, left] { js.post([&, left] { step(left - 1); }); });
    };
    js.post([&] { step(count); });
    finished.get_future().wait();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

// Microseconds per call of `call` (a script expression that gives a promise), awaited in a loop.
double scriptCallMicros(int count, std::string const& call)
{
    std::promise<double> result;
    host::Runtime::Options options;
    options.moduleClasses = std::vector<host::ModuleClass> { { "Ping", [] { return std::unique_ptr<host::Module>(std::make_unique<Ping>()); } } };
    options.reporter = [&](host::Value value) { result.set_value(value.asDouble()); };
    auto runtime = host::Runtime::create(std::move(options));
    runtime->start();
    runtime->evaluate("(async function () {"
                      "  for (var i = 0; i < 1000; i++) await " + call + ";"
                      "  var start = Date.now();"
                      "  for (var i = 0; i < " + std::to_string(count) + "; i++) await " + call + ";"
                      "  __fernwickNative.report((Date.now() - start) * 1000 / " + std::to_string(count) + ");"
                      "})();",
        "bench");
    auto micros = result.get_future().get();
    runtime->stop();
    return micros;
}

}

int main(int argc, char** argv)
{
    platform::useOneHeapForAllThreads();
    QCoreApplication app(argc, argv);
    host::MainQueue::install(std::make_shared<platform::MainLoopQt>());
    constexpr int count = 20000;
    std::string const echo = "new Promise(function (resolve, reject) { NativeModules.Ping.Echo(";
    std::string const small = "{ dbargs: { dbname: 'app.db' }, ex: { sql: 'SELECT * FROM items WHERE id = ?', params: [i] } }";
    std::string const row = "{ value: { rows: [{ id: i, name: 'item number 1234', value: 3.25, count: 1234 }],"
                            " rowsAffected: 0, insertId: 100000 } }";
    std::vector<double> bare, calls, echoEmpty, echoSmall, echoRow;
    for (int round = 0; round < 5; ++round) {
        bare.push_back(bareRoundTripMicros(count));
        calls.push_back(scriptCallMicros(count, "NativeModules.Ping.Ping()"));
        echoEmpty.push_back(scriptCallMicros(count, echo + "{}, resolve, reject); })"));
        echoSmall.push_back(scriptCallMicros(count, echo + small + ", resolve, reject); })"));
        echoRow.push_back(scriptCallMicros(count, echo + row + ", resolve, reject); })"));
    }
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    double bareMedian = median(bare);
    double callMedian = median(calls);
    std::printf("bare thread round trip:   %8.2f us (median of 5 x %d)\n", bareMedian, count);
    std::printf("sequential promise call:  %8.2f us (median of 5 x %d), %.0f calls/s\n", callMedian, count, 1e6 / callMedian);
    std::printf("ratio call / bare:        %8.2f (goal <= 2.00)\n", callMedian / bareMedian);
    std::printf("callback call, {} in, nothing back:             %8.2f us\n", median(echoEmpty));
    std::printf("callback call, a lookup's options in:           %8.2f us\n", median(echoSmall));
    std::printf("callback call, a one-row result in and back:    %8.2f us\n", median(echoRow));
    host::MainQueue::shutdown();
    return 0;
}
