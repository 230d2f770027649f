#include "platform/linux/WindowSystemQt.h"

#include "platform/Ports.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace fernwick::platform {

namespace {

    QWindow* firstTopLevelWindow()
    {
        auto windows = QGuiApplication::topLevelWindows();
        return windows.isEmpty() ? nullptr : windows.first();
    }

    // A requested content extent as the window accepts it: within its minimum and maximum, which
    // also keeps zero, negative and enormous requests from reaching the window system.
    int boundedExtent(double requested, int minimum, int maximum)
    {
        double bounded = std::clamp(requested, static_cast<double>(minimum), static_cast<double>(maximum));
        return static_cast<int>(std::lround(bounded));
    }

}

std::optional<ScreenFrame> WindowSystemQt::mainScreenFrame() const
{
    QScreen* screen = nullptr;
    if (auto* focus = QGuiApplication::focusWindow())
        screen = focus->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    QRect frame = screen->geometry();
    return ScreenFrame { static_cast<double>(frame.x()), static_cast<double>(frame.y()),
        static_cast<double>(frame.width()), static_cast<double>(frame.height()) };
}

bool WindowSystemQt::resizeFirstWindow(double width, double height)
{
    auto* window = firstTopLevelWindow();
    if (!window)
        return false;
    // The requested size is the outer frame; the window system sizes the content, so the
    // decoration's margins come off first.
    QMargins margins = window->frameMargins();
    QSize minimum = window->minimumSize();
    QSize maximum = window->maximumSize();
    int contentWidth = boundedExtent(width - margins.left() - margins.right(), minimum.width(), maximum.width());
    int contentHeight = boundedExtent(height - margins.top() - margins.bottom(), minimum.height(), maximum.height());
    window->resize(contentWidth, contentHeight);
    return true;
}

bool WindowSystemQt::centreFirstWindow()
{
    auto* window = firstTopLevelWindow();
    if (!window)
        return false;
    QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return true;
    QRect area = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    window->setFramePosition(
        QPoint(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2));
    return true;
}

FERNWICK_PROVIDE_PORT(WindowSystem, WindowSystemQt)

}
