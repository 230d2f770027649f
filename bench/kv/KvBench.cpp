// Figures of the key-value store: operations per second of whole calls made by the script, beside
// the floor that every call which writes pays (one durable replacement of a small file), and the
// time to get a 1 MB value from its file and from the cache.

#include "host/Queues.h"
#include "modules/kv/KeyValueStore.h"
#include "modules/kv/KeyValueStoreModule.h"
#include "platform/AtomicFile.h"
#include "platform/linux/MainLoopQt.h"
#include "support/ScriptHarness.h"
#include "support/TestSupport.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace fernwick;
using Clock = std::chrono::steady_clock;

namespace {

// The median of `runs` timings of `work`, in milliseconds.
double medianMs(int runs, std::function<void()> const& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs `body` (script statements that end by calling done()) `runs` times and returns the median
// time the script measured for it, in milliseconds.
double scriptMedianMs(test::ScriptHarness& harness, std::string const& setup, std::string const& body, int runs)
{
    harness.run(setup);
    auto result = harness.await(R"(new Promise(function (resolve) {
      var times = [], left = )"
            + std::to_string(runs) + R"(;
      function once() {
        var start = Date.now();
        var done = function () {
          times.push(Date.now() - start);
          if (--left > 0) once();
          else { times.sort(function (a, b) { return a - b; }); resolve(times[times.length >> 1]); }
        };
        )" + body
            + R"(
      }
      once();
    }))",
        std::chrono::seconds(120));
    return result.settled && result.value.isNumber() ? result.value.asDouble() : -1;
}

}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    host::MainQueue::install(std::make_shared<platform::MainLoopQt>());
    {
        test::TemporaryHome home;
        test::LogCapture quiet;

        std::string const twoKilobytes(2048, 'f');
        auto floorPath = home.path() / "floor.bin";
        double floor = medianMs(50, [&] { (void)platform::writeFileAtomically(floorPath, twoKilobytes); });
        std::printf(
            "%-52s %9.2f ms  (%7.0f per second)\n", "floor: durable replacement of a 2 KB file", floor, 1000 / floor);

        test::ScriptHarness harness { { test::moduleClass<storage::kv::KeyValueStoreModule>("KeyValueStoreModule") } };
        struct Figure {
            char const* name;
            int entries;
            std::string setup;
            std::string body;
        };
        Figure const figures[] = {
            { "setItems: 1,000 short pairs in one call", 1000,
                "globalThis.kvPairs = []; for (var i = 0; i < 1000; i++) kvPairs.push(['key' + i, 'value number ' + "
                "i]);",
                "modules.KeyValueStore.setItems(kvPairs, done);" },
            { "getItems: 1,000 keys in one call", 1000,
                "globalThis.kvKeys = []; for (var i = 0; i < 1000; i++) kvKeys.push('key' + i);",
                "modules.KeyValueStore.getItems(kvKeys, done);" },
            { "mergeItems: 100 small objects in one call", 100, "globalThis.kvRound = 0;",
                "var merges = []; kvRound++; for (var i = 0; i < 100; i++) merges.push(['obj' + i, JSON.stringify({ n: "
                "kvRound, "
                "nested: { at: i, round: kvRound } })]); modules.KeyValueStore.mergeItems(merges, done);" },
            { "getItems: one 1 MB value (warm, from the cache)", 1,
                "modules.KeyValueStore.setItems([['big', 'x'.repeat(1 << 20)]], function () {});",
                "modules.KeyValueStore.getItems(['big'], done);" },
        };
        for (auto const& figure : figures) {
            double ms = scriptMedianMs(harness, figure.setup, figure.body, 30);
            std::printf("%-52s %9.2f ms  (%7.1f calls, %9.0f entries per second; %.1f x the floor)\n", figure.name, ms,
                ms > 0 ? 1000 / ms : 0.0, ms > 0 ? figure.entries * 1000 / ms : 0.0, ms / floor);
        }
        std::printf("(script times are whole milliseconds from Date.now(); medians of 30 calls)\n");

        // A 1 MB value read natively: from its file by a fresh store (cold) and from the cache.
        auto locations = storage::kv::StoreLocations::standard();
        std::string const big(1 << 20, 'y');
        {
            storage::kv::KeyValueStore store(locations);
            (void)store.set(host::Array { host::Array { "native-big", big } });
        }
        std::vector<double> coldTimes;
        for (int i = 0; i < 30; ++i) {
            storage::kv::KeyValueStore store(locations);
            (void)store.listKeys(); // setup and the manifest's load stay outside the figure
            auto start = Clock::now();
            (void)store.get(host::Array { "native-big" });
            coldTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::sort(coldTimes.begin(), coldTimes.end());
        double cold = coldTimes[coldTimes.size() / 2];
        storage::kv::KeyValueStore warmStore(locations);
        (void)warmStore.get(host::Array { "native-big" });
        double warm = medianMs(30, [&] { (void)warmStore.get(host::Array { "native-big" }); });
        std::printf("%-52s %9.3f ms\n", "get 1 MB natively, cold (from its file)", cold);
        std::printf("%-52s %9.3f ms\n", "get 1 MB natively, warm (cache)", warm);
    }
    host::MainQueue::shutdown();
    host::GlobalQueue::drain();
    return 0;
}
