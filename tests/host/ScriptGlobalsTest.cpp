// Timers, microtasks and the console that the host gives every script.

#include "support/ScriptHarness.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace fernwick;
using host::Value;

TEST(ScriptGlobals, TimersMicrotasksAndIntervalsRunInOrder)
{
    test::ScriptHarness harness({});
    auto result = harness.await("new Promise(function (resolve) {"
                                "  var log = [];"
                                "  setTimeout(function () { log.push('timeout 200'); }, 200);"
                                "  setTimeout(function (a, b) { log.push('timeout 0 ' + a + b); }, 0, 'x', 'y');"
                                "  var cancelled = setTimeout(function () { log.push('cancelled'); }, 5);"
                                "  clearTimeout(cancelled);"
                                "  queueMicrotask(function () { log.push('microtask'); });"
                                "  var ticks = 0;"
                                "  var interval = setInterval(function () {"
                                "    ticks += 1;"
                                "    if (ticks === 3) { clearInterval(interval); log.push('interval x3'); }"
                                "  }, 1);"
                                "  setTimeout(function () { resolve(log); }, 300);"
                                "  log.push('sync');"
                                "})");
    EXPECT_EQ(result.value, Value(host::Array { "sync", "microtask", "timeout 0 xy", "interval x3", "timeout 200" }));
}

TEST(ScriptGlobals, ConsoleAndUncaughtErrorsGoToTheLog)
{
    test::LogCapture log;
    test::ScriptHarness harness({});
    harness.run("console.log('hello', 42, { a: [1] }); console.error('bad');"
                "setTimeout(function () { throw new Error('from a timer'); }, 0);");
    harness.await("new Promise(function (r) { setTimeout(r, 20); })");
    EXPECT_TRUE(log.contains("hello 42 {\"a\":[1]}"));
    EXPECT_TRUE(log.contains("bad"));
    bool timerErrorLogged = false;
    for (auto const& line : log.lines())
        timerErrorLogged = timerErrorLogged || line.find("from a timer") != std::string::npos;
    EXPECT_TRUE(timerErrorLogged);
}

TEST(ScriptGlobals, ThrownErrorsReachTheAwaitingCode)
{
    test::ScriptHarness harness({});
    auto result = harness.await("(function () { throw new TypeError('nope'); })()");
    ASSERT_TRUE(result.rejected);
    EXPECT_EQ(*result.error.find("name"), Value("TypeError"));
}

// These tests are linked without the network extension: the network's globals are absent (so
// feature detection works), nothing is logged at start-up, and the rest of the host's script
// library is still installed.
TEST(ScriptGlobals, WithoutTheNetworkExtensionTheNetworkGlobalsAreAbsentAndNothingIsLogged)
{
    test::LogCapture log;
    test::ScriptHarness harness({});
    auto result = harness.await("Promise.resolve(["
                                "  typeof fetch, typeof XMLHttpRequest, typeof WebSocket,"
                                "  typeof Headers, typeof Request, typeof Response,"
                                "  typeof __fernwickMapStack, new Response('body').headers.constructor === Headers"
                                "])");
    ASSERT_TRUE(result.settled);
    EXPECT_EQ(result.value,
        Value(host::Array {
            "undefined", "undefined", "undefined", "function", "function", "function", "function", true }));
    EXPECT_EQ(log.lines(), std::vector<std::string> {});
}
