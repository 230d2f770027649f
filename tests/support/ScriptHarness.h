#pragma once

// Runs a script runtime with chosen module classes and waits for what the script computes.

#include "host/Runtime.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fernwick::test {

// The outcome of one awaited expression.
struct ScriptResult {
    bool settled = false; // false: still pending when the wait ended
    bool rejected = false; // the promise rejected or the expression threw
    bool isUndefined = false; // fulfilled with undefined
    host::Value value; // the fulfilled value
    host::Object error; // code, message, domain, userInfo, nativeStackIOS, isError, name
};

class ScriptHarness {
public:
    // `extensions`: the runtime's own host extensions, beside the registered ones (the views').
    explicit ScriptHarness(
        std::vector<host::ModuleClass> modules, std::vector<host::HostExtensionClass> extensions = {});
    ~ScriptHarness();

    // Evaluates `expression` (a value or a promise) and waits, running the main thread's event
    // loop, until it settles or `timeout` passes.
    ScriptResult await(std::string const& expression, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Evaluates statements and waits until they have run.
    void run(std::string const& source);

    [[nodiscard]] host::Runtime& runtime() { return *m_runtime; }
    [[nodiscard]] std::shared_ptr<host::Runtime> const& runtimePointer() { return m_runtime; }
    // Stops and drops the runtime (answers after this are dropped).
    void destroyRuntime();

private:
    std::shared_ptr<host::Runtime> m_runtime;
    std::mutex m_mutex;
    std::map<std::int64_t, host::Value> m_reports;
    std::int64_t m_next = 1;
};

// A module class entry for a test module type.
template<typename M> host::ModuleClass moduleClass(char const* name)
{
    return { name, [] { return std::unique_ptr<host::Module>(std::make_unique<M>()); } };
}

}
