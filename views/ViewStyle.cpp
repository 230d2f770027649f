#include "views/ViewStyle.h"

#include "layout/StyleProperties.h"
#include "views/Colour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

namespace fernwick::host::views {

namespace {

    constexpr double defaultFontSize = 14;

    // Shorthands first, then the axis forms, then single sides, so that the specific key wins.
    int stylePriority(std::string const& key)
    {
        static constexpr std::array<std::string_view, 8> shorthands { "margin", "padding", "borderWidth", "gap", "flex",
            "borderRadius", "borderColor", "inset" };
        if (std::find(shorthands.begin(), shorthands.end(), key) != shorthands.end())
            return 0;
        if (key.ends_with("Horizontal") || key.ends_with("Vertical"))
            return 1;
        return 2;
    }

    std::optional<int> fontWeight(Value const& value)
    {
        if (value.isNumber())
            return static_cast<int>(value.asDouble());
        if (!value.isString())
            return std::nullopt;
        auto const& text = value.asString();
        if (text == "normal")
            return 400;
        if (text == "bold")
            return 700;
        try {
            std::size_t used = 0;
            int weight = std::stoi(text, &used);
            if (used == text.size() && weight >= 1 && weight <= 1000)
                return weight;
        } catch (...) {
        }
        return std::nullopt;
    }

    // Reads the values of one style's keys, reporting those it cannot use.
    struct StyleReader {
        StyleWarning const& warn;

        void bad(std::string const& key, Value const& value) const
        {
            warn(key, "the style " + key + " cannot be " + describeStyleValue(value) + "; it is ignored");
        }

        std::optional<QColor> colour(std::string const& key, Value const& value) const
        {
            std::optional<QColor> colour;
            if (value.isString()) {
                colour = parseColour(value.asString());
            } else if (value.isNumber()) {
                auto packed = static_cast<std::uint32_t>(value.asDouble());
                colour = QColor((packed >> 24) & 0xff, (packed >> 16) & 0xff, (packed >> 8) & 0xff, packed & 0xff);
            }
            if (!colour)
                bad(key, value);
            return colour;
        }

        std::optional<double> number(std::string const& key, Value const& value) const
        {
            auto number = value.number();
            if (!number || !std::isfinite(*number))
                bad(key, value);
            return number;
        }

        // One of `names`, or nothing (reported).
        template<typename T>
        std::optional<T> oneOf(std::string const& key, Value const& value, std::map<std::string, T> const& names) const
        {
            if (auto found = names.find(value.string().value_or("")); found != names.end())
                return found->second;
            bad(key, value);
            return std::nullopt;
        }
    };

    // A paint key: true when `key` is one.
    bool readPaint(StyleReader const& read, std::string const& key, Value const& value, ParsedStyle& parsed)
    {
        static std::map<std::string, int> const corners { { "borderTopLeftRadius", 0 }, { "borderTopRightRadius", 1 },
            { "borderBottomRightRadius", 2 }, { "borderBottomLeftRadius", 3 } };
        static std::map<std::string, int> const sides { { "borderLeftColor", 0 }, { "borderTopColor", 1 },
            { "borderRightColor", 2 }, { "borderBottomColor", 3 }, { "borderStartColor", 0 }, { "borderEndColor", 2 } };
        static std::map<std::string, Qt::PenStyle> const borderStyles { { "solid", Qt::SolidLine },
            { "dashed", Qt::DashLine }, { "dotted", Qt::DotLine } };
        auto& paint = parsed.paint;
        if (key == "backgroundColor") {
            if (auto colour = read.colour(key, value))
                paint.background = *colour;
        } else if (key == "opacity") {
            if (auto number = read.number(key, value))
                parsed.opacity = std::clamp(*number, 0.0, 1.0);
        } else if (key == "borderRadius") {
            if (auto number = read.number(key, value))
                paint.radius.fill(std::max(0.0, *number));
        } else if (auto corner = corners.find(key); corner != corners.end()) {
            if (auto number = read.number(key, value))
                paint.radius[static_cast<std::size_t>(corner->second)] = std::max(0.0, *number);
        } else if (key == "borderColor") {
            if (auto colour = read.colour(key, value))
                paint.borderColour.fill(*colour);
        } else if (auto side = sides.find(key); side != sides.end()) {
            if (auto colour = read.colour(key, value))
                paint.borderColour[static_cast<std::size_t>(side->second)] = *colour;
        } else if (key == "borderStyle") {
            if (auto style = read.oneOf(key, value, borderStyles))
                paint.borderStyle = *style;
        } else {
            return false;
        }
        return true;
    }

    // A text key: true when `key` is one.
    bool readText(StyleReader const& read, std::string const& key, Value const& value, TextStyle& text)
    {
        static std::map<std::string, Qt::Alignment> const alignments { { "auto", Qt::AlignLeft },
            { "left", Qt::AlignLeft }, { "right", Qt::AlignRight }, { "center", Qt::AlignHCenter },
            { "justify", Qt::AlignJustify } };
        static std::map<std::string, int> const transforms { { "none", 0 }, { "uppercase", 1 }, { "lowercase", 2 },
            { "capitalize", 3 } };
        static std::map<std::string, bool> const fontStyles { { "italic", true }, { "normal", false } };
        if (key == "color") {
            text.colour = read.colour(key, value);
        } else if (key == "fontFamily") {
            if (value.isString())
                text.family = QString::fromStdString(value.asString());
            else
                read.bad(key, value);
        } else if (key == "fontSize") {
            if (auto number = read.number(key, value); number && *number > 0)
                text.size = *number;
        } else if (key == "fontWeight") {
            text.weight = fontWeight(value);
            if (!text.weight)
                read.bad(key, value);
        } else if (key == "fontStyle") {
            if (auto italic = read.oneOf(key, value, fontStyles))
                text.italic = *italic;
        } else if (key == "textAlign") {
            if (auto alignment = read.oneOf(key, value, alignments))
                text.alignment = *alignment;
        } else if (key == "lineHeight") {
            text.lineHeight = read.number(key, value);
        } else if (key == "letterSpacing") {
            text.letterSpacing = read.number(key, value);
        } else if (key == "textDecorationLine") {
            auto name = value.string().value_or("");
            if (name == "none" || name == "underline" || name == "line-through" || name == "underline line-through") {
                text.underline = name.find("underline") != std::string::npos;
                text.strikeOut = name.find("line-through") != std::string::npos;
            } else {
                read.bad(key, value);
            }
        } else if (key == "textTransform") {
            if (auto transform = read.oneOf(key, value, transforms))
                text.transform = *transform;
        } else {
            return false;
        }
        return true;
    }

}

void TextStyle::mergeFrom(TextStyle const& over)
{
    auto take = [](auto& mine, auto const& theirs) {
        if (theirs)
            mine = theirs;
    };
    take(colour, over.colour);
    take(family, over.family);
    take(size, over.size);
    take(weight, over.weight);
    take(italic, over.italic);
    take(alignment, over.alignment);
    take(lineHeight, over.lineHeight);
    take(letterSpacing, over.letterSpacing);
    take(underline, over.underline);
    take(strikeOut, over.strikeOut);
    take(transform, over.transform);
}

ParsedStyle parseStyle(layout::Style defaults, std::map<std::string, Value> const& style, StyleWarning const& warn)
{
    std::vector<std::pair<std::string const*, Value const*>> ordered;
    for (auto const& [key, value] : style)
        ordered.emplace_back(&key, &value);
    std::stable_sort(ordered.begin(), ordered.end(),
        [](auto const& a, auto const& b) { return stylePriority(*a.first) < stylePriority(*b.first); });
    ParsedStyle parsed;
    parsed.layout = std::move(defaults);
    StyleReader const read { warn };
    for (auto const& [keyPointer, valuePointer] : ordered) {
        auto const& key = *keyPointer;
        auto const& value = *valuePointer;
        auto result = layout::applyStyleProperty(parsed.layout, key, styleValueOf(value));
        if (result == layout::StyleResult::Applied)
            continue;
        if (result == layout::StyleResult::BadValue)
            read.bad(key, value);
        else if (!readPaint(read, key, value, parsed) && !readText(read, key, value, parsed.text))
            warn(key, "unknown style " + key + "; it is ignored");
    }
    for (int edge = 0; edge < 4; ++edge)
        parsed.paint.borderWidth[static_cast<std::size_t>(edge)] = parsed.layout.border[edge];
    parsed.paint.clip = parsed.layout.overflow != layout::Overflow::Visible;
    return parsed;
}

layout::StyleValue styleValueOf(Value const& value)
{
    if (value.isNumber())
        return value.asDouble();
    if (value.isString())
        return value.asString();
    return std::monostate {};
}

std::string describeStyleValue(Value const& value)
{
    if (value.isString())
        return "\"" + value.asString() + "\"";
    if (value.isNumber())
        return std::to_string(value.asDouble());
    if (value.isBool())
        return value.asBool() ? "true" : "false";
    return "a value of another kind";
}

QFont fontOf(TextStyle const& style, QFont base)
{
    base.setPixelSize(static_cast<int>(std::lround(style.size.value_or(defaultFontSize))));
    if (style.family)
        base.setFamilies({ *style.family });
    if (style.weight)
        base.setWeight(static_cast<QFont::Weight>(std::clamp(*style.weight, 1, 1000)));
    if (style.italic)
        base.setItalic(*style.italic);
    if (style.underline)
        base.setUnderline(*style.underline);
    if (style.strikeOut)
        base.setStrikeOut(*style.strikeOut);
    if (style.letterSpacing)
        base.setLetterSpacing(QFont::AbsoluteSpacing, *style.letterSpacing);
    return base;
}

}
