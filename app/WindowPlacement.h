#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <filesystem>
#include <optional>
#include <vector>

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

// Where a window left with its frame at `kept` goes back among screens whose free areas are
// `areas`: onto the area it overlaps most (the first, the primary screen's, when it overlaps
// none: the screen it was on is gone, or it was left off screen), as large as it was where that
// fits, else shrunk to the area (a smaller screen, a larger scale factor), and moved by as little
// as puts all of its frame on that area.
[[nodiscard]] QRect restoredFrame(QRect kept, std::vector<QRect> const& areas);

// A window's place as it was left: its frame in its normal state, the frame's margins, and
// whether it was maximised.
struct KeptPlace {
    QRect frame;
    QMargins margins;
    bool maximised = false;
};
// The place kept in `file`, if there is a sound one.
[[nodiscard]] std::optional<KeptPlace> readKeptPlace(std::filesystem::path const& file);
// Keeps `place` in `file` (written whole or not at all); false when it cannot be written.
bool writeKeptPlace(std::filesystem::path const& file, KeptPlace const& place);

// Puts a window back where `place` says, on today's screens (restoredFrame); returns whether to
// show it maximised. As with placeOnScreen, call it again once the window is shown.
bool restorePlace(QWidget& window, KeptPlace const& place);
// Keeps `window`'s place in `file` each time it is hidden or closed, a second after it was moved
// or resized, and when the application quits.
void keepPlace(QWidget& window, std::filesystem::path file);

}
