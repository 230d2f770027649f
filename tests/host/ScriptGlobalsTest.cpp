// Timers, microtasks and the console that the host gives every script.

#include "host/Runtime.h"
#include "support/ScriptHarness.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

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

// With 100,000 long timers pending (half of them cleared), short timers still fire in the order
// of their delays, timers of equal delay in the order they were set, and cleared ones not at all.
TEST(ScriptGlobals, ShortTimersKeepTheirOrderAmongManyLongOnes)
{
    test::ScriptHarness harness({});
    auto result = harness.await(
        "new Promise(function (resolve) {"
        "  var log = [], long = [];"
        "  for (var i = 0; i < 100000; i++) long.push(setTimeout(function () { log.push('long'); }, 3600000));"
        "  for (var i = 0; i < long.length; i += 2) clearTimeout(long[i]);"
        "  [30, 10, 20, 10, 0].forEach(function (delay, n) {"
        "    setTimeout(function () { log.push(delay + '/' + n); }, delay);"
        "  });"
        "  var cleared = setTimeout(function () { log.push('cleared'); }, 15);"
        "  setTimeout(function () { clearTimeout(cleared); }, 5);"
        "  setTimeout(function () { resolve(log); }, 60);"
        "})");
    EXPECT_EQ(result.value, Value(host::Array { "0/4", "10/1", "10/3", "20/2", "30/0" }));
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

// The large pieces of the host's script library (URL with its IDNA tables, the multi-byte text
// encodings' tables, the streams, the source-map reader) are read when a script first needs them,
// once each, not at every start; a stream global becomes a plain property once read.
TEST(ScriptGlobals, LargePartsOfTheLibraryLoadOnFirstUseOnly)
{
    test::ScriptHarness harness({});
    auto result = harness.await(R"JS((function () {
      var native = __fernwickNative, original = native.hostPart, asked = [];
      native.hostPart = function (name) { asked.push(name); return original.call(native, name); };
      var seen = [];
      var uses = [
        function () { return new URL('http://faß.example/a?b=1').host; },
        function () { return new URLSearchParams('x=1&y=2').get('y'); },
        function () { return new TextDecoder('shift_jis').decode(new Uint8Array([0x82, 0xa0])); },
        function () { return new TextDecoder('gbk').decode(new Uint8Array([0xc4, 0xe3])); },
        function () {
          var before = Object.getOwnPropertyDescriptor(globalThis, 'WritableStream');
          var kind = typeof WritableStream + ' ' + ('get' in before) + ' ';
          var after = Object.getOwnPropertyDescriptor(globalThis, 'WritableStream');
          return kind + after.writable + ' ' + (new ReadableStream() instanceof ReadableStream);
        },
      ];
      uses.forEach(function (use) { seen.push([use(), asked.slice()]); });
      var unknown;
      try { original.call(native, 'no-such-part'); } catch (e) { unknown = e.message; }
      native.hostPart = original;
      return Promise.resolve([seen, unknown]);
    })())JS");
    ASSERT_TRUE(result.settled);
    EXPECT_EQ(result.value,
        Value(host::Array {
            host::Array {
                host::Array { "xn--fa-hia.example", host::Array { "url" } },
                host::Array { "2", host::Array { "url" } },
                host::Array { "あ", host::Array { "url", "multi-byte-tables" } },
                host::Array { "你", host::Array { "url", "multi-byte-tables" } },
                host::Array { "function true true true", host::Array { "url", "multi-byte-tables", "streams" } },
            },
            "The host's script library has no part named no-such-part" }));
}

// A warm-up compiles the host's script library in an engine group that the first runtime made
// after it takes over. A warm-up that no runtime takes is released on its own; the runtime that
// takes a group and one made beside it in a group of its own both run the whole library, and the
// warm-up's own run of it leaves nothing in the log.
TEST(ScriptGlobals, RuntimesAfterAWarmUpRunTheWholeLibrary)
{
    test::LogCapture log;
    {
        host::EngineWarmUp untaken;
    }
    host::EngineWarmUp warmUp;
    test::ScriptHarness first({});
    test::ScriptHarness second({});
    for (auto* harness : { &first, &second }) {
        auto result = harness->await("Promise.resolve(["
                                     "  typeof setTimeout, typeof queueMicrotask, typeof Headers,"
                                     "  new URLSearchParams('a=1&b=2').get('b'), atob(btoa('warm'))"
                                     "])");
        ASSERT_TRUE(result.settled);
        EXPECT_EQ(result.value, Value(host::Array { "function", "function", "function", "2", "warm" }));
    }
    EXPECT_EQ(log.lines(), std::vector<std::string> {});
}

// The runtime's own native functions, called with fewer arguments than each needs, throw a
// TypeError that names the function and how many it needs, instead of reading arguments the
// script never passed; the runtime runs on afterwards.
TEST(ScriptGlobals, NativeFunctionsGivenTooFewArgumentsThrowATypeError)
{
    struct Case {
        char const* name;
        int needs;
    };
    Case const cases[] = {
        { "log", 1 },
        { "setTimer", 3 },
        { "clearTimer", 1 },
        { "report", 1 },
        { "hostPart", 1 },
    };
    test::ScriptHarness harness({});
    harness.run(R"JS(globalThis.callWithTooFew = function (name, needs) {
      var native = __fernwickNative, outcomes = [];
      for (var given = 0; given < needs; given++) {
        try { native[name].apply(native, ['a', 'b', 'c'].slice(0, given)); outcomes.push('ran'); }
        catch (e) { outcomes.push((e instanceof TypeError) + ' ' + e.message); }
      }
      return outcomes;
    };)JS");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = harness.await(
            std::string("Promise.resolve(callWithTooFew('") + c.name + "', " + std::to_string(c.needs) + "))");
        host::Array expected;
        for (int given = 0; given < c.needs; ++given) {
            expected.emplace_back(std::string("true __fernwickNative.") + c.name + " needs " + std::to_string(c.needs)
                + (c.needs == 1 ? " argument" : " arguments") + " but was given " + std::to_string(given));
        }
        EXPECT_EQ(result.value, Value(std::move(expected)));
    }
    // bundleSourceMap and bundleFolder need none: without a bundle they answer undefined, and
    // the URL of an imported file is its path relative to the bundle.
    auto sourceMap = harness.await("Promise.resolve([typeof __fernwickNative.bundleSourceMap(), "
                                   "typeof __fernwickNative.bundleFolder(), __fernwickAssetUrl('./assets/a.png')])");
    EXPECT_EQ(sourceMap.value, Value(host::Array { "undefined", "undefined", "assets/a.png" }));
    // A script that made TypeError unusable gets a plain Error with the same message.
    auto withoutTypeError = harness.await(R"JS((function () {
      var saved = TypeError, outcome;
      globalThis.TypeError = function () { throw 'no'; };
      try { __fernwickNative.log(); } catch (e) { outcome = [e instanceof Error, e.message]; }
      globalThis.TypeError = saved;
      return Promise.resolve(outcome);
    })())JS");
    EXPECT_EQ(
        withoutTypeError.value, Value(host::Array { true, "__fernwickNative.log needs 1 argument but was given 0" }));
    auto after = harness.await("new Promise(function (resolve) { setTimeout(function () { resolve('ran'); }, 1); })");
    EXPECT_EQ(after.value, Value("ran"));
}

// The files a bundle imports are found from the folder it was loaded from, given by a relative
// path too: their file: URLs are absolute, with what a URL cannot hold escaped.
TEST(ScriptGlobals, ImportedFilesAreFileUrlsInTheBundlesFolder)
{
    test::TemporaryHome home;
    auto const folder = home.path() / "my app #1 100%";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "main.jsbundle")
        << "__fernwickNative.report([__fernwickNative.bundleFolder(), __fernwickAssetUrl('./assets/logo-AB12.png'),"
           " __fernwickAssetUrl('./assets/a b#?.ttf')]);";
    std::promise<Value> reported;
    host::Runtime::Options options;
    options.bundle = std::filesystem::relative(folder / "main.jsbundle");
    options.moduleClasses = std::vector<host::ModuleClass> {};
    options.reporter = [&reported](Value value) { reported.set_value(std::move(value)); };
    auto runtime = host::Runtime::create(std::move(options));
    runtime->start();
    auto answer = reported.get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto const absolute = std::filesystem::absolute(folder).lexically_normal().string();
    // The temporary home's own path holds nothing to escape.
    auto const url
        = "file://" + std::filesystem::absolute(home.path()).lexically_normal().string() + "/my%20app%20%231%20100%25";
    EXPECT_EQ(
        answer.get(), Value(host::Array { absolute, url + "/assets/logo-AB12.png", url + "/assets/a%20b%23%3F.ttf" }));
    runtime->stop(std::chrono::seconds(10));
}
