#pragma once

// The screens and windows of the desktop, as the window module needs them: the frame of the
// screen the person works on, and the size and place of the application's first window.
// Coordinates and sizes are logical pixels (the desktop's points), as doubles.

#include <optional>

namespace fernwick::platform {

struct ScreenFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(ScreenFrame const&) const = default;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The whole frame (not the part left free by panels and docks) of the screen that holds the
    // window with the keyboard focus, else of the primary screen. No value when there is no
    // screen. Main thread only.
    [[nodiscard]] virtual std::optional<ScreenFrame> mainScreenFrame() const = 0;

    // Gives the first of the application's top-level windows an outer frame, title bar and
    // borders included, of `width` × `height`. The window's own size limits apply; nothing else
    // bounds the values. Returns false, changing nothing, when there is no window. Main thread
    // only.
    virtual bool resizeFirstWindow(double width, double height) = 0;

    // Places the first of the application's top-level windows in the middle of its screen's
    // free area. Returns false when there is no window. Main thread only.
    virtual bool centreFirstWindow() = 0;
};

}
