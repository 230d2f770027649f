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

// Parses one JSON text into a value; no value for text that is not JSON. Integral numbers that
// fit 64 bits become integers, others doubles, as Value::fromNumber does. Invalid \u escapes
// (lone surrogates) become U+FFFD.
[[nodiscard]] std::optional<Value> parseJson(
    std::string_view text, JsonMarkers markers = JsonMarkers::None, JsonLimits limits = {});

enum class Solidus { Plain, Escaped };

// Appends `text` as a JSON string literal, with its quotes: '"', '\\' and control characters
// are escaped (\b, \f, \n, \r and \t in their short forms), and '/' too with Solidus::Escaped.
// Every other byte goes as it is, so a caller that needs UTF-8 checks `text` first.
void appendJsonString(std::string& out, std::string_view text, Solidus solidus = Solidus::Plain);

// The forms in which appendValueText writes a value. They differ only in what they do where JSON
// has no words or where a reader expects another text than JSON's.
enum class TextForm {
    // JSON, and nothing it cannot say exactly: undefined, NaN, infinities and text that is not
    // UTF-8 make the value unwritable.
    Json,
    // For messages: JSON where JSON can say it, with '/' escaped as the key-value store's texts
    // have it; undefined as "undefined", NaN and infinities as null, a double that is a whole
    // number with ".0" (told apart from the integer), text that is not UTF-8 as it is.
    Description,
    // The text a database column receives for a list or object, which stored rows hold: only '"'
    // and '\' escaped in strings (other bytes, control characters too, as they are), true and
    // false as 1 and 0, undefined as null, NaN and infinities as the C library writes them.
    ColumnText,
};

// Appends `value` in `form` and returns true; false (with `out` in an unspecified state) when the
// form cannot say it (see TextForm::Json).
[[nodiscard]] bool appendValueText(Value const& value, std::string& out, TextForm form);

// Appends `value` as JSON text and returns true; false (with `out` in an unspecified state) when
// JSON cannot say it exactly: undefined, NaN, infinities, or text that is not UTF-8.
[[nodiscard]] inline bool appendJson(Value const& value, std::string& out)
{
    return appendValueText(value, out, TextForm::Json);
}

// A one-line description of a value for messages (TextForm::Description).
[[nodiscard]] std::string describeValue(Value const& value);

}
