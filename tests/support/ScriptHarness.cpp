#include "support/ScriptHarness.h"

#include "support/TestSupport.h"

namespace fernwick::test {

ScriptHarness::ScriptHarness(std::vector<host::ModuleClass> modules, std::vector<host::HostExtensionClass> extensions)
{
    host::Runtime::Options options;
    options.moduleClasses = std::move(modules);
    options.extensions = std::move(extensions);
    options.reporter = [this](host::Value report) {
        auto const* object = report.object();
        auto const* id = object ? object->find("id") : nullptr;
        if (!id || !id->isNumber())
            return;
        std::lock_guard lock(m_mutex);
        m_reports[static_cast<std::int64_t>(id->asDouble())] = std::move(report);
    };
    m_runtime = host::Runtime::create(std::move(options));
    m_runtime->start();
}

ScriptHarness::~ScriptHarness() { destroyRuntime(); }

void ScriptHarness::destroyRuntime()
{
    if (m_runtime) {
        m_runtime->stop();
        m_runtime.reset();
    }
}

ScriptResult ScriptHarness::await(std::string const& expression, std::chrono::milliseconds timeout)
{
    std::int64_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        id = m_next++;
    }
    auto source = "(async function () { return await (" + expression
        + "\n); })().then(function (value) {"
          "  __fernwickNative.report({ id: "
        + std::to_string(id)
        + ", undefined: value === undefined, value: value });"
          "}, function (e) {"
          "  __fernwickNative.report({ id: "
        + std::to_string(id)
        + ", error: { code: e && e.code, message: e && e.message,"
          "    domain: e && e.domain, userInfo: e && e.userInfo, nativeStackIOS: e && e.nativeStackIOS,"
          "    hasUserInfo: !!e && Object.prototype.hasOwnProperty.call(e, 'userInfo'),"
          "    isError: e instanceof Error, name: e && e.name } });"
          "});";
    m_runtime->evaluate(source, "test");
    ScriptResult result;
    pumpUntil(
        [&] {
            std::lock_guard lock(m_mutex);
            return m_reports.contains(id);
        },
        timeout);
    std::lock_guard lock(m_mutex);
    auto found = m_reports.find(id);
    if (found == m_reports.end())
        return result;
    result.settled = true;
    auto const& report = found->second.asObject();
    if (auto const* error = report.find("error")) {
        result.rejected = true;
        result.error = error->asObject();
    } else {
        auto const* undefinedFlag = report.find("undefined");
        result.isUndefined = undefinedFlag && undefinedFlag->isBool() && undefinedFlag->asBool();
        if (auto const* value = report.find("value"))
            result.value = *value;
    }
    m_reports.erase(found);
    return result;
}

void ScriptHarness::run(std::string const& source)
{
    auto result = await("(function () {\n" + source + "\n})()");
    (void)result;
}

}
