#pragma once

// Colours as the script writes them: CSS names ("rebeccapurple", "transparent"), "#rgb", "#rgba",
// "#rrggbb", "#rrggbbaa", "rgb(r, g, b)", "rgba(r, g, b, a)" (components as numbers or
// percentages), "hsl(h, s%, l%)" and "hsla(h, s%, l%, a)"; also a number 0xRRGGBBAA.

#include <QColor>

#include <optional>
#include <string_view>

namespace fernwick::host {

std::optional<QColor> parseColour(std::string_view text);

}
