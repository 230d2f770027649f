// Calls from the script to modules and the answers that come back.

#include "host/HostExtension.h"
#include "host/Queues.h"
#include "support/ScriptHarness.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

using namespace fernwick;
using namespace std::chrono_literals;
using host::Arguments;
using host::Promise;
using host::Value;

namespace {

// Shared state between the tests and their modules, which the host creates by itself.
struct Probe {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> order;
    int running = 0;
    int maxRunning = 0;
    bool released = false;
    bool secondStarted = false;
    bool mainHeld = false;
    bool fastRan = false;
    std::optional<Promise> kept;
    std::vector<bool> onMainThread;

    void reset()
    {
        std::lock_guard lock(mutex);
        order.clear();
        running = maxRunning = 0;
        released = secondStarted = mainHeld = fastRan = false;
        kept.reset();
        onMainThread.clear();
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

Probe probe;

class Ordered final : public host::Module {
public:
    std::vector<host::MethodRecord> methods() override
    {
        return { host::promiseMethod("Record:(int)i resolver:(Resolve)r rejecter:(Reject)j", this, &Ordered::record),
            host::promiseMethod("Hold:(Resolve)r rejecter:(Reject)j", this, &Ordered::hold),
            host::promiseMethod("HoldOnMain:(Resolve)r rejecter:(Reject)j", this, &Ordered::holdOnMain),
            host::promiseMethod("Second:(Resolve)r rejecter:(Reject)j", this, &Ordered::second) };
    }

    void record(Arguments args, Promise promise)
    {
        {
            std::lock_guard lock(probe.mutex);
            probe.maxRunning = std::max(probe.maxRunning, ++probe.running);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (args[0].asInteger() % 3)));
        {
            std::lock_guard lock(probe.mutex);
            probe.order.push_back(static_cast<int>(args[0].asInteger()));
            --probe.running;
        }
        promise.resolve(args[0]);
    }

    // Blocks this module's queue until the test releases it.
    void hold(Arguments, Promise promise)
    {
        std::unique_lock lock(probe.mutex);
        probe.changed.wait(lock, [] { return probe.released; });
        lock.unlock();
        promise.resolve("held");
    }

    // Moves to the main thread synchronously and keeps it busy there (as a modal panel would,
    // in a nested event loop) until the test releases it.
    void holdOnMain(Arguments, Promise promise)
    {
        host::MainQueue::sync([] {
            {
                std::lock_guard lock(probe.mutex);
                probe.mainHeld = true;
                probe.changed.notify_all();
            }
            while (true) {
                {
                    std::lock_guard lock(probe.mutex);
                    if (probe.released)
                        break;
                }
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        });
        promise.resolve("done");
    }

    void second(Arguments, Promise promise)
    {
        {
            std::lock_guard lock(probe.mutex);
            probe.secondStarted = true;
        }
        promise.resolve("second");
    }
};

class Answers final : public host::Module {
public:
    std::vector<host::MethodRecord> methods() override
    {
        return {
            host::promiseMethod("Fast:(Resolve)r rejecter:(Reject)j", this, &Answers::fast),
            host::promiseMethod("Nothing:(Resolve)r rejecter:(Reject)j", this, &Answers::nothing),
            host::promiseMethod("Reject:(NSString*)code message:(NSString*)m resolver:(Resolve)r rejecter:(Reject)j",
                this, &Answers::reject),
            host::promiseMethod("Twice:(Resolve)r rejecter:(Reject)j", this, &Answers::twice),
            host::promiseMethod("RejectThenResolve:(Resolve)r rejecter:(Reject)j", this, &Answers::rejectThenResolve),
            host::promiseMethod("Never:(Resolve)r rejecter:(Reject)j", this, &Answers::never),
            host::promiseMethod("Keep:(Resolve)r rejecter:(Reject)j", this, &Answers::keep),
            host::promiseMethod("FromOtherThread:(Resolve)r rejecter:(Reject)j", this, &Answers::fromOtherThread),
            host::promiseMethod("Throws:(Resolve)r rejecter:(Reject)j", this, &Answers::throws),
            host::voidMethod("Fire:(NSString*)s", this, &Answers::fire),
            host::callbackMethod("Both:(id)x success:(Callback)s error:(Callback)e", this, &Answers::both),
            host::callbackMethod("One:(id)x callback:(Callback)c", this, &Answers::one, host::CallbackCount::One),
        };
    }

    void fast(Arguments, Promise promise)
    {
        {
            std::lock_guard lock(probe.mutex);
            probe.fastRan = true;
            probe.changed.notify_all();
        }
        promise.resolve("fast");
    }
    void nothing(Arguments, Promise promise) { promise.resolve(); }
    void reject(Arguments args, Promise promise) { promise.reject(args[0].string(), args[1].string()); }
    void twice(Arguments, Promise promise)
    {
        promise.resolve("first");
        promise.resolve("second");
    }
    void rejectThenResolve(Arguments, Promise promise)
    {
        promise.reject("E_FIRST", "first");
        promise.resolve("late");
    }
    void never(Arguments, Promise) { }
    void keep(Arguments, Promise promise)
    {
        std::lock_guard lock(probe.mutex);
        probe.kept = promise;
        probe.changed.notify_all();
    }
    void fromOtherThread(Arguments, Promise promise)
    {
        host::GlobalQueue::async([promise] { promise.resolve("from the global queue"); });
    }
    void throws(Arguments, Promise) { throw std::runtime_error("boom"); }
    void fire(Arguments)
    {
        std::unique_lock lock(probe.mutex);
        probe.changed.wait(lock, [] { return probe.released; });
        probe.order.push_back(1);
    }
    void both(Arguments args, host::Callback success, host::Callback error)
    {
        if (args[0].isString() && args[0].asString() == "fail") {
            error({ Value(host::Object { { "message", Value("failed") } }) });
            success({ Value("too late") });
            return;
        }
        success({ args[0], Value(2), Value(host::Null {}) });
        success({ Value("dropped") });
    }
    void one(Arguments args, host::Callback callback, host::Callback) { callback({ args[0] }); }
};

class OnMain final : public host::Module {
public:
    std::vector<host::MethodRecord> methods() override
    {
        return { host::promiseMethod("Where:(Resolve)r rejecter:(Reject)j", this, &OnMain::where) };
    }
    host::MethodQueue methodQueue() const override { return host::MethodQueue::Main; }
    void where(Arguments, Promise promise) { promise.resolve(host::MainQueue::isMainThread()); }
};

// A native function that throws what its argument names: a standard exception or anything else.
class ThrowingFunction final : public host::HostExtension {
public:
    void install(host::HostContext& host) override
    {
        host.addFunction("testThrow", [](JSContextRef ctx, std::size_t argc, JSValueRef const* argv) -> JSValueRef {
            if (argc > 0 && JSValueToBoolean(ctx, argv[0]))
                throw std::runtime_error("native failure");
            throw 42;
        });
    }
};
FERNWICK_REGISTER_HOST_EXTENSION(ThrowingFunction)

class Calls : public ::testing::Test {
protected:
    void SetUp() override { probe.reset(); }
    void TearDown() override { probe.release(); }

    test::ScriptHarness harness { { test::moduleClass<Ordered>("Ordered"), test::moduleClass<Answers>("Answers"),
        test::moduleClass<OnMain>("OnMain") } };
};

}

TEST_F(Calls, OneModuleRunsItsCallsOneAtATimeInCallOrder)
{
    auto result = harness.await(
        "Promise.all(Array.from({ length: 40 }, function (_, i) { return modules.Ordered.Record(i); }))");
    ASSERT_TRUE(result.settled && !result.rejected);
    std::vector<int> expected(40);
    for (int i = 0; i < 40; ++i)
        expected[i] = i;
    EXPECT_EQ(probe.order, expected);
    EXPECT_EQ(probe.maxRunning, 1);
}

TEST_F(Calls, ModulesDoNotWaitForEachOther)
{
    harness.run("globalThis.held = modules.Ordered.Hold();");
    auto fast = harness.await("modules.Answers.Fast()");
    EXPECT_EQ(fast.value, Value("fast"));
    probe.release();
    EXPECT_EQ(harness.await("held").value, Value("held"));
}

TEST_F(Calls, SyncMainHopBlocksOnlyItsOwnModule)
{
    // While the first call holds the main thread (as a modal panel would), another module still
    // runs, and the second call to the held module has not started. A watcher thread checks
    // that and then lets the main thread go.
    std::optional<bool> secondStartedWhileHeld;
    std::thread watcher([&] {
        std::unique_lock lock(probe.mutex);
        probe.changed.wait(lock, [] { return probe.mainHeld && probe.fastRan; });
        lock.unlock();
        std::this_thread::sleep_for(50ms);
        lock.lock();
        secondStartedWhileHeld = probe.secondStarted;
        probe.released = true;
        probe.changed.notify_all();
    });
    auto result = harness.await("(function () {"
                                "  var log = [];"
                                "  var first = modules.Ordered.HoldOnMain().then(function () { log.push('first'); });"
                                "  var second = modules.Ordered.Second().then(function () { log.push('second'); });"
                                "  var fast = modules.Answers.Fast().then(function () { log.push('fast'); });"
                                "  return Promise.all([first, second, fast]).then(function () { return log; });"
                                "})()");
    watcher.join();
    ASSERT_TRUE(secondStartedWhileHeld.has_value());
    EXPECT_FALSE(*secondStartedWhileHeld);
    EXPECT_EQ(result.value, Value(host::Array { "fast", "first", "second" }));
}

TEST_F(Calls, MainQueueModuleRunsOnTheMainThread)
{
    EXPECT_EQ(harness.await("modules.OnMain.Where()").value, Value(true));
}

TEST_F(Calls, RejectionCarriesTheErrorRecord)
{
    auto result = harness.await("modules.Answers.Reject('E_CODE', 'Exact message')");
    ASSERT_TRUE(result.rejected);
    auto const& error = result.error;
    EXPECT_EQ(*error.find("code"), Value("E_CODE"));
    EXPECT_EQ(*error.find("message"), Value("Exact message"));
    EXPECT_EQ(*error.find("domain"), Value("FernwickModuleErrorDomain"));
    EXPECT_TRUE(error.find("userInfo")->isNull());
    EXPECT_EQ(*error.find("hasUserInfo"), Value(true));
    EXPECT_EQ(*error.find("isError"), Value(true));
    auto const* stack = error.find("nativeStackIOS");
    ASSERT_TRUE(stack && stack->isArray());
    ASSERT_FALSE(stack->asArray().empty());
    for (auto const& line : stack->asArray())
        EXPECT_TRUE(line.isString());
}

TEST_F(Calls, RejectionWithoutCodeOrMessageTakesTheDefaults)
{
    auto result = harness.await("modules.Answers.Reject(null, undefined)");
    ASSERT_TRUE(result.rejected);
    EXPECT_EQ(*result.error.find("code"), Value("EUNSPECIFIED"));
    EXPECT_EQ(*result.error.find("message"), Value("Unknown error from a native module"));
}

TEST_F(Calls, ResolveWithoutValueGivesUndefined)
{
    auto result = harness.await("modules.Answers.Nothing()");
    ASSERT_TRUE(result.settled && !result.rejected);
    EXPECT_TRUE(result.isUndefined);
}

TEST_F(Calls, OnlyTheFirstAnswerCounts)
{
    EXPECT_EQ(harness.await("modules.Answers.Twice()").value, Value("first"));
    auto rejected = harness.await("modules.Answers.RejectThenResolve()");
    ASSERT_TRUE(rejected.rejected);
    EXPECT_EQ(*rejected.error.find("code"), Value("E_FIRST"));
}

TEST_F(Calls, AnswersFromAnyThreadArrive)
{
    EXPECT_EQ(harness.await("modules.Answers.FromOtherThread()").value, Value("from the global queue"));
}

TEST_F(Calls, AMethodThatThrowsRejectsInsteadOfCrossingTheBoundary)
{
    auto result = harness.await("modules.Answers.Throws()");
    ASSERT_TRUE(result.rejected);
    EXPECT_EQ(*result.error.find("message"), Value("boom"));
}

TEST_F(Calls, AMethodThatNeverAnswersLeavesThePromisePending)
{
    harness.run("globalThis.state = 'pending'; modules.Answers.Never().then("
                "function () { state = 'fulfilled'; }, function () { state = 'rejected'; });");
    test::pumpFor(200ms);
    EXPECT_EQ(harness.await("state").value, Value("pending"));
}

TEST_F(Calls, AnAnswerAfterTheRuntimeHasGoneIsDropped)
{
    harness.run("modules.Answers.Keep();");
    ASSERT_TRUE(test::pumpUntil([] {
        std::lock_guard lock(probe.mutex);
        return probe.kept.has_value();
    }));
    harness.destroyRuntime();
    EXPECT_EQ(host::Runtime::liveCount(), 0);
    probe.kept->resolve("too late");
    probe.kept->reject("E_LATE", "too late");
}

TEST_F(Calls, FireAndForgetReturnsAtOnceBeforeTheWorkIsDone)
{
    auto result = harness.await("modules.Answers.Fire('x')");
    ASSERT_TRUE(result.settled);
    EXPECT_TRUE(result.isUndefined);
    {
        std::lock_guard lock(probe.mutex);
        EXPECT_TRUE(probe.order.empty());
    }
    probe.release();
    EXPECT_TRUE(test::pumpUntil([] {
        std::lock_guard lock(probe.mutex);
        return !probe.order.empty();
    }));
}

TEST_F(Calls, CallbackMethodsCallOneCallbackOnce)
{
    auto success = harness.await("new Promise(function (resolve) {"
                                 "  var calls = [];"
                                 "  modules.Answers.Both('x', function () { calls.push(Array.from(arguments)); },"
                                 "    function () { calls.push(['error']); });"
                                 "  setTimeout(function () { resolve(calls); }, 100);"
                                 "})");
    EXPECT_EQ(success.value, Value(host::Array { Value(host::Array { "x", 2, Value(host::Null {}) }) }));

    auto failure = harness.await("new Promise(function (resolve) {"
                                 "  var calls = [];"
                                 "  modules.Answers.Both('fail', function () { calls.push('success'); },"
                                 "    function (e) { calls.push(e.message); });"
                                 "  setTimeout(function () { resolve(calls); }, 100);"
                                 "})");
    EXPECT_EQ(failure.value, Value(host::Array { "failed" }));

    auto single = harness.await("new Promise(function (resolve) { modules.Answers.One(7, resolve); })");
    EXPECT_EQ(single.value, Value(7));
}

TEST_F(Calls, CallbackMethodWithoutFunctionsThrowsInTheScript)
{
    auto result = harness.await("modules.Answers.Both('x', 1, 2)");
    ASSERT_TRUE(result.rejected);
    EXPECT_EQ(*result.error.find("isError"), Value(true));
}

// Nothing a native function throws unwinds through the engine: the script gets an Error.
TEST_F(Calls, WhateverANativeFunctionThrowsReachesTheScriptAsAnError)
{
    struct Case {
        char const* argument;
        char const* message;
    };
    Case const cases[] = {
        { "true", "native failure" },
        { "false", "A native function failed without saying why" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.argument);
        auto result = harness.await(std::string("__fernwickNative.testThrow(") + c.argument + ")");
        ASSERT_TRUE(result.rejected);
        EXPECT_EQ(*result.error.find("isError"), Value(true));
        EXPECT_EQ(*result.error.find("message"), Value(c.message));
    }
    EXPECT_EQ(harness.await("1 + 1").value, Value(2)) << "the runtime goes on";
}

// Methods are real functions, so generic wrappers (apply, call, bind, spread) work on them.
TEST_F(Calls, MethodsAreRealFunctions)
{
    auto kinds = harness.await("(function () { var m = modules.Answers.Fast;"
                               " return [typeof m, m instanceof Function, typeof m.apply, typeof m.call,"
                               " typeof m.bind, Object.getPrototypeOf(m) === Function.prototype]; })()");
    ASSERT_FALSE(kinds.rejected) << kinds.error.find("message")->string().value_or("");
    EXPECT_EQ(kinds.value,
        Value(host::Array {
            Value("function"), Value(true), Value("function"), Value("function"), Value("function"), Value(true) }));

    struct Case {
        char const* how;
        char const* expression;
    };
    Case const cases[] = {
        { "apply", "new Promise(function (r) { modules.Answers.One.apply(null, ['a', r]); })" },
        { "call", "new Promise(function (r) { modules.Answers.One.call(null, 'a', r); })" },
        { "bind", "new Promise(function (r) { modules.Answers.One.bind(null, 'a')(r); })" },
        { "Reflect.apply", "new Promise(function (r) { Reflect.apply(modules.Answers.One, undefined, ['a', r]); })" },
        { "spread", "new Promise(function (r) { var args = ['a', r]; modules.Answers.One(...args); })" },
        { "promise through apply",
            "modules.Answers.Reject.apply(modules.Answers, ['E_X', 'm']).catch(function (e) { return "
            "e.code; })"
            ".then(function (c) { return c === 'E_X' ? 'a' : c; })" },
    };
    for (auto const& c : cases) {
        auto result = harness.await(c.expression);
        ASSERT_TRUE(result.settled) << c.how;
        EXPECT_FALSE(result.rejected) << c.how << ": " << result.error.find("message")->string().value_or("");
        EXPECT_EQ(result.value, Value("a")) << c.how;
    }
}

// A rejection that nothing handles is logged with its stack.
TEST_F(Calls, UnhandledRejectionsAreLoggedWithTheirStack)
{
    test::LogCapture log;
    harness.run("function failingStep() { return Promise.reject(new Error('nobody listens')); }"
                "failingStep();"
                "Promise.reject(new Error('handled later')).catch(function () {});"
                "modules.Answers.Reject('E_LOST', 'lost answer');");
    auto found = [&](std::string const& needle) {
        for (auto const& line : log.lines()) {
            if (line.find(needle) != std::string::npos)
                return line;
        }
        return std::string();
    };
    ASSERT_TRUE(test::pumpUntil([&] { return !found("lost answer").empty(); }));
    auto const thrown = found("nobody listens");
    EXPECT_NE(thrown.find("Unhandled promise rejection"), std::string::npos) << thrown;
    EXPECT_NE(thrown.find("failingStep"), std::string::npos) << "no stack: " << thrown;
    EXPECT_EQ(found("handled later"), "");
}
