// A hostile bundle: every method of every module the application registers is called with wrong
// types, huge strings, deep and cyclic objects, NUL and lone surrogates, and with missing and
// extra callbacks. Each call must answer a clear error or a result (a call the module leaves
// pending is allowed), no callback method may call back more than once, nothing may crash, and
// the runtime must still answer afterwards. Only the ports that need a person or hardware are
// fakes: the file panels (cancelled), the printer, the fingerprint reader, the machine identifier
// and the window system.

#include "fakes/FakeBiometricAuthenticator.h"
#include "fakes/FakeFilePanel.h"
#include "fakes/FakeMachineIdentifier.h"
#include "fakes/FakePdfPrinter.h"
#include "fakes/FakeWindowSystem.h"
#include "host/ModuleRegistry.h"
#include "platform/Ports.h"
#include "support/ScriptHarness.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace fernwick::test {
namespace {

    char const* const hostileScript = R"JS(
(async () => {
    let deepArray = 1, deepObject = 1;
    for (let i = 0; i < 2000; ++i) { deepArray = [deepArray]; deepObject = { a: deepObject }; }
    const cyclic = { name: 'loop' };
    cyclic.self = cyclic;
    const huge = 'x'.repeat(1 << 16);
    const values = [undefined, null, true, 0, -0, NaN, Infinity, 1e308, -1.5, 'plain', 'a\u0000b',
        '\uD800', 'x\uDC00', huge, [], {}, [null, 'a\u0000', '\uDFFF'], deepArray, deepObject, cyclic,
        [cyclic], { toJSON() { throw new Error('no JSON'); } }, Symbol('s'), 10n, () => 1, new Date(NaN)];
    const findings = [];
    const calls = [];
    for (const moduleName of Object.keys(modules).sort()) {
        const module = modules[moduleName];
        for (const method of Object.keys(module).sort()) {
            const lists = [[]];
            for (const value of values) lists.push([value], [value, value, value]);
            lists.push([{ path: huge, name: huge, value: cyclic, executes: deepArray }]);
            for (const args of lists) {
                for (const callbackCount of [0, 2, 3]) {
                    const label = `${moduleName}.${method} with ${args.length} argument(s) and ${callbackCount} callback(s)`;
                    let called = 0;
                    let settleCallback;
                    const callback = new Promise((resolve) => { settleCallback = resolve; });
                    const callbacks = [];
                    for (let i = 0; i < callbackCount; ++i)
                        callbacks.push((...answer) => { called += 1; settleCallback(answer); });
                    let returned;
                    try {
                        returned = module[method](...args, ...callbacks);
                    } catch (error) {
                        if (!(error instanceof Error) || typeof error.message !== 'string' || !error.message)
                            findings.push(`${label} threw ${String(error)}`);
                        continue;
                    }
                    const answered = returned instanceof Promise
                        ? returned.then(() => 'fulfilled', (error) => {
                            if (!(error instanceof Error) || typeof error.message !== 'string' || typeof error.code !== 'string')
                                findings.push(`${label} rejected without a clear error: ${String(error)}`);
                            return 'rejected';
                        })
                        : (callbackCount > 0 ? callback.then(() => 'called back') : Promise.resolve('returned'));
                    calls.push({ label, answered, calledCount: () => called });
                }
            }
        }
    }
    const timeout = new Promise((resolve) => setTimeout(() => resolve('pending'), 60000));
    const outcomes = {};
    for (const call of calls) {
        const outcome = await Promise.race([call.answered, timeout]);
        outcomes[outcome] = (outcomes[outcome] || 0) + 1;
    }
    // Callbacks that were going to be called twice have had their chance by now.
    await new Promise((resolve) => setTimeout(resolve, 500));
    for (const call of calls) {
        if (call.calledCount() > 1)
            findings.push(`${call.label} called back ${call.calledCount()} times`);
    }
    return { findings, outcomes, count: calls.length };
})()
)JS";

    TEST(HostileBundle, EveryModuleMethodAnswersOrWaitsAndNothingCrashes)
    {
        TemporaryHome home;
        auto panel = std::make_shared<FakeFilePanel>();
        auto printer = std::make_shared<FakePdfPrinter>();
        auto person = std::make_shared<FakeBiometricAuthenticator>();
        auto machine = std::make_shared<FakeMachineIdentifier>(std::string("0123456789ABCDEF0123456789ABCDEF"));
        auto windows = std::make_shared<FakeWindowSystem>();
        platform::installPort<platform::FilePanel>(panel);
        platform::installPort<platform::PdfPrinter>(printer);
        platform::installPort<platform::BiometricAuthenticator>(person);
        platform::installPort<platform::MachineIdentifier>(machine);
        platform::installPort<platform::WindowSystem>(windows);
        {
            ScriptHarness harness(host::registeredModuleClasses());
            auto const result = harness.await(hostileScript, std::chrono::minutes(8));
            ASSERT_TRUE(result.settled) << "the hostile script did not finish";
            ASSERT_FALSE(result.rejected)
                << (result.error.find("message") ? result.error.find("message")->string().value_or("") : "");
            auto const& answer = result.value.asObject();
            for (auto const& finding : answer.find("findings")->asArray())
                ADD_FAILURE() << finding.string().value_or("(not text)");
            EXPECT_GT(answer.find("count")->asInteger(), 500);
            // The runtime still answers after all of it.
            auto const echo = harness.await("new Promise((resolve, reject) => modules.RNDatabase.echo({ value: "
                                            "'still here' }, resolve, reject))");
            ASSERT_TRUE(echo.settled);
            EXPECT_FALSE(echo.rejected);
            EXPECT_EQ(echo.value.string().value_or(""), "still here");
        }
        platform::installPort<platform::FilePanel>(nullptr);
        platform::installPort<platform::PdfPrinter>(nullptr);
        platform::installPort<platform::BiometricAuthenticator>(nullptr);
        platform::installPort<platform::MachineIdentifier>(nullptr);
        platform::installPort<platform::WindowSystem>(nullptr);
    }

}
}
