#pragma once

// Values written as text in JSON's shape. The forms differ only in their words for what JSON
// has none for (undefined, NaN, infinities, text that is not UTF-8) and in how they quote text;
// the walk through lists and objects is written once, here. JSON is one form (host/Json.h); the
// stores keep theirs beside them (the key-value store's message text, the database's column text).

#include "host/Value.h"

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>

namespace fernwick::host {

// A form: answers false where it cannot say a value, and then the whole value is unwritable.
template<typename Form>
concept ValueTextForm = requires(std::string& out, std::string_view text, double number, bool flag)
{
    {
        Form::undefinedValue(out)
        } -> std::same_as<bool>;
    {
        Form::boolean(flag, out)
        } -> std::same_as<void>;
    {
        Form::number(number, out)
        } -> std::same_as<bool>;
    {
        Form::text(text, out)
        } -> std::same_as<bool>;
};

// Appends the shortest text that reads back as the same double ("nan", "inf" and "-inf" for
// those); answers whether the text is a whole number's, without '.' or exponent.
inline bool appendShortestDouble(double number, std::string& out)
{
    char buffer[32];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, number);
    std::string_view const text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    out += text;
    return text.find_first_not_of("-0123456789") == std::string_view::npos;
}

// Appends `value` in `Form` and returns true; false (with `out` in an unspecified state) when the
// form cannot say it.
template<ValueTextForm Form> bool appendValueText(Value const& value, std::string& out)
{
    switch (value.kind()) {
    case Value::Kind::Undefined:
        return Form::undefinedValue(out);
    case Value::Kind::Null:
        out += "null";
        return true;
    case Value::Kind::Bool:
        Form::boolean(value.asBool(), out);
        return true;
    case Value::Kind::Integer: {
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value.asInteger());
        out.append(buffer, result.ptr);
        return true;
    }
    case Value::Kind::Double:
        return Form::number(value.asDouble(), out);
    case Value::Kind::String:
        return Form::text(value.asString(), out);
    case Value::Kind::Array: {
        out += '[';
        bool first = true;
        for (auto const& item : value.asArray()) {
            if (!first)
                out += ',';
            first = false;
            if (!appendValueText<Form>(item, out))
                return false;
        }
        out += ']';
        return true;
    }
    case Value::Kind::Object: {
        out += '{';
        bool first = true;
        for (auto const& [key, item] : value.asObject()) {
            if (!first)
                out += ',';
            first = false;
            if (!Form::text(key, out))
                return false;
            out += ':';
            if (!appendValueText<Form>(item, out))
                return false;
        }
        out += '}';
        return true;
    }
    }
    return false;
}

}
