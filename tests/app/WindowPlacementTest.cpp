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
