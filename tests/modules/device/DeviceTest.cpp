#include "modules/device/RNDevice.h"

#include "fakes/AnswerRecorder.h"
#include "fakes/FakeMachineIdentifier.h"
#include "host/ModuleRegistry.h"
#include "host/Queues.h"
#include "platform/Ports.h"
#include "support/ScriptHarness.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace fernwick;

namespace {

// Calls DeviceID the way the host does: on the module's own serial queue, with the main thread
// free to run the lookup. Returns the answer once it has arrived.
host::Answer callDeviceID(modules::RNDevice& module)
{
    test::AnswerRecorder recorder;
    host::SerialQueue queue("RNDevice");
    queue.async([&] { module.DeviceID({}, recorder.promise()); });
    EXPECT_TRUE(test::pumpUntil([&] { return recorder.count() == 1; }));
    return recorder.answers().at(0);
}

}

TEST(RNDevice, IsRegisteredWithItsScriptMethod)
{
    auto classes = host::registeredModuleClasses();
    auto found = std::find_if(classes.begin(), classes.end(), [](auto const& c) { return c.className == "RNDevice"; });
    ASSERT_NE(found, classes.end());
    auto module = found->create();
    EXPECT_EQ(host::moduleScriptName(*module, found->className), "RNDevice");
    EXPECT_EQ(module->methodQueue(), host::MethodQueue::OwnSerial);
    auto methods = module->methods();
    ASSERT_EQ(methods.size(), 1u);
    EXPECT_EQ(host::methodScriptName(methods[0]), "DeviceID");
    EXPECT_TRUE(std::holds_alternative<host::PromiseMethod>(methods[0].invoke));
}

TEST(RNDevice, ResolvesWithTheIdentifierLookedUpOnTheMainThread)
{
    auto identifier = std::make_shared<test::FakeMachineIdentifier>("6F1ED002-AB5D-42E3-9B0A-1C2D3E4F5A6B");
    modules::RNDevice module(identifier);

    auto answer = callDeviceID(module);
    ASSERT_TRUE(std::holds_alternative<host::Value>(answer));
    EXPECT_EQ(std::get<host::Value>(answer), host::Value("6F1ED002-AB5D-42E3-9B0A-1C2D3E4F5A6B"));
    EXPECT_TRUE(identifier->lastLookupOnMainThread());

    // Nothing is cached: a changed identifier shows in the next answer.
    identifier->setValue("00000000-0000-4000-8000-000000000000");
    EXPECT_EQ(std::get<host::Value>(callDeviceID(module)), host::Value("00000000-0000-4000-8000-000000000000"));
    EXPECT_EQ(identifier->lookups(), 2);
}

TEST(RNDevice, ResolvesWithoutValueWhenTheMachineHasNoIdentifier)
{
    modules::RNDevice module(std::make_shared<test::FakeMachineIdentifier>(std::nullopt));
    auto answer = callDeviceID(module);
    ASSERT_TRUE(std::holds_alternative<host::Value>(answer)) << "an absent identifier must not reject";
    EXPECT_TRUE(std::get<host::Value>(answer).isUndefined());
}

TEST(RNDevice, WithTheSystemAdapterAnswersWhatTheLookupGives)
{
    auto port = platform::port<platform::MachineIdentifier>();
    ASSERT_NE(port, nullptr) << "the systemd adapter provides the port";
    modules::RNDevice module;

    auto first = callDeviceID(module);
    auto second = callDeviceID(module);
    ASSERT_TRUE(std::holds_alternative<host::Value>(first));
    EXPECT_EQ(first, second);
    auto lookup = port->identifier();
    if (lookup)
        EXPECT_EQ(std::get<host::Value>(first), host::Value(*lookup));
    else
        EXPECT_TRUE(std::get<host::Value>(first).isUndefined());
}

TEST(RNDevice, AnswersTheScript)
{
    auto identifier = std::make_shared<test::FakeMachineIdentifier>("6F1ED002-AB5D-42E3-9B0A-1C2D3E4F5A6B");
    platform::installPort<platform::MachineIdentifier>(identifier);
    {
        test::ScriptHarness harness { { test::moduleClass<modules::RNDevice>("RNDevice") } };
        auto found = harness.await("modules.RNDevice.DeviceID()");
        EXPECT_FALSE(found.rejected);
        EXPECT_EQ(found.value, host::Value("6F1ED002-AB5D-42E3-9B0A-1C2D3E4F5A6B"));

        identifier->setValue(std::nullopt);
        auto missing = harness.await("modules.RNDevice.DeviceID()");
        EXPECT_TRUE(missing.settled);
        EXPECT_FALSE(missing.rejected);
        EXPECT_TRUE(missing.isUndefined);
    }
    platform::installPort<platform::MachineIdentifier>(nullptr);
}
