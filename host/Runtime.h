#pragma once

// The script runtime: one JavaScriptCore context on a JS thread of its own, the native modules
// the script calls through `modules`, timers, `queueMicrotask`, `console` and the host
// extensions (host/HostExtension.h) that add the rest. Nothing but the JS thread touches an engine
// value; everything else reaches the engine by posting a task to the JS thread.

#include "host/EngineWarmUp.h"
#include "host/HostExtension.h"
#include "host/ModuleRegistry.h"
#include "host/Value.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fernwick::host {

class Runtime : public std::enable_shared_from_this<Runtime> {
public:
    struct Options {
        // The script bundle; no value when there is none (the runtime then runs no script).
        std::optional<std::filesystem::path> bundle;
        // The module classes to instantiate; by default every registered class.
        std::optional<std::vector<ModuleClass>> moduleClasses;
        // Extensions of this runtime alone, installed after the registered ones: those that serve
        // one object of the application's rather than the whole process (the views of a window).
        std::vector<HostExtensionClass> extensions;
        // The root component the script registered, run with these properties once the bundle ran.
        std::string rootComponent = "Fernwick";
        Object initialProperties;
        // Receives what the script passes to __fernwickNative.report(value), on the JS thread.
        // Tests and benchmarks use it to learn results.
        std::function<void(Value)> reporter;
        // The most memory the process may hold while the script runs, in bytes (its resident set,
        // which a script's heap dominates); 0 for no bound. Past it the script is stopped where
        // it is, the runtime runs nothing more and `outOfMemory` runs, on the JS thread.
        std::size_t memoryLimit = 0;
        std::function<void()> outOfMemory;
    };

    static std::shared_ptr<Runtime> create(Options options);
    ~Runtime();
    Runtime(Runtime const&) = delete;
    Runtime& operator=(Runtime const&) = delete;

    // Loads the bundle and starts the root component, on the JS thread.
    void start();
    // Stops the JS thread and the modules' queues. Answers given afterwards are dropped. A script
    // that is running is interrupted (within a tenth of a second of its processor time) unless
    // it is inside a native call. Waits at most `patience` for the JS thread: when it has not
    // ended by then, it is left to end on its own (it releases the runtime's state itself),
    // the modules' queues still finish what they hold, and stop() answers false.
    bool stop(std::chrono::milliseconds patience = std::chrono::milliseconds::max());

    // How long the JS thread has been running its current piece of work (the bundle, a timer, an
    // answer, an event); zero while it waits for work. Any thread.
    [[nodiscard]] std::chrono::milliseconds busyFor() const;

    // Evaluates `source` on the JS thread; `done` (if any) receives the completion value, or an
    // Object {"error": message} when the script threw. `done` runs on the JS thread.
    void evaluate(std::string source, std::string sourceUrl, std::function<void(Value)> done = {});

    // The module script names and each module's method script names, as the script sees them.
    [[nodiscard]] std::vector<std::pair<std::string, std::vector<std::string>>> moduleTable() const;

    // The number of runtimes alive in the process.
    [[nodiscard]] static int liveCount();

    struct Impl;

private:
    explicit Runtime(Options options);
    // Shared with the JS thread, which keeps it alive when stop() leaves the thread behind.
    std::shared_ptr<Impl> m_impl;
};

}
