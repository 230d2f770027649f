// Runs one benchmark script in a script runtime with the network globals and prints what it
// reports (one line of JSON text), with the process's resident memory when the script started,
// or when it reported "mark" (its warm-up done), and its peak from then on ("startKb", "peakKb"):
//   bench_net SCRIPT.js ARGUMENT...
// The script finds its arguments in the global ARGS and calls __fernwickNative.report(text).

#include "host/Queues.h"
#include "host/Runtime.h"
#include "platform/linux/Allocator.h"
#include "platform/linux/MainLoopQt.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

using namespace fernwick;

namespace {

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:").
long statusKb(std::string const& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(field.size()));
    }
    return 0;
}

std::string quoted(std::string const& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_net SCRIPT.js ARGUMENT...\n");
        return 2;
    }
    platform::useOneHeapForAllThreads();
    QCoreApplication app(argc, argv);
    host::MainQueue::install(std::make_shared<platform::MainLoopQt>());

    std::ifstream file(argv[1]);
    std::stringstream source;
    source << file.rdbuf();
    std::string arguments = "globalThis.ARGS = [";
    for (int i = 2; i < argc; ++i)
        arguments += quoted(argv[i]) + ",";
    arguments += "];";

    std::promise<std::string> result;
    host::Runtime::Options options;
    options.moduleClasses = std::vector<host::ModuleClass> {};
    std::atomic<long> startKb = statusKb("VmRSS:");
    options.reporter = [&](host::Value value) {
        if (value.isString() && value.asString() == "mark") {
            // The peak counts from here: writing 5 to clear_refs resets it.
            std::ofstream("/proc/self/clear_refs") << "5";
            startKb = statusKb("VmRSS:");
            return;
        }
        result.set_value(value.isString() ? value.asString() : "null");
    };
    auto runtime = host::Runtime::create(std::move(options));
    runtime->start();
    runtime->evaluate(arguments + source.str(), argv[1]);
    auto future = result.get_future();
    while (future.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    auto report = future.get();
    if (!report.empty() && report.back() == '}') {
        report.pop_back();
        report += ",\"startKb\":" + std::to_string(startKb.load()) + ",\"peakKb\":" + std::to_string(statusKb("VmHWM:"))
            + "}";
    }
    std::printf("%s\n", report.c_str());
    runtime->stop();
    host::MainQueue::shutdown();
    return 0;
}
