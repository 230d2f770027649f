#include "modules/window/RNWindow.h"

#include "fakes/AnswerRecorder.h"
#include "fakes/FakeWindowSystem.h"
#include "host/ModuleRegistry.h"
#include "host/Queues.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace fernwick;
using modules::RNWindow;
using Step = test::FakeWindowSystem::Step;

namespace {

// Runs the main queue until everything posted before this call has run: the queue keeps order.
void drainMainQueue()
{
    bool reached = false;
    host::MainQueue::async([&] { reached = true; });
    ASSERT_TRUE(test::pumpUntil([&] { return reached; }));
}

// Calls width or height `count` times as the host does (on the main thread) and returns the
// numbers the promises resolved with.
std::vector<std::int64_t> draw(
    RNWindow& module, void (RNWindow::*method)(host::Arguments, host::Promise), int count = 1)
{
    test::AnswerRecorder recorder;
    for (int i = 0; i < count; ++i)
        (module.*method)({}, recorder.promise());
    EXPECT_TRUE(test::pumpUntil([&] { return recorder.count() == static_cast<std::size_t>(count); }));
    std::vector<std::int64_t> numbers;
    for (std::size_t i = 0; i < recorder.count(); ++i) {
        auto value = recorder.resolved(i);
        EXPECT_TRUE(value && value->isInteger());
        numbers.push_back(value && value->isInteger() ? value->asInteger() : -1);
    }
    return numbers;
}

}

TEST(RNWindow, IsRegisteredOnTheMainQueueWithThreeMethods)
{
    auto classes = host::registeredModuleClasses();
    auto found = std::find_if(classes.begin(), classes.end(), [](auto const& c) { return c.className == "RNWindow"; });
    ASSERT_NE(found, classes.end());
    auto module = found->create();
    EXPECT_EQ(module->methodQueue(), host::MethodQueue::Main);
    std::vector<std::string> names;
    for (auto const& method : module->methods())
        names.push_back(host::methodScriptName(method));
    EXPECT_EQ(names, (std::vector<std::string> { "width", "height", "Resize" }));
    EXPECT_TRUE(std::holds_alternative<host::VoidMethod>(module->methods()[2].invoke));
}

TEST(RNWindow, BoundIsTheExtentCutTowardZeroInItsLow32Bits)
{
    struct Case {
        double extent;
        std::uint32_t bound;
    };
    Case const cases[] = {
        { 1440, 1440 },
        { 1512.5, 1512 },
        { 1512.999, 1512 },
        { 0, 0 },
        { 0.75, 0 },
        { 1, 1 },
        { -1, 0xffffffffu },
        { 4294967296.0 + 5, 5 },
        { std::nan(""), 0 },
        { std::numeric_limits<double>::infinity(), 0 },
        { 1e300, 0 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(modules::detail::boundFromExtent(c.extent), c.bound) << "extent " << c.extent;
}

TEST(RNWindow, DrawsBelowTheScreenExtent)
{
    struct Case {
        std::optional<platform::ScreenFrame> screen;
        std::int64_t widthBelow;
        std::int64_t heightBelow;
    };
    // A bound of 0 or 1 leaves only 0; "below 1" covers both.
    Case const cases[] = {
        { platform::ScreenFrame { 0, 0, 1440, 900 }, 1440, 900 },
        { platform::ScreenFrame { -1440, 0, 1512.5, 982.5 }, 1512, 982 },
        { platform::ScreenFrame { 0, 0, 2, 1 }, 2, 1 },
        { platform::ScreenFrame { 0, 0, 0, 0 }, 1, 1 },
        { std::nullopt, 1, 1 },
    };
    for (auto const& c : cases) {
        auto windows = std::make_shared<test::FakeWindowSystem>();
        windows->screen = c.screen;
        RNWindow module(windows);
        for (auto w : draw(module, &RNWindow::width, 20)) {
            EXPECT_GE(w, 0);
            EXPECT_LT(w, c.widthBelow);
        }
        for (auto h : draw(module, &RNWindow::height, 20)) {
            EXPECT_GE(h, 0);
            EXPECT_LT(h, c.heightBelow);
        }
    }
}

TEST(RNWindow, DrawsAreSpreadOverTheWholeRange)
{
    auto windows = std::make_shared<test::FakeWindowSystem>();
    windows->screen = platform::ScreenFrame { 0, 0, 4, 4 };
    RNWindow module(windows);
    // With four values, 400 draws all miss one of them with a probability below 1e-49.
    auto numbers = draw(module, &RNWindow::width, 400);
    std::set<std::int64_t> seen(numbers.begin(), numbers.end());
    EXPECT_EQ(seen, (std::set<std::int64_t> { 0, 1, 2, 3 }));
}

TEST(RNWindow, ReadsTheScreenDuringTheCallAndAnswersInALaterTurn)
{
    auto windows = std::make_shared<test::FakeWindowSystem>();
    windows->screen = platform::ScreenFrame { 0, 0, 1, 1 };
    RNWindow module(windows);
    test::AnswerRecorder recorder;
    module.width({}, recorder.promise());
    EXPECT_EQ(windows->screenReads, 1);
    EXPECT_EQ(recorder.count(), 0u) << "the answer waits for a later turn of the main queue";

    // A screen change before that turn does not move the bound.
    windows->screen = platform::ScreenFrame { 0, 0, 1e6, 1e6 };
    ASSERT_TRUE(test::pumpUntil([&] { return recorder.count() == 1; }));
    EXPECT_EQ(recorder.resolved(0), host::Value(0));
}

TEST(RNWindow, ResizeSizesThenCentresInALaterTurn)
{
    struct Case {
        host::Value width;
        host::Value height;
        std::vector<Step> steps;
    };
    auto const maxSize = static_cast<double>(std::numeric_limits<std::int64_t>::max());
    Case const cases[] = {
        { 800, 600, { { Step::Kind::Resize, 800, 600 }, { Step::Kind::Centre } } },
        // No bound on the values: they reach the window system as they are.
        { 0, -20, { { Step::Kind::Resize, 0, -20 }, { Step::Kind::Centre } } },
        { 800.9, -600.9, { { Step::Kind::Resize, 800, -600 }, { Step::Kind::Centre } } },
        { 1e300, 1, { { Step::Kind::Resize, maxSize, 1 }, { Step::Kind::Centre } } },
        // Something that is not a number has no integer form: nothing happens.
        { "800", 600, {} },
        { host::Value(), 600, {} },
    };
    for (auto const& c : cases) {
        auto windows = std::make_shared<test::FakeWindowSystem>();
        RNWindow module(windows);
        module.Resize(host::Arguments({ c.width, c.height }));
        EXPECT_TRUE(windows->steps.empty()) << "the window changes in a later turn";
        drainMainQueue();
        EXPECT_EQ(windows->steps, c.steps);
    }
}

TEST(RNWindow, ResizeWithoutAWindowDoesNothing)
{
    auto windows = std::make_shared<test::FakeWindowSystem>();
    windows->hasWindow = false;
    RNWindow module(windows);
    module.Resize(host::Arguments({ 800, 600 }));
    drainMainQueue();
    EXPECT_TRUE(windows->steps.empty());
}
