#include "host/JsConvert.h"

#include "host/Json.h"
#include "host/Utf8.h"
#include "platform/Log.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace fernwick::host::js {

namespace {

    constexpr int maxDepth = 64;

    // UTF-8 to UTF-16 into `out` (replacing its content), for text the engine cannot take as a C
    // string (it holds a NUL). Ill-formed sequences become U+FFFD, as decodeUtf8 cuts them.
    void toUtf16(std::string_view text, std::vector<JSChar>& out)
    {
        out.resize(text.size());
        auto* o = out.data();
        auto const* p = text.data();
        auto const* end = p + text.size();
        while (p < end) {
            // Runs of ASCII, which is most of any JSON text.
            while (p < end && static_cast<unsigned char>(*p) < 0x80)
                *o++ = static_cast<unsigned char>(*p++);
            if (p == end)
                break;
            auto const sequence = decodeUtf8({ p, static_cast<std::size_t>(end - p) });
            p += sequence.length;
            // A sequence of n bytes gives at most n units, so `out` never needs to grow.
            if (sequence.code >= 0x10000) {
                auto const code = sequence.code - 0x10000;
                *o++ = static_cast<JSChar>(0xD800 + (code >> 10));
                *o++ = static_cast<JSChar>(0xDC00 + (code & 0x3FF));
            } else {
                *o++ = static_cast<JSChar>(sequence.code);
            }
        }
        out.resize(static_cast<std::size_t>(o - out.data()));
    }

    // Answers repeat the same few keys over and over (a database answer has a handful for every
    // row): the engine strings for short keys are made once per thread and kept.
    JSStringRef propertyName(std::string const& key)
    {
        struct Cache {
            std::unordered_map<std::string, String> names;
        };
        constexpr std::size_t maxKeyLength = 64;
        constexpr std::size_t maxEntries = 4096;
        thread_local Cache cache;
        thread_local String scratch;
        if (key.size() > maxKeyLength || key.find('\0') != std::string::npos) {
            scratch = String(key);
            return scratch.get();
        }
        auto found = cache.names.find(key);
        if (found != cache.names.end())
            return found->second.get();
        if (cache.names.size() >= maxEntries)
            cache.names.clear();
        return cache.names.emplace(key, String(JSStringCreateWithUTF8CString(key.c_str()))).first->second.get();
    }

    // The packer of the context this thread runs, if any. One engine thread runs one context.
    struct Packer {
        JSGlobalContextRef context = nullptr;
        JSObjectRef function = nullptr;
    };
    thread_local Packer packer;

    // A buffer for the engine's UTF-8 output, kept between conversions so that a large argument
    // does not allocate and clear three bytes for each character every time.
    struct Scratch {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;

        char* reserve(std::size_t wanted)
        {
            if (wanted > size) {
                bytes = std::make_unique_for_overwrite<char[]>(wanted);
                size = wanted;
            }
            return bytes.get();
        }
        // Large buffers are not kept after use.
        void shrink()
        {
            if (size > (std::size_t { 4 } << 20)) {
                bytes.reset();
                size = 0;
            }
        }
    };

    // The value's packed JSON text, or nothing when there is no packer or it fails (a cycle, a
    // getter that throws): the caller then reads the value property by property.
    std::optional<std::string> packedText(JSContextRef ctx, JSValueRef value)
    {
        if (!packer.function || packer.context != JSContextGetGlobalContext(ctx))
            return std::nullopt;
        JSValueRef exception = nullptr;
        JSValueRef args[] = { value };
        auto result = JSObjectCallAsFunction(ctx, packer.function, nullptr, 1, args, &exception);
        if (exception || !result || !JSValueIsString(ctx, result))
            return std::nullopt;
        String text(JSValueToStringCopy(ctx, result, nullptr));
        if (!text.get())
            return std::nullopt;
        thread_local Scratch scratch;
        auto const capacity = JSStringGetMaximumUTF8CStringSize(text.get());
        auto* bytes = scratch.reserve(capacity);
        auto const written = JSStringGetUTF8CString(text.get(), bytes, capacity);
        std::string packed(bytes, written > 0 ? written - 1 : 0);
        scratch.shrink();
        return packed;
    }

    // An engine value from JSON text that is UTF-8 without NUL (appendJson escapes control
    // characters); null when the engine refuses it.
    JSValueRef fromJsonText(JSContextRef ctx, std::string const& text)
    {
        // The engine keeps all-ASCII text as 8-bit characters, which its parser reads fastest.
        String string(JSStringCreateWithUTF8CString(text.c_str()));
        return JSValueMakeFromJSONString(ctx, string.get());
    }

    Value toValueAt(JSContextRef ctx, JSValueRef value, int depth)
    {
        switch (JSValueGetType(ctx, value)) {
        case kJSTypeUndefined:
            return {};
        case kJSTypeNull:
            return Value(Null {});
        case kJSTypeBoolean:
            return Value(JSValueToBoolean(ctx, value));
        case kJSTypeNumber:
            return Value::fromNumber(JSValueToNumber(ctx, value, nullptr));
        case kJSTypeString:
            return Value(toUtf8(ctx, value));
        case kJSTypeObject:
            break;
        default:
            return {};
        }
        if (depth >= maxDepth)
            return {};
        auto* object = JSValueToObject(ctx, value, nullptr);
        if (!object || JSObjectIsFunction(ctx, object))
            return {};
        if (JSValueIsArray(ctx, value)) {
            auto length = static_cast<unsigned>(JSValueToNumber(ctx, getProperty(ctx, object, "length"), nullptr));
            Array array;
            array.reserve(length);
            for (unsigned i = 0; i < length; ++i)
                array.push_back(toValueAt(ctx, JSObjectGetPropertyAtIndex(ctx, object, i, nullptr), depth + 1));
            return Value(std::move(array));
        }
        Object result;
        auto* names = JSObjectCopyPropertyNames(ctx, object);
        auto count = JSPropertyNameArrayGetCount(names);
        result.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            auto* name = JSPropertyNameArrayGetNameAtIndex(names, i);
            auto property = JSObjectGetProperty(ctx, object, name, nullptr);
            result.appendNew(toUtf8(name), toValueAt(ctx, property, depth + 1));
        }
        JSPropertyNameArrayRelease(names);
        return Value(std::move(result));
    }

}

namespace {

    // `terminated`: a NUL follows the text, so that the engine can read it in place.
    JSStringRef makeString(std::string_view utf8, bool terminated)
    {
        if (std::memchr(utf8.data(), 0, utf8.size()) == nullptr) {
            if (terminated)
                return JSStringCreateWithUTF8CString(utf8.data());
            std::string copy(utf8);
            return JSStringCreateWithUTF8CString(copy.c_str());
        }
        std::vector<JSChar> units;
        toUtf16(utf8, units);
        return JSStringCreateWithCharacters(units.data(), units.size());
    }

}

String::String(std::string_view utf8)
    : m_string(makeString(utf8, false))
{
}

String::String(std::string const& utf8)
    : m_string(makeString(utf8, true))
{
}

String::String(char const* utf8)
    : m_string(JSStringCreateWithUTF8CString(utf8))
{
}

String::~String()
{
    if (m_string)
        JSStringRelease(m_string);
}

String& String::operator=(String&& other) noexcept
{
    if (this != &other) {
        if (m_string)
            JSStringRelease(m_string);
        m_string = std::exchange(other.m_string, nullptr);
    }
    return *this;
}

std::string String::utf8() const { return m_string ? toUtf8(m_string) : std::string(); }

std::string toUtf8(JSStringRef string)
{
    std::string out;
    out.resize(JSStringGetMaximumUTF8CStringSize(string));
    auto written = JSStringGetUTF8CString(string, out.data(), out.size());
    out.resize(written > 0 ? written - 1 : 0);
    return out;
}

std::string toUtf8(JSContextRef ctx, JSValueRef value)
{
    String string(JSValueToStringCopy(ctx, value, nullptr));
    return string.get() ? string.utf8() : std::string();
}

void installPacker(JSContextRef ctx, JSObjectRef pack)
{
    removePacker(ctx);
    JSValueProtect(ctx, pack);
    packer = { JSContextGetGlobalContext(ctx), pack };
}

void removePacker(JSContextRef ctx)
{
    if (packer.function && packer.context == JSContextGetGlobalContext(ctx))
        JSValueUnprotect(ctx, packer.function);
    packer = {};
}

Value toValue(JSContextRef ctx, JSValueRef value, NullAs nullAs)
{
    return Transit::fromScript(ctx, value, nullAs).takeValue();
}

namespace {

    // Property by property, for what JSON cannot say.
    JSValueRef toJsAt(JSContextRef ctx, Value const& value);

}

Transit Transit::fromScript(JSContextRef ctx, JSValueRef value, NullAs nullAs)
{
    Transit transit;
    if (nullAs == NullAs::Absent && JSValueIsNull(ctx, value))
        return transit;
    if (JSValueIsObject(ctx, value)) {
        if (auto text = packedText(ctx, value)) {
            transit.m_form = Form::PackedText;
            transit.m_text = std::move(*text);
            return transit;
        }
    }
    transit.m_value = toValueAt(ctx, value, 0);
    return transit;
}

Transit Transit::fromValue(Value value)
{
    Transit transit;
    if (value.isArray() || value.isObject()) {
        if (appendJson(value, transit.m_text)) {
            transit.m_form = Form::JsonText;
            return transit;
        }
        transit.m_text.clear();
    }
    transit.m_value = std::move(value);
    return transit;
}

Transit Transit::fromJson(std::string text)
{
    Transit transit;
    transit.m_form = Form::JsonText;
    transit.m_text = std::move(text);
    return transit;
}

Value Transit::takeValue()
{
    switch (m_form) {
    case Form::Value:
        return std::move(m_value);
    case Form::PackedText:
    case Form::JsonText: {
        // Both texts come from a JSON writer (the engine's or appendJson), so this does not fail
        // in practice; when it does, the log says why.
        auto read = readJson(m_text, m_form == Form::PackedText ? JsonMarkers::Script : JsonMarkers::None);
        std::string().swap(m_text);
        if (!read.value)
            platform::log(
                "A value on its way to a module is not JSON (" + read.error.describe() + "); it arrives as undefined");
        return read.value ? std::move(*read.value) : Value();
    }
    }
    return {};
}

JSValueRef Transit::toJs(JSContextRef ctx) const
{
    if (m_form == Form::JsonText) {
        if (auto* result = fromJsonText(ctx, m_text))
            return result;
    }
    if (m_form == Form::PackedText) {
        auto read = readJson(m_text, JsonMarkers::Script);
        if (read.value)
            return js::toJs(ctx, *read.value);
        platform::log("A packed value is not JSON (" + read.error.describe() + "); the script receives undefined");
    }
    // A value left as a value is a primitive or something JSON cannot say: no second JSON try.
    return toJsAt(ctx, m_value);
}

JSValueRef toJs(JSContextRef ctx, Value const& value)
{
    if (value.isArray() || value.isObject()) {
        thread_local std::string text;
        text.clear();
        if (appendJson(value, text)) {
            auto* result = fromJsonText(ctx, text);
            if (text.capacity() > (std::size_t { 4 } << 20))
                std::string().swap(text);
            if (result)
                return result;
        }
    }
    return toJsAt(ctx, value);
}

namespace {

    JSValueRef toJsAt(JSContextRef ctx, Value const& value)
    {
        switch (value.kind()) {
        case Value::Kind::Undefined:
            return JSValueMakeUndefined(ctx);
        case Value::Kind::Null:
            return JSValueMakeNull(ctx);
        case Value::Kind::Bool:
            return JSValueMakeBoolean(ctx, value.asBool());
        case Value::Kind::Integer:
        case Value::Kind::Double:
            return JSValueMakeNumber(ctx, value.asDouble());
        case Value::Kind::String: {
            auto const& text = value.asString();
            if (std::memchr(text.data(), 0, text.size()) == nullptr) {
                String string(JSStringCreateWithUTF8CString(text.c_str()));
                return JSValueMakeString(ctx, string.get());
            }
            String string(text);
            return JSValueMakeString(ctx, string.get());
        }
        case Value::Kind::Array: {
            // Each item goes into the array as soon as it exists: the collector cannot see values
            // held only in native heap memory, and converting the next item may collect.
            auto const& array = value.asArray();
            auto* result = JSObjectMakeArray(ctx, 0, nullptr, nullptr);
            for (std::size_t i = 0; i < array.size(); ++i)
                JSObjectSetPropertyAtIndex(ctx, result, static_cast<unsigned>(i), toJsAt(ctx, array[i]), nullptr);
            return result;
        }
        case Value::Kind::Object: {
            auto* object = JSObjectMake(ctx, nullptr, nullptr);
            for (auto const& [key, item] : value.asObject()) {
                // The item first: converting it may use the name cache, whose string the name below
                // must still be when the property is set.
                auto converted = toJsAt(ctx, item);
                JSObjectSetProperty(ctx, object, propertyName(key), converted, kJSPropertyAttributeNone, nullptr);
            }
            return object;
        }
        }
        return JSValueMakeUndefined(ctx);
    }

}

void setProperty(JSContextRef ctx, JSObjectRef object, char const* name, JSValueRef value)
{
    String key(JSStringCreateWithUTF8CString(name));
    JSObjectSetProperty(ctx, object, key.get(), value, kJSPropertyAttributeNone, nullptr);
}

JSValueRef getProperty(JSContextRef ctx, JSObjectRef object, char const* name)
{
    String key(JSStringCreateWithUTF8CString(name));
    return JSObjectGetProperty(ctx, object, key.get(), nullptr);
}

std::string describeException(JSContextRef ctx, JSValueRef exception)
{
    auto text = toUtf8(ctx, exception);
    if (auto* object = JSValueToObject(ctx, exception, nullptr)) {
        auto stack = getProperty(ctx, object, "stack");
        if (JSValueIsString(ctx, stack)) {
            auto lines = toUtf8(ctx, stack);
            if (!lines.empty())
                text += "\n" + lines;
        }
    }
    return text;
}

}
