#include "views/Colour.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace fernwick::host {

namespace {

    std::string lower(std::string_view text)
    {
        std::string out;
        out.reserve(text.size());
        for (char c : text) {
            if (!std::isspace(static_cast<unsigned char>(c)))
                out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return out;
    }

    std::optional<double> number(std::string_view text)
    {
        double value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
            return std::nullopt;
        return value;
    }

    // "r,g,b" or "r g b / a" into parts.
    std::vector<std::string_view> components(std::string_view inside)
    {
        std::vector<std::string_view> parts;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= inside.size(); ++i) {
            if (i == inside.size() || inside[i] == ',' || inside[i] == '/') {
                parts.push_back(inside.substr(start, i - start));
                start = i + 1;
            }
        }
        return parts;
    }

    // A component: a number, or a percentage of `full`.
    std::optional<double> component(std::string_view text, double full)
    {
        if (text.ends_with('%')) {
            auto value = number(text.substr(0, text.size() - 1));
            return value ? std::optional(*value * full / 100.0) : std::nullopt;
        }
        return number(text);
    }

    std::optional<QColor> functional(std::string const& text)
    {
        auto open = text.find('(');
        if (open == std::string::npos || !text.ends_with(')'))
            return std::nullopt;
        auto name = std::string_view(text).substr(0, open);
        auto parts = components(std::string_view(text).substr(open + 1, text.size() - open - 2));
        if (parts.size() != 3 && parts.size() != 4)
            return std::nullopt;
        double alpha = 1;
        if (parts.size() == 4) {
            auto value = component(parts[3], 1.0);
            if (!value)
                return std::nullopt;
            alpha = std::clamp(*value, 0.0, 1.0);
        }
        if (name == "rgb" || name == "rgba") {
            std::array<double, 3> rgb {};
            for (std::size_t i = 0; i < 3; ++i) {
                auto value = component(parts[i], 255.0);
                if (!value)
                    return std::nullopt;
                rgb[i] = std::clamp(*value, 0.0, 255.0);
            }
            return QColor::fromRgbF(static_cast<float>(rgb[0] / 255), static_cast<float>(rgb[1] / 255),
                static_cast<float>(rgb[2] / 255), static_cast<float>(alpha));
        }
        if (name == "hsl" || name == "hsla") {
            auto hueText = parts[0];
            if (hueText.ends_with("deg"))
                hueText.remove_suffix(3);
            auto hue = number(hueText);
            auto saturation = component(parts[1], 1.0);
            auto lightness = component(parts[2], 1.0);
            if (!hue || !saturation || !lightness || !parts[1].ends_with('%') || !parts[2].ends_with('%'))
                return std::nullopt;
            double h = std::fmod(std::fmod(*hue, 360.0) + 360.0, 360.0) / 360.0;
            return QColor::fromHslF(static_cast<float>(h), static_cast<float>(std::clamp(*saturation, 0.0, 1.0)),
                static_cast<float>(std::clamp(*lightness, 0.0, 1.0)), static_cast<float>(alpha));
        }
        return std::nullopt;
    }

}

std::optional<QColor> parseColour(std::string_view raw)
{
    auto text = lower(raw);
    if (text.empty())
        return std::nullopt;
    if (text == "transparent")
        return QColor(0, 0, 0, 0);
    if (text[0] == '#') {
        auto digits = std::string_view(text).substr(1);
        if (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8)
            return std::nullopt;
        if (!std::all_of(
                digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            return std::nullopt;
        auto hex = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        std::array<int, 4> rgba { 0, 0, 0, 255 };
        bool shortForm = digits.size() <= 4;
        std::size_t count = shortForm ? digits.size() : digits.size() / 2;
        for (std::size_t i = 0; i < count; ++i)
            rgba[i] = shortForm ? hex(digits[i]) * 17 : hex(digits[2 * i]) * 16 + hex(digits[2 * i + 1]);
        return QColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    if (text.find('(') != std::string::npos)
        return functional(text);
    if (text == "rebeccapurple")
        return QColor(102, 51, 153);
    // The other CSS colour names, which Qt knows (the SVG list).
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return std::nullopt;
    auto name = QString::fromStdString(text);
    if (!QColor::isValidColorName(name))
        return std::nullopt;
    return QColor::fromString(name);
}

}
