#pragma once

// JSON text to and from host values. The script host moves large arguments and answers through
// it, because the engine builds and reads JSON in one native pass, where the engine's C API
// costs a call (and a lock) for every property.

#include "host/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace fernwick::host {

enum class JsonMarkers {
    // Plain JSON.
    None,
    // Text made by the script-side packer: a string value that begins with U+0000 is a marker
    // for what JSON cannot say. "\0u" is undefined, "\0n" followed by a number's text is that
    // double (NaN, Infinity, -Infinity, -0), and "\0s" followed by text is that text.
    Script,
};

struct JsonLimits {
    // Arrays and objects nested deeper than this become undefined, as the engine-side
    // conversion cuts them.
    int maxDepth = 64;
};

// Why a text is not JSON, and where.
struct JsonError {
    enum class Kind {
        None,
        UnexpectedEnd,
        UnexpectedCharacter,
        BadNumber,
        BadEscape,
        ControlCharacter,
        NotUtf8,
        TrailingText,
    };
    Kind kind = Kind::None;
    // The byte offset in the text at which reading stopped.
    std::size_t offset = 0;

    // For a log line: "unexpected character at offset 12".
    [[nodiscard]] std::string describe() const;
};

struct JsonRead {
    // No value when the text is not JSON; `error` then says why.
    std::optional<Value> value;
    JsonError error;
};

// Parses one JSON text into a value. Integral numbers that fit 64 bits become integers, others
// doubles, as Value::fromNumber does. Invalid \u escapes (lone surrogates) become U+FFFD.
[[nodiscard]] JsonRead readJson(std::string_view text, JsonMarkers markers = JsonMarkers::None, JsonLimits limits = {});

// readJson for callers that need only the value: none for text that is not JSON.
[[nodiscard]] inline std::optional<Value> parseJson(
    std::string_view text, JsonMarkers markers = JsonMarkers::None, JsonLimits limits = {})
{
    return readJson(text, markers, limits).value;
}

enum class Solidus { Plain, Escaped };

// Appends `text` as a JSON string literal, with its quotes: '"', '\\' and control characters
// are escaped (\b, \f, \n, \r and \t in their short forms), and '/' too with Solidus::Escaped.
// Every other byte goes as it is, so a caller that needs UTF-8 checks `text` first.
void appendJsonString(std::string& out, std::string_view text, Solidus solidus = Solidus::Plain);

// JSON as a value-text form (host/ValueText.h): nothing it cannot say exactly, so undefined, NaN,
// infinities and text that is not UTF-8 make the value unwritable.
struct JsonForm {
    static bool undefinedValue(std::string&) { return false; }
    static void boolean(bool value, std::string& out) { out += value ? "true" : "false"; }
    static bool number(double value, std::string& out);
    static bool text(std::string_view text, std::string& out);
};

// Appends `value` as JSON text and returns true; false (with `out` in an unspecified state) when
// JSON cannot say it exactly: undefined, NaN, infinities, or text that is not UTF-8.
[[nodiscard]] bool appendJson(Value const& value, std::string& out);

}
