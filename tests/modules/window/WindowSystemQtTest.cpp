#include "platform/linux/WindowSystemQt.h"

#include "host/Queues.h"
#include "modules/window/RNWindow.h"
#include "support/ScriptHarness.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace fernwick;

namespace {

// The test runs with two offscreen screens: A (1440 × 900 at 0,0, primary) and B (1512 × 982 to
// its right), and with window decorations, so that outer frame and content differ.
class WindowSystemQtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto screens = QGuiApplication::screens();
        ASSERT_EQ(screens.size(), 2) << "run with QT_QPA_PLATFORM=offscreen:configfile=screens.json (ctest does)";
        m_screenA = screens[0];
        m_screenB = screens[1];
        ASSERT_EQ(m_screenA->geometry(), QRect(0, 0, 1440, 900));
    }
    void TearDown() override { m_windows.clear(); }

    QWidget* makeWindow(QScreen* screen, QRect geometry)
    {
        auto& window = m_windows.emplace_back(std::make_unique<QWidget>());
        window->setWindowTitle("Fernwick");
        window->setScreen(screen);
        window->setGeometry(geometry);
        window->show();
        EXPECT_TRUE(test::pumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        return window.get();
    }

    // Resize as the script calls it, then wait until the window has settled at `size`, centred.
    void resizeThroughModule(int width, int height)
    {
        modules::RNWindow module(std::make_shared<platform::WindowSystemQt>());
        module.Resize(host::Arguments({ width, height }));
    }

    static QPoint centredTopLeft(QScreen* screen, QSize frame)
    {
        QRect area = screen->availableGeometry();
        return { area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2 };
    }

    QScreen* m_screenA = nullptr;
    QScreen* m_screenB = nullptr;
    std::vector<std::unique_ptr<QWidget>> m_windows;
};

}

TEST_F(WindowSystemQtTest, MainScreenIsTheFocusWindowsScreenElseThePrimary)
{
    platform::WindowSystemQt windows;
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    EXPECT_EQ(windows.mainScreenFrame(), (platform::ScreenFrame { 0, 0, 1440, 900 }));

    auto* window = makeWindow(m_screenB, QRect(1500, 100, 300, 200));
    window->windowHandle()->requestActivate();
    ASSERT_TRUE(test::pumpUntil([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
    EXPECT_EQ(windows.mainScreenFrame(), (platform::ScreenFrame { 1440, 0, 1512, 982 }));
}

TEST_F(WindowSystemQtTest, WidthAndHeightDrawBelowTheRealScreen)
{
    modules::RNWindow module(std::make_shared<platform::WindowSystemQt>());
    auto* window = makeWindow(m_screenA, QRect(100, 100, 300, 200));
    window->windowHandle()->requestActivate();
    ASSERT_TRUE(test::pumpUntil([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }));

    std::vector<host::Answer> answers;
    auto promise = host::Promise([&](host::Answer answer) { answers.push_back(std::move(answer)); });
    for (int i = 0; i < 10; ++i) {
        module.width({}, promise);
        module.height({}, promise);
    }
    ASSERT_TRUE(test::pumpUntil([&] { return answers.size() == 20; }));
    for (std::size_t i = 0; i < answers.size(); ++i) {
        auto const& value = std::get<host::Value>(answers[i]);
        ASSERT_TRUE(value.isInteger());
        EXPECT_GE(value.asInteger(), 0);
        EXPECT_LT(value.asInteger(), i % 2 == 0 ? 1440 : 900);
    }
}

TEST_F(WindowSystemQtTest, ResizeGivesTheOuterFrameAndCentres)
{
    auto* window = makeWindow(m_screenA, QRect(40, 50, 1024, 768));
    QMargins margins = window->windowHandle()->frameMargins();
    ASSERT_FALSE(margins.isNull()) << "the screens file turns decorations on";

    resizeThroughModule(800, 600);
    QSize expected(800, 600);
    ASSERT_TRUE(test::pumpUntil([&] {
        return window->frameGeometry().size() == expected
            && window->frameGeometry().topLeft() == centredTopLeft(m_screenA, expected);
    })) << "frame "
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " " << window->frameGeometry().width()
        << "x" << window->frameGeometry().height();
    EXPECT_EQ(window->size(), QSize(800 - margins.left() - margins.right(), 600 - margins.top() - margins.bottom()));

    // The person moves the window away; the same size brings it back to the centre.
    window->move(5, 7);
    ASSERT_TRUE(
        test::pumpUntil([&] { return window->frameGeometry().topLeft() != centredTopLeft(m_screenA, expected); }));
    resizeThroughModule(800, 600);
    EXPECT_TRUE(
        test::pumpUntil([&] { return window->frameGeometry().topLeft() == centredTopLeft(m_screenA, expected); }));
    EXPECT_EQ(window->frameGeometry().size(), expected);
}

TEST_F(WindowSystemQtTest, SizesBeyondTheWindowsLimitsStopAtThem)
{
    auto* window = makeWindow(m_screenA, QRect(40, 50, 640, 480));
    window->setMinimumSize(200, 100);
    window->setMaximumSize(1000, 700);
    QMargins margins = window->windowHandle()->frameMargins();

    struct Case {
        int width, height;
        QSize content;
    };
    Case const cases[] = {
        { 0, -50, QSize(200, 100) },
        { 100000, 100000, QSize(1000, 700) },
        { 500, 400, QSize(500 - margins.left() - margins.right(), 400 - margins.top() - margins.bottom()) },
    };
    for (auto const& c : cases) {
        resizeThroughModule(c.width, c.height);
        EXPECT_TRUE(test::pumpUntil([&] { return window->size() == c.content; }))
            << c.width << "x" << c.height << " gave " << window->width() << "x" << window->height();
    }
}

TEST_F(WindowSystemQtTest, WithoutAWindowNothingHappens)
{
    ASSERT_TRUE(QGuiApplication::topLevelWindows().isEmpty());
    platform::WindowSystemQt windows;
    EXPECT_FALSE(windows.resizeFirstWindow(800, 600));
    EXPECT_FALSE(windows.centreFirstWindow());
}

TEST_F(WindowSystemQtTest, TheScriptDrawsAndResizes)
{
    auto* window = makeWindow(m_screenA, QRect(40, 50, 1024, 768));
    test::ScriptHarness harness { { test::moduleClass<modules::RNWindow>("RNWindow") } };

    auto width = harness.await("modules.RNWindow.width()");
    ASSERT_TRUE(width.value.isNumber());
    EXPECT_GE(width.value.asDouble(), 0);
    EXPECT_LT(width.value.asDouble(), 1440);
    auto height = harness.await("modules.RNWindow.height()");
    ASSERT_TRUE(height.value.isNumber());
    EXPECT_LT(height.value.asDouble(), 900);

    auto resize = harness.await("modules.RNWindow.Resize(800, 600)");
    EXPECT_TRUE(resize.isUndefined) << "Resize answers nothing";
    QSize expected(800, 600);
    EXPECT_TRUE(test::pumpUntil([&] {
        return window->frameGeometry().size() == expected
            && window->frameGeometry().topLeft() == centredTopLeft(m_screenA, expected);
    }));
}
