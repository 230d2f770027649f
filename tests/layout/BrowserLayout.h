#pragma once

// Trees of boxes laid out twice, by our layout and by headless Chromium, for the differential
// tests. A tree is described in JSON as in flex-trees.json: {"style": {...}, "children": [...]},
// with the script's style keys and values. Chromium lays out nested `div`s with the same styles
// as CSS; the page states what our layout takes for granted (a column main axis, border-box
// sizing, every box a containing block for absolute children). Many trees share one page, so
// one start of the browser answers for all of them. Where our layout deliberately differs from
// CSS (`baseline` alignment, scroll bars that take no room), the page states what ours does.

#include "layout/FlexLayout.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fernwick::layout::test {

// The rectangles of a tree's boxes in document order, relative to the root's border box. A box
// that is not displayed has an empty rectangle at (0, 0), as the browser reports it.
using Boxes = std::vector<Rect>;

// Our layout of a tree, with its root laid out at the root's own size.
Boxes layoutOurs(nlohmann::json const& tree);

// The browser's layout of each tree, or nothing when the browser gave no answer (`log` then
// names the file with the browser's output). `folder` holds the page and the browser's profile.
std::optional<std::vector<Boxes>> layoutInBrowser(
    std::vector<nlohmann::json> const& trees, std::filesystem::path const& folder, std::string& log);

// The first box whose rectangles differ by more than one pixel in position or size, as a line of
// text, or nothing when every box agrees.
std::optional<std::string> firstDifference(Boxes const& ours, Boxes const& theirs);

std::string describe(Rect const& rect);

}
