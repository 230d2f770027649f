#pragma once

// Conversion between engine values and host::Value. JS thread only.

#include "host/Value.h"

#include <JavaScriptCore/JavaScript.h>

#include <string>
#include <string_view>
#include <utility>

namespace fernwick::host::js {

// Owns one JSStringRef.
class String {
public:
    String() = default;
    explicit String(JSStringRef adopted)
        : m_string(adopted)
    {
    }
    // Keeps ASCII text 8-bit inside the engine (one byte a character). Text held in a
    // std::string or ending in a NUL is read in place; a view is copied first, to end it in one.
    explicit String(std::string_view utf8);
    explicit String(std::string const& utf8);
    explicit String(char const* utf8);
    ~String();
    String(String&& other) noexcept
        : m_string(std::exchange(other.m_string, nullptr))
    {
    }
    String& operator=(String&& other) noexcept;
    String(String const&) = delete;
    String& operator=(String const&) = delete;

    [[nodiscard]] JSStringRef get() const { return m_string; }
    [[nodiscard]] std::string utf8() const;

private:
    JSStringRef m_string = nullptr;
};

[[nodiscard]] std::string toUtf8(JSStringRef);
[[nodiscard]] std::string toUtf8(JSContextRef, JSValueRef);

// Makes `pack` (a script function that turns a value into JSON text with markers, see
// host/Json.h) the way objects and arrays of `ctx` are converted from now on; without it they
// are read property by property. The function is kept alive until removePacker().
void installPacker(JSContextRef ctx, JSObjectRef pack);
void removePacker(JSContextRef ctx);

enum class NullAs { Null, Absent };

// Script value to host value. Functions and symbols become undefined; nesting deeper than 64
// levels (or a cycle) stops there with undefined. `nullAs` applies to the top level only: a
// script null argument arrives as an absent value, while nulls inside arrays and objects stay.
// With a packer installed, objects and arrays cross as JSON text, so an object's toJSON() is
// used: a Date arrives as its ISO text.
[[nodiscard]] Value toValue(JSContextRef, JSValueRef, NullAs nullAs = NullAs::Null);
// Host value to script value. Arrays and objects that JSON can say exactly are built by the
// engine's JSON parser in one pass; the others property by property.
[[nodiscard]] JSValueRef toJs(JSContextRef, Value const&);

// A value on its way between the script's thread and a module's thread. Objects and arrays
// travel as JSON text where they can, and the native half of the work (building the text of an
// answer, reading the text of an argument, freeing the native tree) is done on the module's
// thread: the script's thread only hands text to the engine or takes it from it.
class Transit {
public:
    // Script's thread: an argument from the script (see toValue).
    static Transit fromScript(JSContextRef, JSValueRef, NullAs nullAs = NullAs::Null);
    // Any thread: an answer for the script.
    static Transit fromValue(Value value);
    // Any thread: an answer already written as JSON text (which the writer vouches for).
    static Transit fromJson(std::string text);

    // Any thread, once: the host value.
    [[nodiscard]] Value takeValue();
    // Script's thread: the engine value (see toJs).
    [[nodiscard]] JSValueRef toJs(JSContextRef) const;
    [[nodiscard]] bool isUndefined() const { return m_form == Form::Value && m_value.isUndefined(); }

private:
    enum class Form { Value, PackedText, JsonText };
    Form m_form = Form::Value;
    Value m_value;
    std::string m_text;
};

void setProperty(JSContextRef, JSObjectRef, char const* name, JSValueRef value);
[[nodiscard]] JSValueRef getProperty(JSContextRef, JSObjectRef, char const* name);

// The message (and stack, when there is one) of a thrown value, for the log.
[[nodiscard]] std::string describeException(JSContextRef, JSValueRef exception);

}
