// Module answers with many timers pending: 1,000 sequential database echoes from a script that
// has first set 0, 100,000 and 1,000,000 timers an hour long. The script's thread looks for the
// next due timer on every turn of its loop, so this shows whether that costs anything per timer
// pending. Each condition runs in a fresh runtime; prints the median of ROUNDS runs.
//   bench_host_timers [ECHOES [ROUNDS]]

#include "host/Queues.h"
#include "host/Runtime.h"
#include "modules/db/RNDatabase.h"
#include "platform/linux/Allocator.h"
#include "platform/linux/MainLoopQt.h"

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

using namespace fernwick;

namespace {

// The figure the script reports, in milliseconds.
class Reported {
public:
    void put(double value)
    {
        {
            std::lock_guard lock(m_mutex);
            m_value = value;
        }
        m_wake.notify_one();
    }
    double take()
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return m_value >= 0; });
        return std::exchange(m_value, -1.0);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    double m_value = -1.0;
};

double echoesWithTimersPending(int timers, int echoes)
{
    Reported reported;
    host::Runtime::Options options;
    options.moduleClasses = std::vector<host::ModuleClass> { { "RNDatabase",
        [] { return std::unique_ptr<host::Module>(std::make_unique<storage::RNDatabase>()); } } };
    options.reporter = [&](host::Value value) { reported.put(value.isNumber() ? value.asDouble() : 0.0); };
    auto runtime = host::Runtime::create(std::move(options));
    runtime->start();
    runtime->evaluate("for (var i = 0; i < " + std::to_string(timers)
            + "; i++) setTimeout(function () {}, 3600000);"
              "(async function () {"
              "  var start = performance.now();"
              "  for (var i = 0; i < "
            + std::to_string(echoes)
            + "; i++)"
              "    await new Promise(function (resolve, reject) {"
              "      modules.RNDatabase.echo({ value: i }, resolve, reject); });"
              "  __fernwickNative.report(performance.now() - start);"
              "})();",
        "timers");
    auto milliseconds = reported.take();
    runtime->stop();
    return milliseconds;
}

}

int main(int argc, char** argv)
{
    platform::useOneHeapForAllThreads();
    int const echoes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    int const rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    auto home = std::filesystem::temp_directory_path() / ("timer-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);

    QCoreApplication app(argc, argv);
    host::MainQueue::install(std::make_shared<platform::MainLoopQt>());
    for (int timers : { 0, 100'000, 1'000'000 }) {
        std::vector<double> runs;
        for (int round = 0; round < rounds; ++round)
            runs.push_back(echoesWithTimersPending(timers, echoes));
        std::sort(runs.begin(), runs.end());
        std::printf("%d database echoes with %7d timers pending: %9.1f ms (median of %d; %.1f to %.1f)\n", echoes,
            timers, runs[runs.size() / 2], rounds, runs.front(), runs.back());
        std::fflush(stdout);
    }
    host::MainQueue::shutdown();
    host::GlobalQueue::drain();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
