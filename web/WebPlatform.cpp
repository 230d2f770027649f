// The native half of the web platform's globals (js/web/): text encoding, Base64 for
// atob/btoa, random values, the high-resolution clock, setImmediate's turn and the frame clock
// behind requestAnimationFrame, and what navigator reports. Byte data crosses as typed arrays
// over native memory, never as text.

#include "host/Base64.h"
#include "host/HostExtension.h"
#include "host/JsConvert.h"
#include "web/FrameClock.h"
#include "web/TextCodec.h"

#include <openssl/rand.h>

#include <QGuiApplication>
#include <QScreen>

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#ifndef FERNWICK_VERSION
#define FERNWICK_VERSION "0"
#endif

namespace fernwick::host::web {

namespace {

    // A script string's UTF-16 code units, valid while this lives.
    class Utf16 {
    public:
        Utf16(JSContextRef ctx, JSValueRef value)
        {
            JSValueRef exception = nullptr;
            m_string = js::String(JSValueToStringCopy(ctx, value, &exception));
            if (!m_string.get())
                throw std::runtime_error("The value cannot be converted to a string");
        }
        [[nodiscard]] std::u16string_view view() const
        {
            auto const* characters = reinterpret_cast<char16_t const*>(JSStringGetCharactersPtr(m_string.get()));
            return { characters, JSStringGetLength(m_string.get()) };
        }

    private:
        js::String m_string;
    };

    JSValueRef makeString(JSContextRef ctx, char16_t const* units, std::size_t count)
    {
        js::String text(JSStringCreateWithCharacters(reinterpret_cast<JSChar const*>(units), count));
        return JSValueMakeString(ctx, text.get());
    }

    void freeBytes(void* bytes, void*) { std::free(bytes); }

    // A Uint8Array that owns `bytes` (from malloc) without copying them.
    JSObjectRef adoptAsUint8Array(JSContextRef ctx, unsigned char* bytes, std::size_t count)
    {
        if (count == 0) {
            std::free(bytes);
            return JSObjectMakeTypedArray(ctx, kJSTypedArrayTypeUint8Array, 0, nullptr);
        }
        JSValueRef exception = nullptr;
        auto* array = JSObjectMakeTypedArrayWithBytesNoCopy(
            ctx, kJSTypedArrayTypeUint8Array, bytes, count, &freeBytes, nullptr, &exception);
        if (!array) {
            std::free(bytes);
            throw std::runtime_error("Out of memory for a byte array");
        }
        return array;
    }

    // The bytes a typed array shows (its own part of its buffer).
    std::span<unsigned char> viewBytes(JSContextRef ctx, JSValueRef value)
    {
        auto type = JSValueGetTypedArrayType(ctx, value, nullptr);
        if (type == kJSTypedArrayTypeNone || type == kJSTypedArrayTypeArrayBuffer)
            throw std::runtime_error("Expected a typed array");
        auto* object = JSValueToObject(ctx, value, nullptr);
        // The engine answers the start of the whole buffer, not of the view.
        auto* buffer = static_cast<unsigned char*>(JSObjectGetTypedArrayBytesPtr(ctx, object, nullptr));
        auto offset = JSObjectGetTypedArrayByteOffset(ctx, object, nullptr);
        auto length = JSObjectGetTypedArrayByteLength(ctx, object, nullptr);
        if (!buffer)
            return {};
        return { buffer + offset, length };
    }

    std::unique_ptr<char16_t[]> unitBuffer(std::size_t count)
    {
        return std::make_unique_for_overwrite<char16_t[]>(std::max<std::size_t>(count, 1));
    }

    JSValueRef encodeUtf8Value(JSContextRef ctx, JSValueRef value)
    {
        Utf16 text(ctx, value);
        auto units = text.view();
        auto* bytes = static_cast<unsigned char*>(std::malloc(std::max<std::size_t>(utf8CapacityFor(units.size()), 1)));
        if (!bytes)
            throw std::runtime_error("Out of memory for the encoded text");
        auto written = encodeUtf8(units, bytes);
        // Giving back the unused end is a remap for large blocks, not a copy.
        if (written > 0 && written < utf8CapacityFor(units.size())) {
            if (auto* shrunk = static_cast<unsigned char*>(std::realloc(bytes, written)))
                bytes = shrunk;
        }
        return adoptAsUint8Array(ctx, bytes, written);
    }

    bool isAsciiWhitespace(char16_t unit)
    {
        return unit == ' ' || unit == '\t' || unit == '\n' || unit == '\f' || unit == '\r';
    }

    bool isBase64Character(char16_t unit)
    {
        return (unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z') || (unit >= '0' && unit <= '9')
            || unit == '+' || unit == '/';
    }

    // btoa: the text's code units are bytes (each at most 0xFF); answers null when one is not.
    JSValueRef binaryToBase64(JSContextRef ctx, JSValueRef value)
    {
        Utf16 text(ctx, value);
        auto units = text.view();
        auto const total = base64EncodedLength(units.size());
        auto out = unitBuffer(total);
        // Blocks of whole groups of three, so that only the last block is padded.
        constexpr std::size_t blockBytes = 3 * 8192;
        unsigned char block[blockBytes];
        char encoded[base64EncodedLength(blockBytes)];
        char16_t* cursor = out.get();
        for (std::size_t start = 0; start < units.size(); start += blockBytes) {
            std::size_t const count = std::min(blockBytes, units.size() - start);
            char16_t any = 0;
            for (std::size_t i = 0; i < count; ++i) {
                char16_t const unit = units[start + i];
                any |= unit;
                block[i] = static_cast<unsigned char>(unit);
            }
            if (any > 0xff)
                return JSValueMakeNull(ctx);
            base64EncodeTo({ block, count }, encoded);
            std::size_t const produced = base64EncodedLength(count);
            for (std::size_t i = 0; i < produced; ++i)
                cursor[i] = static_cast<unsigned char>(encoded[i]);
            cursor += produced;
        }
        return makeString(ctx, out.get(), total);
    }

    // atob: the forgiving Base64 decode of the HTML standard (ASCII whitespace skipped, the padding
    // optional); answers a string of one code unit per byte, or null when the text is not Base64.
    JSValueRef base64ToBinary(JSContextRef ctx, JSValueRef value)
    {
        Utf16 text(ctx, value);
        auto units = text.view();
        std::string cleaned;
        cleaned.resize(units.size() + 3); // room for the padding put back below
        std::size_t length = 0;
        std::size_t firstPad = std::string::npos;
        for (char16_t const unit : units) {
            if (isBase64Character(unit)) {
                cleaned[length++] = static_cast<char>(unit);
            } else if (unit == '=') {
                if (firstPad == std::string::npos)
                    firstPad = length;
                cleaned[length++] = '=';
            } else if (!isAsciiWhitespace(unit)) {
                return JSValueMakeNull(ctx);
            }
        }
        if (length % 4 == 0 && length > 0 && cleaned[length - 1] == '=') {
            --length;
            if (cleaned[length - 1] == '=')
                --length;
        }
        if (firstPad != std::string::npos && firstPad < length)
            return JSValueMakeNull(ctx); // "=" anywhere but the end
        if (length % 4 == 1)
            return JSValueMakeNull(ctx);
        std::size_t const outputLength = length / 4 * 3 + (length % 4 == 0 ? 0 : length % 4 - 1);
        // The strict decoder takes whole groups; the last one gets its padding back.
        while (length % 4 != 0)
            cleaned[length++] = '=';
        auto out = unitBuffer(outputLength);
        char16_t* cursor = out.get();
        constexpr std::size_t blockCharacters = 4 * 8192;
        for (std::size_t start = 0; start < length; start += blockCharacters) {
            std::size_t const count = std::min(blockCharacters, length - start);
            auto bytes = base64DecodeStrict(std::string_view(cleaned.data() + start, count));
            if (!bytes)
                return JSValueMakeNull(ctx);
            for (unsigned char const byte : *bytes)
                *cursor++ = byte;
        }
        return makeString(ctx, out.get(), outputLength);
    }

    // The primary language of the environment's locale as a BCP 47 tag ("en_GB.UTF-8" gives
    // "en-GB"); "en-US" for the C locale or none.
    std::string environmentLanguage()
    {
        char const* chosen = nullptr;
        for (char const* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
            char const* value = std::getenv(name);
            if (value && *value) {
                chosen = value;
                break;
            }
        }
        std::string locale = chosen ? chosen : "";
        locale = locale.substr(0, locale.find_first_of(".@"));
        if (locale.empty() || locale == "C" || locale == "POSIX")
            return "en-US";
        std::replace(locale.begin(), locale.end(), '_', '-');
        return locale;
    }

    // Whether some network interface other than the loopback is up and running.
    bool online()
    {
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            return true; // unknown: say online, as browsers do when they cannot tell
        bool up = false;
        for (auto* entry = list; entry && !up; entry = entry->ifa_next) {
            unsigned const flags = entry->ifa_flags;
            up = entry->ifa_addr && (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
        }
        freeifaddrs(list);
        return up;
    }

    double screenRefreshRate()
    {
        // Read once when the runtime starts. The screen list belongs to the main thread; reading the
        // primary screen's rate from here is a read of a value the main thread sets when screens
        // change, and a stale rate only shifts the pacing.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            if (auto* screen = QGuiApplication::primaryScreen()) {
                double rate = screen->refreshRate();
                if (rate >= 20 && rate <= 500)
                    return rate;
            }
        }
        return 60;
    }

    class WebPlatform final : public HostExtension {
    public:
        void install(HostContext& host) override
        {
            m_context = host.context();
            m_alive = std::make_shared<bool>(true);
            m_poster = host.poster();
            m_origin = std::chrono::steady_clock::now();
            m_originWallMs
                = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
                      .count();

            host.addFunction("encodeUtf8", [](JSContextRef ctx, std::size_t argc, JSValueRef const* argv) {
                return encodeUtf8Value(ctx, argc > 0 ? argv[0] : JSValueMakeUndefined(ctx));
            });
            host.addFunction("encodeUtf8Into", [](JSContextRef ctx, std::size_t argc, JSValueRef const* argv) {
                if (argc < 2)
                    throw std::runtime_error("encodeUtf8Into needs a text and a Uint8Array");
                Utf16 text(ctx, argv[0]);
                auto target = viewBytes(ctx, argv[1]);
                auto result = encodeUtf8Into(text.view(), target);
                JSValueRef pair[]
                    = { JSValueMakeNumber(ctx, double(result.read)), JSValueMakeNumber(ctx, double(result.written)) };
                return static_cast<JSValueRef>(JSObjectMakeArray(ctx, 2, pair, nullptr));
            });
            // decodeUtf8(bytes, state, fatal, stream): `state` is a Uint8Array(4) holding the
            // count and the bytes of an unfinished character between calls. Null for a malformed
            // sequence in fatal mode.
            host.addFunction(
                "decodeUtf8", [](JSContextRef ctx, std::size_t argc, JSValueRef const* argv) -> JSValueRef {
                    if (argc < 4)
                        throw std::runtime_error("decodeUtf8 needs bytes, a state, and two flags");
                    auto state = viewBytes(ctx, argv[1]);
                    if (state.size() < 4)
                        throw std::runtime_error("decodeUtf8's state holds four bytes");
                    Utf8Decoder::Pending pending;
                    pending.count = std::min<std::size_t>(state[0], 3);
                    std::copy_n(state.begin() + 1, 3, pending.bytes.begin());
                    auto mode = JSValueToBoolean(ctx, argv[2]) ? Utf8Decoder::ErrorMode::Fatal
                                                               : Utf8Decoder::ErrorMode::Replace;
                    auto end = JSValueToBoolean(ctx, argv[3]) ? Utf8Decoder::End::More : Utf8Decoder::End::Last;
                    auto bytes = viewBytes(ctx, argv[0]);
                    auto out = unitBuffer(bytes.size() + pending.count + 1);
                    auto written = Utf8Decoder::decode(bytes, pending, mode, end, out.get());
                    // The state array may have moved while the engine ran: read its pointer again.
                    auto stateAfter = viewBytes(ctx, argv[1]);
                    stateAfter[0] = static_cast<unsigned char>(pending.count);
                    std::copy_n(pending.bytes.begin(), 3, stateAfter.begin() + 1);
                    if (written == Utf8Decoder::failed)
                        return JSValueMakeNull(ctx);
                    return makeString(ctx, out.get(), static_cast<std::size_t>(written));
                });
            host.addFunction("btoa", [](JSContextRef ctx, std::size_t argc, JSValueRef const* argv) {
                return binaryToBase64(ctx, argc > 0 ? argv[0] : JSValueMakeUndefined(ctx));
            });
            host.addFunction("atob", [](JSContextRef ctx, std::size_t argc, JSValueRef const* argv) {
                return base64ToBinary(ctx, argc > 0 ? argv[0] : JSValueMakeUndefined(ctx));
            });
            host.addFunction("randomFill", [](JSContextRef ctx, std::size_t argc, JSValueRef const* argv) {
                if (argc < 1)
                    throw std::runtime_error("randomFill needs a typed array");
                auto bytes = viewBytes(ctx, argv[0]);
                if (!bytes.empty() && RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
                    throw std::runtime_error("The system's random number generator failed");
                return JSValueMakeUndefined(ctx);
            });
            host.addFunction("now", [this](JSContextRef ctx, std::size_t, JSValueRef const*) {
                return JSValueMakeNumber(ctx, sinceOrigin(std::chrono::steady_clock::now()));
            });
            host.addFunction("timeOrigin", [this](JSContextRef ctx, std::size_t, JSValueRef const*) {
                return JSValueMakeNumber(ctx, m_originWallMs);
            });
            host.addFunction("scheduleImmediate", [this](JSContextRef ctx, std::size_t, JSValueRef const*) {
                postCall("__fernwickRunImmediates", std::nullopt);
                return JSValueMakeUndefined(ctx);
            });
            host.addFunction("requestFrame", [this](JSContextRef ctx, std::size_t, JSValueRef const*) {
                if (!m_frameClock) {
                    m_frameClock = std::make_unique<FrameClock>(
                        m_origin, screenRefreshRate(), [this](std::chrono::steady_clock::time_point tick) {
                            postCall("__fernwickRunFrames", sinceOrigin(tick));
                        });
                }
                m_frameClock->request();
                return JSValueMakeUndefined(ctx);
            });
            host.addFunction("frameRate", [](JSContextRef ctx, std::size_t, JSValueRef const*) {
                return JSValueMakeNumber(ctx, screenRefreshRate());
            });
            host.addFunction("navigatorInfo", [](JSContextRef ctx, std::size_t, JSValueRef const*) {
                auto* info = JSObjectMake(ctx, nullptr, nullptr);
                js::String agent("Fernwick/" FERNWICK_VERSION " (Linux)");
                js::String language(environmentLanguage());
                js::setProperty(ctx, info, "userAgent", JSValueMakeString(ctx, agent.get()));
                js::setProperty(ctx, info, "language", JSValueMakeString(ctx, language.get()));
                js::setProperty(ctx, info, "onLine", JSValueMakeBoolean(ctx, online()));
                return static_cast<JSValueRef>(info);
            });
        }

        void teardown() override
        {
            // The frame clock's thread posts through `this`: stop it first.
            m_frameClock.reset();
            *m_alive = false;
            m_context = nullptr;
        }

    private:
        [[nodiscard]] double sinceOrigin(std::chrono::steady_clock::time_point when) const
        {
            return std::chrono::duration<double, std::milli>(when - m_origin).count();
        }

        // Calls the global script function `name` (with a number, when given) in a later turn of
        // the JS thread. Any thread.
        void postCall(char const* name, std::optional<double> argument)
        {
            std::weak_ptr<bool> alive = m_alive;
            auto context = m_context;
            m_poster([alive, context, name, argument] {
                auto stillAlive = alive.lock();
                if (!stillAlive || !*stillAlive)
                    return;
                auto function = js::getProperty(context, JSContextGetGlobalObject(context), name);
                auto* object
                    = JSValueIsObject(context, function) ? JSValueToObject(context, function, nullptr) : nullptr;
                if (!object || !JSObjectIsFunction(context, object))
                    return;
                JSValueRef args[] = { JSValueMakeNumber(context, argument.value_or(0)) };
                JSObjectCallAsFunction(context, object, nullptr, argument ? 1 : 0, args, nullptr);
            });
        }

        JSGlobalContextRef m_context = nullptr;
        std::shared_ptr<bool> m_alive;
        JsPoster m_poster;
        std::chrono::steady_clock::time_point m_origin;
        double m_originWallMs = 0;
        std::unique_ptr<FrameClock> m_frameClock;
    };

}

}

using fernwick::host::web::WebPlatform;
FERNWICK_REGISTER_HOST_EXTENSION(WebPlatform)
