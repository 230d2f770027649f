#pragma once

// What a view's style keys mean: layout keys go to the layout (layout/StyleProperties.h), paint
// keys to the widget's painter, text keys to the text it shows (a Text's paragraph, a control's
// font and colour). Bad keys and values are reported to a callback, and then ignored.

#include "host/Value.h"
#include "layout/FlexLayout.h"
#include "layout/StyleProperties.h"
#include "views/ViewWidgets.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace fernwick::host::views {

// The look of text, as far as a Text or a span sets it; spans inherit what they leave unset.
struct TextStyle {
    std::optional<QColor> colour;
    std::optional<QString> family;
    std::optional<double> size;
    std::optional<int> weight;
    std::optional<bool> italic;
    std::optional<Qt::Alignment> alignment;
    std::optional<double> lineHeight;
    std::optional<double> letterSpacing;
    std::optional<bool> underline;
    std::optional<bool> strikeOut;
    std::optional<int> transform; // 0 none, 1 upper, 2 lower, 3 capitalise

    void mergeFrom(TextStyle const& over);
};

// What a view's style keys mean: its layout style, paint, text style and opacity.
struct ParsedStyle {
    layout::Style layout;
    BoxPaint paint;
    TextStyle text;
    double opacity = 1;
};

// Told of a key that is ignored: the key and what is wrong with it.
using StyleWarning = std::function<void(std::string const& key, std::string const& message)>;

// The meaning of `style` on top of the layout style `defaults` (the view type's own).
[[nodiscard]] ParsedStyle parseStyle(
    layout::Style defaults, std::map<std::string, Value> const& style, StyleWarning const& warn);

// The layout form of a style value.
[[nodiscard]] layout::StyleValue styleValueOf(Value const& value);
// A value as a warning quotes it.
[[nodiscard]] std::string describeStyleValue(Value const& value);
// `base` with what `style` sets of the font.
[[nodiscard]] QFont fontOf(TextStyle const& style, QFont base);

}
