#pragma once

// The script's layout style keys (camelCase, as in the views' `style` prop) applied to a layout
// Style. Numbers are logical pixels; percentages are strings such as "50%".
//   flexDirection flexWrap justifyContent alignItems alignSelf alignContent
//   flex flexGrow flexShrink flexBasis gap rowGap columnGap
//   padding paddingHorizontal paddingVertical paddingTop/Right/Bottom/Left (also Start/End)
//   margin marginHorizontal marginVertical marginTop/Right/Bottom/Left (also Start/End; "auto")
//   borderWidth borderTopWidth/RightWidth/BottomWidth/LeftWidth
//   width height minWidth minHeight maxWidth maxHeight aspectRatio
//   position top right bottom left overflow display
// `flex: N` (N > 0) is the CSS shorthand `N 1 0%`; `flex: 0` is `0 1 0%`.

#include "layout/FlexLayout.h"

#include <string>
#include <string_view>
#include <variant>

namespace fernwick::layout {

// A style value as it arrives: unset (null), a number or a string.
using StyleValue = std::variant<std::monostate, double, std::string>;

enum class StyleResult {
    Applied, // a layout key with a good value (or null: back to the default)
    NotLayout, // not a layout key; the caller may know it (paint keys)
    BadValue, // a layout key with a value it cannot take; the style is unchanged
};

StyleResult applyStyleProperty(Style& style, std::string_view key, StyleValue const& value);

// Whether the key is one of the layout keys above.
bool isLayoutProperty(std::string_view key);

}
