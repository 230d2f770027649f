#include "layout/StyleProperties.h"

#include <array>
#include <charconv>
#include <optional>
#include <utility>

namespace fernwick::layout {

namespace {

    std::optional<double> parseNumber(std::string_view text)
    {
        double number = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(number))
            return std::nullopt;
        return number;
    }

    enum class AllowAuto { No, Yes };

    // A length: a number (pixels), "12px", "50%", or "auto" where allowed. Null is `fallback`.
    std::optional<Length> parseLength(StyleValue const& value, Length fallback, AllowAuto allowAuto)
    {
        if (std::holds_alternative<std::monostate>(value))
            return fallback;
        if (auto const* number = std::get_if<double>(&value))
            return std::isfinite(*number) ? std::optional(Length::points(*number)) : std::nullopt;
        std::string_view text = std::get<std::string>(value);
        if (text == "auto")
            return allowAuto == AllowAuto::Yes ? std::optional(Length::autoLength()) : std::nullopt;
        if (text.ends_with('%')) {
            auto number = parseNumber(text.substr(0, text.size() - 1));
            return number ? std::optional(Length::percent(*number)) : std::nullopt;
        }
        if (text.ends_with("px"))
            text.remove_suffix(2);
        auto number = parseNumber(text);
        return number ? std::optional(Length::points(*number)) : std::nullopt;
    }

    std::optional<double> parsePlainNumber(StyleValue const& value, double fallback)
    {
        if (std::holds_alternative<std::monostate>(value))
            return fallback;
        if (auto const* number = std::get_if<double>(&value))
            return std::isfinite(*number) ? std::optional(*number) : std::nullopt;
        auto text = std::string_view(std::get<std::string>(value));
        if (text.ends_with("px"))
            text.remove_suffix(2);
        return parseNumber(text);
    }

    template<typename Enum, std::size_t N>
    std::optional<Enum> parseKeyword(
        StyleValue const& value, Enum fallback, std::array<std::pair<char const*, Enum>, N> const& names)
    {
        if (std::holds_alternative<std::monostate>(value))
            return fallback;
        auto const* text = std::get_if<std::string>(&value);
        if (!text)
            return std::nullopt;
        for (auto const& [name, meaning] : names) {
            if (*text == name)
                return meaning;
        }
        return std::nullopt;
    }

    constexpr std::array alignNames {
        std::pair { "auto", Align::Auto },
        std::pair { "flex-start", Align::FlexStart },
        std::pair { "start", Align::FlexStart },
        std::pair { "flex-end", Align::FlexEnd },
        std::pair { "end", Align::FlexEnd },
        std::pair { "center", Align::Center },
        std::pair { "stretch", Align::Stretch },
        std::pair { "baseline", Align::Baseline },
        std::pair { "space-between", Align::SpaceBetween },
        std::pair { "space-around", Align::SpaceAround },
        std::pair { "space-evenly", Align::SpaceEvenly },
    };

    struct EdgeKey {
        std::string_view suffix;
        std::array<bool, 4> edges; // left, top, right, bottom
    };

    // "", "Horizontal", "Top", ... for padding and margin.
    constexpr std::array edgeKeys {
        EdgeKey { "", { true, true, true, true } },
        EdgeKey { "Horizontal", { true, false, true, false } },
        EdgeKey { "Vertical", { false, true, false, true } },
        EdgeKey { "Left", { true, false, false, false } },
        EdgeKey { "Start", { true, false, false, false } },
        EdgeKey { "Top", { false, true, false, false } },
        EdgeKey { "Right", { false, false, true, false } },
        EdgeKey { "End", { false, false, true, false } },
        EdgeKey { "Bottom", { false, false, false, true } },
    };

    std::optional<std::array<bool, 4>> edgesOf(std::string_view key, std::string_view prefix)
    {
        if (!key.starts_with(prefix))
            return std::nullopt;
        auto suffix = key.substr(prefix.size());
        for (auto const& edgeKey : edgeKeys) {
            if (edgeKey.suffix == suffix)
                return edgeKey.edges;
        }
        return std::nullopt;
    }

    std::optional<std::array<bool, 4>> borderEdgesOf(std::string_view key)
    {
        if (key == "borderWidth")
            return std::array { true, true, true, true };
        constexpr std::array<std::pair<std::string_view, int>, 6> sides {
            std::pair { "borderLeftWidth", 0 },
            std::pair { "borderStartWidth", 0 },
            std::pair { "borderTopWidth", 1 },
            std::pair { "borderRightWidth", 2 },
            std::pair { "borderEndWidth", 2 },
            std::pair { "borderBottomWidth", 3 },
        };
        for (auto const& [name, edge] : sides) {
            if (key == name) {
                std::array<bool, 4> edges {};
                edges[static_cast<std::size_t>(edge)] = true;
                return edges;
            }
        }
        return std::nullopt;
    }

    template<typename T> StyleResult assign(T& target, std::optional<T> const& parsed)
    {
        if (!parsed)
            return StyleResult::BadValue;
        target = *parsed;
        return StyleResult::Applied;
    }

}

bool isLayoutProperty(std::string_view key)
{
    Style scratch;
    return applyStyleProperty(scratch, key, std::monostate {}) != StyleResult::NotLayout;
}

StyleResult applyStyleProperty(Style& style, std::string_view key, StyleValue const& value)
{
    Style const defaults;
    if (key == "flexDirection") {
        return assign(style.flexDirection,
            parseKeyword(value, defaults.flexDirection,
                std::array { std::pair { "column", FlexDirection::Column },
                    std::pair { "column-reverse", FlexDirection::ColumnReverse },
                    std::pair { "row", FlexDirection::Row }, std::pair { "row-reverse", FlexDirection::RowReverse } }));
    }
    if (key == "flexWrap") {
        return assign(style.flexWrap,
            parseKeyword(value, defaults.flexWrap,
                std::array { std::pair { "nowrap", FlexWrap::NoWrap }, std::pair { "wrap", FlexWrap::Wrap },
                    std::pair { "wrap-reverse", FlexWrap::WrapReverse } }));
    }
    if (key == "justifyContent") {
        return assign(style.justifyContent,
            parseKeyword(value, defaults.justifyContent,
                std::array { std::pair { "flex-start", Justify::FlexStart }, std::pair { "start", Justify::FlexStart },
                    std::pair { "flex-end", Justify::FlexEnd }, std::pair { "end", Justify::FlexEnd },
                    std::pair { "center", Justify::Center }, std::pair { "space-between", Justify::SpaceBetween },
                    std::pair { "space-around", Justify::SpaceAround },
                    std::pair { "space-evenly", Justify::SpaceEvenly } }));
    }
    if (key == "alignItems" || key == "alignSelf" || key == "alignContent") {
        auto& target = key == "alignItems" ? style.alignItems
            : key == "alignSelf"           ? style.alignSelf
                                           : style.alignContent;
        auto fallback = key == "alignItems" ? defaults.alignItems
            : key == "alignSelf"            ? defaults.alignSelf
                                            : defaults.alignContent;
        auto parsed = parseKeyword(value, fallback, alignNames);
        if (parsed && key == "alignItems" && *parsed == Align::Auto)
            return StyleResult::BadValue;
        return assign(target, parsed);
    }
    if (key == "flex") {
        if (std::holds_alternative<std::monostate>(value)) {
            style.flexGrow = defaults.flexGrow;
            style.flexShrink = defaults.flexShrink;
            style.flexBasis = defaults.flexBasis;
            return StyleResult::Applied;
        }
        auto number = parsePlainNumber(value, 0);
        if (!number || *number < 0)
            return StyleResult::BadValue;
        style.flexGrow = *number;
        style.flexShrink = 1;
        style.flexBasis = Length::percent(0);
        return StyleResult::Applied;
    }
    if (key == "flexGrow" || key == "flexShrink") {
        auto parsed = parsePlainNumber(value, key == "flexGrow" ? defaults.flexGrow : defaults.flexShrink);
        if (parsed && *parsed < 0)
            return StyleResult::BadValue;
        return assign(key == "flexGrow" ? style.flexGrow : style.flexShrink, parsed);
    }
    if (key == "flexBasis")
        return assign(style.flexBasis, parseLength(value, defaults.flexBasis, AllowAuto::Yes));
    if (key == "gap" || key == "rowGap" || key == "columnGap") {
        auto parsed = parsePlainNumber(value, 0);
        if (!parsed || *parsed < 0)
            return StyleResult::BadValue;
        if (key != "columnGap")
            style.rowGap = *parsed;
        if (key != "rowGap")
            style.columnGap = *parsed;
        return StyleResult::Applied;
    }
    if (auto edges = edgesOf(key, "padding")) {
        auto parsed = parseLength(value, Length::points(0), AllowAuto::No);
        if (!parsed || parsed->value < 0)
            return StyleResult::BadValue;
        for (int edge = 0; edge < 4; ++edge) {
            if ((*edges)[static_cast<std::size_t>(edge)])
                style.padding[edge] = *parsed;
        }
        return StyleResult::Applied;
    }
    if (auto edges = edgesOf(key, "margin")) {
        auto parsed = parseLength(value, Length::points(0), AllowAuto::Yes);
        if (!parsed)
            return StyleResult::BadValue;
        for (int edge = 0; edge < 4; ++edge) {
            if ((*edges)[static_cast<std::size_t>(edge)])
                style.margin[edge] = *parsed;
        }
        return StyleResult::Applied;
    }
    if (auto edges = borderEdgesOf(key)) {
        auto parsed = parsePlainNumber(value, 0);
        if (!parsed || *parsed < 0)
            return StyleResult::BadValue;
        for (int edge = 0; edge < 4; ++edge) {
            if ((*edges)[static_cast<std::size_t>(edge)])
                style.border[edge] = *parsed;
        }
        return StyleResult::Applied;
    }
    struct SizeKey {
        std::string_view name;
        Length Style::*member;
    };
    static constexpr std::array sizeKeys {
        SizeKey { "width", &Style::width },
        SizeKey { "height", &Style::height },
        SizeKey { "minWidth", &Style::minWidth },
        SizeKey { "minHeight", &Style::minHeight },
        SizeKey { "maxWidth", &Style::maxWidth },
        SizeKey { "maxHeight", &Style::maxHeight },
    };
    for (auto const& sizeKey : sizeKeys) {
        if (key == sizeKey.name) {
            auto parsed = parseLength(value, Length::autoLength(), AllowAuto::Yes);
            if (parsed && parsed->value < 0)
                return StyleResult::BadValue;
            return assign(style.*sizeKey.member, parsed);
        }
    }
    constexpr std::array<std::pair<std::string_view, int>, 4> insets {
        std::pair { "left", 0 },
        std::pair { "top", 1 },
        std::pair { "right", 2 },
        std::pair { "bottom", 3 },
    };
    for (auto const& [name, edge] : insets) {
        if (key == name)
            return assign(style.inset[edge], parseLength(value, Length::autoLength(), AllowAuto::Yes));
    }
    if (key == "aspectRatio") {
        if (auto const* text = std::get_if<std::string>(&value); text && text->find('/') != std::string::npos) {
            auto slash = text->find('/');
            auto trim = [](std::string_view part) {
                while (!part.empty() && part.front() == ' ')
                    part.remove_prefix(1);
                while (!part.empty() && part.back() == ' ')
                    part.remove_suffix(1);
                return part;
            };
            auto width = parseNumber(trim(std::string_view(*text).substr(0, slash)));
            auto height = parseNumber(trim(std::string_view(*text).substr(slash + 1)));
            if (!width || !height || *width <= 0 || *height <= 0)
                return StyleResult::BadValue;
            style.aspectRatio = *width / *height;
            return StyleResult::Applied;
        }
        auto parsed = parsePlainNumber(value, 0);
        if (!parsed || *parsed < 0)
            return StyleResult::BadValue;
        style.aspectRatio = *parsed;
        return StyleResult::Applied;
    }
    if (key == "position") {
        return assign(style.position,
            parseKeyword(value, defaults.position,
                std::array { std::pair { "relative", PositionType::Relative },
                    std::pair { "absolute", PositionType::Absolute } }));
    }
    if (key == "overflow") {
        return assign(style.overflow,
            parseKeyword(value, defaults.overflow,
                std::array { std::pair { "visible", Overflow::Visible }, std::pair { "hidden", Overflow::Hidden },
                    std::pair { "scroll", Overflow::Scroll } }));
    }
    if (key == "display") {
        return assign(style.display,
            parseKeyword(value, defaults.display,
                std::array { std::pair { "flex", Display::Flex }, std::pair { "none", Display::None } }));
    }
    return StyleResult::NotLayout;
}

}
