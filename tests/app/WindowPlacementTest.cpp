// The main window on screens smaller than it: a primary screen at a 2x scale factor (960 x 540
// logical pixels), then a laptop's, a small and a large screen, on the offscreen platform with
// its window frames of 2 device pixels. The platform takes the screen first by name as the
// primary one.

#include "app/WindowPlacement.h"
#include "app/AppDelegate.h"
#include "platform/Folders.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>

#include <fstream>

#include <gtest/gtest.h>

using namespace fernwick;

namespace {

QScreen* screenNamed(QString const& name)
{
    for (auto* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

}

TEST(WindowPlacement, TheMainWindowFitsAScaledScreenWithItsTitleBarOnIt)
{
    auto* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->name(), "Doubled");
    ASSERT_EQ(screen->availableGeometry().size(), QSize(960, 540)) << "the screen is not scaled 2x";
    auto folder = std::filesystem::current_path() / "test-resources" / "placement";
    std::filesystem::create_directories(folder);
    platform::overrideResourceFolder(folder); // no bundle: the window shows a message
    {
        test::LogCapture log;
        app::AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        auto* window = delegate.mainWindow();
        ASSERT_TRUE(test::pumpUntil([&] { return window->isVisible(); }));
        auto frame = window->frameGeometry();
        EXPECT_TRUE(screen->availableGeometry().contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_GT(window->geometry().top(), frame.top()); // the frame's top, the title bar, is on screen
        EXPECT_LT(delegate.rootView()->width(), 1024);
        EXPECT_LT(delegate.rootView()->height(), 768);
    }
    platform::overrideResourceFolder({});
}

// Where the content fits it keeps its size and is centred; where it does not it shrinks until
// its frame fits; either way all of the frame is on the screen's free area.
TEST(WindowPlacement, AWindowFitsEachScreenAndKeepsItsSizeWhereItFits)
{
    struct Case {
        char const* screen;
        QSize content; // the content size the window ends with
    };
    QSize const wanted(1024, 790);
    Case const cases[] = {
        { "Doubled", QSize(958, 538) }, // its frame is 2 device pixels, 1 logical one
        { "Laptop", QSize(1024, 764) },
        { "Small", QSize(796, 596) },
        { "Large", wanted },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.screen);
        auto* screen = screenNamed(c.screen);
        ASSERT_NE(screen, nullptr);
        QMainWindow window;
        window.setScreen(screen);
        window.move(screen->availableGeometry().topLeft() + QPoint(-500, -500)); // left off screen
        app::placeOnScreen(window, wanted);
        window.show();
        ASSERT_TRUE(test::pumpUntil([&] { return window.isVisible(); }));
        app::placeOnScreen(window, wanted);
        EXPECT_EQ(window.size(), c.content);
        EXPECT_TRUE(screen->availableGeometry().contains(window.frameGeometry()));
        EXPECT_LE(std::abs(window.frameGeometry().center().x() - screen->availableGeometry().center().x()), 1);
    }
}

// A window goes back where it was left, as far as today's screens allow.
TEST(WindowPlacement, AKeptFrameComesBackOntoAScreen)
{
    std::vector<QRect> const areas { QRect(0, 0, 960, 540), QRect(1920, 0, 1366, 768) };
    struct Case {
        char const* what;
        QRect kept;
        QRect expected;
    };
    Case const cases[] = {
        { "left on a screen, it stays", QRect(2000, 100, 800, 500), QRect(2000, 100, 800, 500) },
        { "partly past the right edge, it moves in", QRect(3000, 100, 800, 500), QRect(2486, 100, 800, 500) },
        { "left off every screen, it goes to the first", QRect(-5000, -5000, 400, 300), QRect(0, 0, 400, 300) },
        { "larger than the screen it is on (a larger scale factor), it shrinks", QRect(10, 10, 1900, 1000),
            QRect(0, 0, 960, 540) },
        { "across two screens, it goes to the one it covers most", QRect(1800, 50, 600, 400),
            QRect(1920, 50, 600, 400) },
        { "above the top, its title bar comes back", QRect(2000, -200, 600, 400), QRect(2000, 0, 600, 400) },
    };
    for (auto const& c : cases)
        EXPECT_EQ(app::restoredFrame(c.kept, areas), c.expected) << c.what;
}

TEST(WindowPlacement, TheMainWindowComesBackWhereItWasLeftAndKeepsItsNewPlace)
{
    test::TemporaryHome home;
    auto folder = std::filesystem::current_path() / "test-resources" / "kept-place";
    std::filesystem::create_directories(folder);
    platform::overrideResourceFolder(folder);
    auto const file = platform::libraryFolder() / "window-place.json";
    auto* laptop = screenNamed("Laptop");
    ASSERT_NE(laptop, nullptr);
    {
        // Nothing kept: centred on the primary screen; closing keeps that place.
        test::LogCapture log;
        app::AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        auto* window = delegate.mainWindow();
        ASSERT_TRUE(test::pumpUntil([&] { return window->isVisible(); }));
        window->move(laptop->availableGeometry().topLeft() + QPoint(100, 50));
        window->resize(700, 400);
        ASSERT_TRUE(test::pumpUntil([&] { return window->screen() == laptop; }));
        window->close();
    }
    auto kept = app::readKeptPlace(file);
    ASSERT_TRUE(kept.has_value()) << "closing the window keeps its place";
    // The offscreen platform's frames are 2 device pixels, which it does not always count alike in
    // the widget's record and the window's: places match to within a frame.
    auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() <= 4; };
    EXPECT_PRED2(near, kept->frame.topLeft(), laptop->availableGeometry().topLeft() + QPoint(100, 50));
    EXPECT_FALSE(kept->maximised);
    {
        test::LogCapture log;
        app::AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        auto* window = delegate.mainWindow();
        ASSERT_TRUE(test::pumpUntil([&] { return window->isVisible(); }));
        EXPECT_PRED2(near, window->frameGeometry().topLeft(), kept->frame.topLeft()) << "back where it was left";
        EXPECT_PRED2(near, QPoint(window->width(), window->height()), QPoint(700, 400));
        window->close();
    }
    // Left off screen (a screen that has gone): it comes back onto the primary screen, all of it.
    ASSERT_TRUE(app::writeKeptPlace(file, { QRect(-4000, 3000, 2400, 1400), {}, false }));
    {
        test::LogCapture log;
        app::AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        auto* window = delegate.mainWindow();
        ASSERT_TRUE(test::pumpUntil([&] { return window->isVisible(); }));
        auto const area = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(area.contains(window->frameGeometry()))
            << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    }
    // Closing the last window quits only an app whose Info.json asks for it.
    for (bool quits : { false, true }) {
        std::ofstream(folder / "Info.json") << (quits ? R"({"QuitOnLastWindowClosed": true})" : "{}");
        test::LogCapture log;
        app::AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(QGuiApplication::quitOnLastWindowClosed(), quits);
    }
    std::filesystem::remove(folder / "Info.json");
    // A damaged file places the window anew instead of somewhere strange.
    for (auto const* text : { "", "{", R"({"x": 1, "y": 2, "width": -5, "height": 10})", "[1,2,3]" }) {
        std::ofstream(file) << text;
        EXPECT_FALSE(app::readKeptPlace(file).has_value()) << text;
    }
    platform::overrideResourceFolder({});
}
