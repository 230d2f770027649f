// Scripts that would wedge the host: an endless loop, a heap that grows without end, structures
// too deep to print. The runtime must stop when asked whatever the script does, stop a script
// that passes its memory bound, and print what it is given.

#include "host/Runtime.h"
#include "support/ScriptHarness.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>

namespace fernwick::test {
namespace {

    using namespace std::chrono_literals;

    std::size_t residentBytes()
    {
        std::size_t pages = 0;
        std::size_t resident = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%zu %zu", &pages, &resident) != 2)
                resident = 0;
            std::fclose(statm);
        }
        return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    }

    // A runtime with no modules that runs `source` as its bundle.
    std::shared_ptr<host::Runtime> runBundle(TemporaryHome const& home, std::string const& source,
        std::size_t memoryLimit = 0, std::function<void()> outOfMemory = {})
    {
        auto const bundle = home.path() / "main.jsbundle";
        std::ofstream(bundle) << source;
        host::Runtime::Options options;
        options.bundle = bundle;
        options.moduleClasses = std::vector<host::ModuleClass> {};
        options.memoryLimit = memoryLimit;
        options.outOfMemory = std::move(outOfMemory);
        auto runtime = host::Runtime::create(std::move(options));
        runtime->start();
        return runtime;
    }

    // A bundle that never returns: the runtime says how long it has been busy, and stopping it
    // ends the script where it is instead of waiting for it for ever.
    TEST(RuntimeLimits, AnEndlessLoopIsReportedAndStopsWithTheRuntime)
    {
        TemporaryHome home;
        LogCapture log;
        auto runtime = runBundle(home, "for (;;) {}");
        EXPECT_TRUE(pumpUntil([&] { return runtime->busyFor() >= 1s; }, 60s));
        EXPECT_TRUE(runtime->stop(60s)) << "the script's thread did not end";
        EXPECT_EQ(runtime->busyFor(), 0ms);
    }

    // Past its memory bound a script is stopped and the host told, whether it allocates in one
    // long run or a little in each of many timers; the process does not grow much further.
    TEST(RuntimeLimits, AScriptPastItsMemoryBoundIsStopped)
    {
        struct Case {
            char const* name;
            char const* source;
        };
        Case const cases[] = {
            { "one long run", "var keep = []; for (;;) keep.push(new Array(100000).fill(1.5));" },
            { "many timers",
                "var keep = []; setInterval(function () {"
                "  for (var i = 0; i < 20; i++) keep.push(new Array(100000).fill(1.5)); }, 1);" },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            TemporaryHome home;
            LogCapture log;
            std::size_t const limit = residentBytes() + (256u << 20);
            std::promise<void> stopped;
            auto runtime = runBundle(home, c.source, limit, [&] { stopped.set_value(); });
            auto reported = stopped.get_future();
            EXPECT_TRUE(pumpUntil([&] { return reported.wait_for(0s) == std::future_status::ready; }, 120s));
            EXPECT_LT(residentBytes(), limit + (512u << 20));
            EXPECT_TRUE(runtime->stop(60s));
            bool logged = false;
            for (auto const& line : log.lines())
                logged = logged || line.starts_with("The script ran out of memory");
            EXPECT_TRUE(logged);
        }
    }

    // console.log of structures a million levels deep prints their first levels instead of
    // throwing RangeError; shallow values print as JSON as before.
    TEST(RuntimeLimits, DeepStructuresPrintTruncated)
    {
        LogCapture log;
        ScriptHarness harness({});
        auto result = harness.await("(function () {"
                                    "  var array = [], object = {};"
                                    "  for (var i = 0; i < 1000000; i++) { array = [array]; object = { a: object }; }"
                                    "  console.log(array);"
                                    "  console.log('object', object, { shallow: [1] });"
                                    "  return 'printed';"
                                    "})()",
            60s);
        EXPECT_EQ(result.value, host::Value("printed")) << (result.rejected ? "the script threw" : "");
        std::string const deepArray = std::string(64, '[') + "\"[Array]\"" + std::string(64, ']');
        std::string deepObject = "\"[Object]\"";
        for (int i = 0; i < 64; ++i)
            deepObject = "{\"a\":" + deepObject + "}";
        EXPECT_TRUE(log.contains(deepArray));
        EXPECT_TRUE(log.contains("object " + deepObject + " {\"shallow\":[1]}"));
    }

}
}
