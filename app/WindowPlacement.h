#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace fernwick::app {

// The frame (title bar and borders included) a window whose content wants `wanted` gets on a
// screen's free area `available`: the content keeps its size where it fits and shrinks until the
// frame fits where it does not; the frame is centred, and where it is still larger than the area
// (a minimum size), it keeps its top-left corner, and so its title bar, on the area.
[[nodiscard]] QRect fittedFrame(QSize wanted, QSize minimum, QMargins frame, QRect available);

// Sizes and moves a top-level window to fittedFrame() on its screen's free area. Before the window
// is shown its frame is not known yet and counts as none: call again once it is shown, and the
// window is placed again when the window manager's frame arrives.
void placeOnScreen(QWidget& window, QSize wanted);

}
