// The queues and the script's thread under oversubscription: many more busy threads than cores.
// Waiting threads then sleep instead of checking for work, and every hand-off depends on being
// woken; no call may be lost, duplicated or reordered on the way.

#include "host/Queues.h"
#include "host/TimeSlice.h"
#include "support/ScriptHarness.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace fernwick;

namespace {

// Threads of normal priority that loop without sleeping until destroyed: four per core.
class BusyThreads {
public:
    BusyThreads()
    {
        auto const count = 4 * std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed))
                    m_spins.fetch_add(1, std::memory_order_relaxed);
            });
    }
    ~BusyThreads()
    {
        m_stop = true;
        for (auto& thread : m_threads)
            thread.join();
    }
    BusyThreads(BusyThreads const&) = delete;
    BusyThreads& operator=(BusyThreads const&) = delete;

private:
    std::atomic<bool> m_stop { false };
    std::atomic<unsigned long> m_spins { 0 };
    std::vector<std::thread> m_threads;
};

std::mutex recordedMutex;
std::vector<int> recorded;

class Recorder final : public host::Module {
public:
    std::vector<host::MethodRecord> methods() override
    {
        return { host::promiseMethod("Record:(int)i resolver:(Resolve)r rejecter:(Reject)j", this, &Recorder::record),
            host::callbackMethod("Echo:(int)i callback:(Callback)c", this, &Recorder::echo, host::CallbackCount::One) };
    }
    void record(host::Arguments args, host::Promise promise)
    {
        {
            std::lock_guard lock(recordedMutex);
            recorded.push_back(static_cast<int>(args[0].asInteger()));
        }
        promise.resolve(args[0]);
    }
    void echo(host::Arguments args, host::Callback callback, host::Callback) { callback({ args[0] }); }
};

}

TEST(Oversubscribed, SerialQueuesDeliverEveryTaskInOrder)
{
    BusyThreads busy;
    constexpr int producers = 4;
    constexpr int perProducer = 2000;
    std::vector<std::vector<int>> seen(producers);
    {
        host::SerialQueue queue("test.busy");
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p)
            threads.emplace_back([&, p] {
                for (int i = 0; i < perProducer; ++i)
                    queue.async([&, p, i] { seen[p].push_back(i); });
            });
        for (auto& thread : threads)
            thread.join();
        queue.sync([] {});
    }
    for (int p = 0; p < producers; ++p) {
        ASSERT_EQ(seen[p].size(), static_cast<std::size_t>(perProducer)) << "producer " << p;
        EXPECT_TRUE(std::is_sorted(seen[p].begin(), seen[p].end())) << "producer " << p;
    }

    // Two queues handing one task back and forth: each hand-off finds the other side asleep.
    host::SerialQueue ping("test.ping");
    host::SerialQueue pong("test.pong");
    constexpr int trips = 2000;
    std::vector<int> trail;
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::function<void(int)> step = [&](int at) {
        trail.push_back(at);
        if (at == trips) {
            std::lock_guard lock(doneMutex);
            done = true;
            doneChanged.notify_all();
            return;
        }
        pong.async([&, at] { ping.async([&, at] { step(at + 1); }); });
    };
    ping.async([&] { step(0); });
    std::unique_lock lock(doneMutex);
    ASSERT_TRUE(doneChanged.wait_for(lock, std::chrono::seconds(120), [&] { return done; }));
    ASSERT_EQ(trail.size(), static_cast<std::size_t>(trips + 1));
    for (int i = 0; i <= trips; ++i)
        ASSERT_EQ(trail[i], i);
}

TEST(Oversubscribed, TheScriptThreadGetsEveryAnswerInCallOrder)
{
    {
        std::lock_guard lock(recordedMutex);
        recorded.clear();
    }
    test::ScriptHarness harness { { test::moduleClass<Recorder>("Recorder") } };
    BusyThreads busy;
    constexpr int calls = 1000;
    // Awaited one after another: each answer must be the one asked for.
    auto sequential = harness.await(R"((async function () {
        for (var i = 0; i < )"
            + std::to_string(calls) + R"(; i++) {
          var answer = await modules.Recorder.Record(i);
          if (answer !== i) return 'call ' + i + ' answered ' + answer;
          var echoed = await new Promise(function (resolve) { modules.Recorder.Echo(i, resolve); });
          if (echoed !== i) return 'echo ' + i + ' answered ' + echoed;
        }
        return 'ok';
      })())",
        std::chrono::seconds(120));
    ASSERT_TRUE(sequential.settled && !sequential.rejected);
    EXPECT_EQ(sequential.value, host::Value("ok"));

    // All in flight at once: the module runs them in call order and the answers come back in it.
    auto inFlight = harness.await(R"((function () {
        var order = [];
        var calls = [];
        for (var i = 0; i < )"
            + std::to_string(calls) + R"(; i++)
          calls.push(modules.Recorder.Record()"
            + std::to_string(calls) + R"( + i).then(function (n) { order.push(n); }));
        return Promise.all(calls).then(function () {
          for (var i = 0; i < order.length; i++)
            if (order[i] !== )"
            + std::to_string(calls) + R"( + i) return 'answer ' + i + ' was ' + order[i];
          return order.length;
        });
      })())",
        std::chrono::seconds(120));
    ASSERT_TRUE(inFlight.settled && !inFlight.rejected);
    EXPECT_EQ(inFlight.value, host::Value(calls));

    std::lock_guard lock(recordedMutex);
    ASSERT_EQ(recorded.size(), static_cast<std::size_t>(2 * calls));
    for (int i = 0; i < 2 * calls; ++i)
        ASSERT_EQ(recorded[i], i);
}

// The threads a call waits for (a module's queue, the script's thread) ask for short time slices,
// so that on a busy machine each wakes at once instead of after a busy thread's slice.
TEST(Oversubscribed, WaitedForThreadsAskForShortTimeSlices)
{
    std::optional<std::chrono::microseconds> plain;
    std::optional<std::chrono::microseconds> asked;
    std::thread([&] {
        plain = host::currentTimeSlice();
        host::requestShortTimeSlices();
        asked = host::currentTimeSlice();
    }).join();
    if (!plain)
        GTEST_SKIP() << "this kernel keeps no time slice per thread";
    EXPECT_GT(*plain, host::shortTimeSlice) << "the default slice is no longer than the short one";
    EXPECT_EQ(asked, host::shortTimeSlice);

    std::optional<std::chrono::microseconds> onQueue;
    {
        host::SerialQueue queue("test.slice");
        queue.sync([&] { onQueue = host::currentTimeSlice(); });
    }
    EXPECT_EQ(onQueue, host::shortTimeSlice);

    test::ScriptHarness harness { { test::moduleClass<Recorder>("Recorder") } };
    std::promise<std::optional<std::chrono::microseconds>> onScriptThread;
    harness.runtime().evaluate(
        "0", "slice-check", [&](host::Value) { onScriptThread.set_value(host::currentTimeSlice()); });
    auto answer = onScriptThread.get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(answer.get(), host::shortTimeSlice);
}

// A thread moved to a processor runs there and keeps every processor it was allowed before.
TEST(Oversubscribed, MovingToAProcessorKeepsTheAllowedSet)
{
    auto const before = host::allowedProcessors();
    if (before.size() < 2)
        GTEST_SKIP() << "this process may use one processor only";
    std::thread([&] {
        for (int processor : before) {
            host::moveToProcessor(processor);
            EXPECT_EQ(::sched_getcpu(), processor);
            EXPECT_EQ(host::allowedProcessors(), before) << "after moving to " << processor;
        }
        // Not moved: unknown, out of range, or where it runs already.
        for (int processor : { -1, CPU_SETSIZE, ::sched_getcpu() })
            EXPECT_FALSE(host::moveToProcessor(processor)) << processor;
        EXPECT_EQ(host::allowedProcessors(), before);
    }).join();
}

// On a machine with more runnable threads than cores, a module's queue runs its calls on the
// core of the thread that sent them, so that the call and its answer are handed over on one core.
TEST(Oversubscribed, AQueueRunsWhereItsCallsComeFrom)
{
    auto const processors = host::allowedProcessors();
    if (processors.size() < 2)
        GTEST_SKIP() << "this process may use one processor only";
    BusyThreads busy;
    // The queues read the machine's load every few milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    host::SerialQueue queue("test.follow");
    for (int sender : { processors.front(), processors.back() }) {
        int onSender = 0;
        constexpr int calls = 50;
        std::thread([&] {
            cpu_set_t only;
            CPU_ZERO(&only);
            CPU_SET(sender, &only);
            ASSERT_EQ(::sched_setaffinity(0, sizeof only, &only), 0);
            for (int i = 0; i < calls; ++i) {
                int ranOn = -1;
                queue.sync([&] { ranOn = ::sched_getcpu(); });
                onSender += ranOn == sender ? 1 : 0;
            }
        }).join();
        // The kernel may still move the queue between two calls; most calls run beside the sender.
        EXPECT_GE(onSender, calls * 3 / 4) << "sender on processor " << sender;
    }
}
