// Module and method names as the script sees them.

#include "host/ModuleRegistry.h"
#include "support/ScriptHarness.h"

#include <gtest/gtest.h>

#include <thread>

using namespace fernwick;
using host::Arguments;
using host::Callback;
using host::Promise;

namespace {

void ignorePromise(Arguments, Promise) { }
void ignoreVoid(Arguments) { }

host::MethodRecord promiseRecord(std::string signature)
{
    return { {}, std::move(signature), false, host::PromiseMethod(ignorePromise) };
}

// The eleven native signatures of the application's modules, spread over test-only classes.
class RNUploadLike final : public host::Module {
public:
    std::vector<host::MethodRecord> methods() override
    {
        return { promiseRecord("Upload:(NSDictionary *)params resolver:(Resolve)resolve rejecter:(Reject)reject"),
            promiseRecord("Chunk:(Resolve)resolve rejecter:(Reject)reject") };
    }
};

class RNWindowLike final : public host::Module {
public:
    std::vector<host::MethodRecord> methods() override
    {
        return { promiseRecord("width:(Resolve)resolve rejecter:(Reject)reject"),
            promiseRecord("height:(Resolve)resolve rejecter:(Reject)reject"),
            { {}, "Resize:(NSInteger)width height:(NSInteger)height", false, host::VoidMethod(ignoreVoid) } };
    }
    host::MethodQueue methodQueue() const override { return host::MethodQueue::Main; }
};

class RNOthersLike final : public host::Module {
public:
    std::vector<host::MethodRecord> methods() override
    {
        return { promiseRecord("Export:(NSString *)filename contents:(NSString *)base64Content "
                               "resolver:(Resolve)resolve rejecter:(Reject)reject"),
            promiseRecord("DeviceID:(Resolve)resolve rejecter:(Reject)reject"),
            { {}, "Print:(NSString *)str", false, host::VoidMethod(ignoreVoid) },
            promiseRecord("DeviceStatus:(Resolve)resolve rejecter:(Reject)reject"),
            promiseRecord("Enroll: (NSString *)PersonEmail_Value resolver:(Resolve)resolve rejecter:(Reject)reject"),
            promiseRecord("SignChallenge:(NSString *)PersonEmail_Value Challenge_Value:(NSString *)Challenge_Value "
                          "resolve:(Resolve)resolve reject:(Reject)reject") };
    }
};

class Renamed final : public host::Module {
public:
    std::string moduleName() const override { return "ScriptName"; }
    std::vector<host::MethodRecord> methods() override
    {
        return { { "explicitName", "ignored:(Resolve)resolve rejecter:(Reject)reject", false,
                     host::PromiseMethod(ignorePromise) },
            promiseRecord("  \tpadded  :(Resolve)resolve rejecter:(Reject)reject"), promiseRecord("noColon") };
    }
};

}

TEST(Naming, MethodNameIsTheTrimmedTextBeforeTheFirstColon)
{
    struct Case {
        char const* signature;
        char const* scriptName;
        char const* expected;
    };
    Case const cases[] = {
        { "Upload:(NSDictionary *)params resolver:(Resolve)resolve rejecter:(Reject)reject", "", "Upload" },
        { "Enroll: (NSString *)email resolver:(Resolve)resolve rejecter:(Reject)reject", "", "Enroll" },
        { "  width :(Resolve)resolve rejecter:(Reject)reject", "", "width" },
        { "Print:(NSString *)str", "", "Print" },
        { "noColonAtAll", "", "noColonAtAll" },
        { "Chunk:(Resolve)resolve rejecter:(Reject)reject", "Custom", "Custom" },
    };
    for (auto const& c : cases) {
        host::MethodRecord record { c.scriptName, c.signature, false, host::VoidMethod(ignoreVoid) };
        EXPECT_EQ(host::methodScriptName(record), c.expected) << c.signature;
    }
}

TEST(Naming, ScriptSeesModulesUnderTheirNamesAndMethodsWithTheirCase)
{
    test::ScriptHarness harness(
        { test::moduleClass<RNUploadLike>("RNUploadLike"), test::moduleClass<RNWindowLike>("RNWindowLike"),
            test::moduleClass<RNOthersLike>("RNOthersLike"), test::moduleClass<Renamed>("Renamed") });
    auto result = harness.await("Object.keys(modules).sort().map(function (m) { return m + ':' + "
                                "Object.keys(modules[m]).join(','); })");
    ASSERT_TRUE(result.settled && !result.rejected);
    host::Array expected {
        "RNOthersLike:Export,DeviceID,Print,DeviceStatus,Enroll,SignChallenge",
        "RNUploadLike:Upload,Chunk",
        "RNWindowLike:width,height,Resize",
        "ScriptName:explicitName,padded,noColon",
    };
    EXPECT_EQ(result.value, host::Value(expected));
    auto types = harness.await("typeof modules.RNWindowLike.width");
    EXPECT_EQ(types.value, host::Value("function"));
}

TEST(Registry, ConcurrentRegistrationsAreAllKept)
{
    auto before = host::registeredModuleClasses().size();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                host::registerModuleClass({ "Concurrent" + std::to_string(t) + "_" + std::to_string(i),
                    [] { return std::unique_ptr<host::Module>(std::make_unique<Renamed>()); } });
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(host::registeredModuleClasses().size(), before + 800);
}
