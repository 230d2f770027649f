// __fernwickNative: the native functions the host's script library builds the script's globals
// on. The runtime's own are named functions listed in one table; the host extensions add theirs
// through the HostContext they are given.

#include "host/HostScript.h"
#include "host/RuntimeImpl.h"
#include "platform/Log.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

// Exported by the engine's library but declared only in its private headers: the function is
// called with (promise, reason) for each rejection still unhandled once the microtasks have run.
extern "C" JS_EXPORT void JSGlobalContextSetUnhandledRejectionCallback(
    JSGlobalContextRef ctx, JSObjectRef function, JSValueRef* exception);

namespace fernwick::host {

namespace {

    using Clock = Runtime::Impl::Clock;

    // The native functions of __fernwickNative. Each is an object of a class whose private data is
    // one of these.
    struct NativeFunction {
        Runtime::Impl* impl;
        NativeBody body;
    };

    JSValueRef callNativeFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t argc,
        JSValueRef const argv[], JSValueRef* exception)
    {
        auto* native = static_cast<NativeFunction*>(JSObjectGetPrivate(function));
        return detail::engineBoundary(ctx, exception, [&] { return native->body(ctx, argc, argv); });
    }

    void finalizeNativeFunction(JSObjectRef object)
    {
        std::unique_ptr<NativeFunction> owned(static_cast<NativeFunction*>(JSObjectGetPrivate(object)));
    }

    // A timer's id as the script's core library gives it: a whole number. No value for anything
    // else, which names no timer.
    std::optional<TimerQueue::Id> timerId(JSContextRef ctx, JSValueRef value)
    {
        auto number = JSValueToNumber(ctx, value, nullptr);
        if (!(number >= -9e15 && number <= 9e15) || number != static_cast<double>(static_cast<TimerQueue::Id>(number)))
            return std::nullopt;
        return static_cast<TimerQueue::Id>(number);
    }

    // log(text, level): a line in the application's log at `level` (platform::LogLevel's number;
    // notice without one); console.* write through it.
    JSValueRef logText(Runtime::Impl&, JSContextRef ctx, size_t argc, JSValueRef const* argv)
    {
        auto level = platform::LogLevel::Notice;
        if (argc > 1 && JSValueIsNumber(ctx, argv[1])) {
            auto number = JSValueToNumber(ctx, argv[1], nullptr);
            if (number >= static_cast<double>(platform::LogLevel::Trace)
                && number <= static_cast<double>(platform::LogLevel::Error))
                level = static_cast<platform::LogLevel>(static_cast<int>(number));
        }
        platform::log(level, js::toUtf8(ctx, argv[0]));
        return JSValueMakeUndefined(ctx);
    }

    // setTimer(id, milliseconds, repeat): the script's core library keeps the callbacks; the
    // runtime fires the id through __fernwickFireTimer when it is due.
    JSValueRef setTimer(Runtime::Impl& impl, JSContextRef ctx, size_t, JSValueRef const* argv)
    {
        if (auto id = timerId(ctx, argv[0])) {
            // Delays beyond what the clock can add are as good as never.
            auto ms = std::clamp(JSValueToNumber(ctx, argv[1], nullptr), 0.0, 1e12);
            auto interval = std::chrono::milliseconds(static_cast<long long>(ms == ms ? ms : 0));
            impl.timers.add(*id, Clock::now() + interval, interval,
                JSValueToBoolean(ctx, argv[2]) ? TimerRepeat::Interval : TimerRepeat::Once);
        }
        return JSValueMakeUndefined(ctx);
    }

    // clearTimer(id)
    JSValueRef clearTimer(Runtime::Impl& impl, JSContextRef ctx, size_t, JSValueRef const* argv)
    {
        if (auto id = timerId(ctx, argv[0]))
            impl.timers.cancel(*id);
        return JSValueMakeUndefined(ctx);
    }

    // report(value): hands the value to the runtime's reporter (tests and benchmarks).
    JSValueRef report(Runtime::Impl& impl, JSContextRef ctx, size_t, JSValueRef const* argv)
    {
        if (impl.options.reporter)
            impl.options.reporter(js::toValue(ctx, argv[0]));
        return JSValueMakeUndefined(ctx);
    }

    // bundleSourceMap(): the bundle's source map (main.jsbundle.map beside it), as text, for
    // mapping stacks back to the author's sources; undefined when there is none. Read as data
    // only, when an error needs it.
    JSValueRef bundleSourceMap(Runtime::Impl& impl, JSContextRef ctx, size_t, JSValueRef const*)
    {
        if (!impl.options.bundle)
            return JSValueMakeUndefined(ctx);
        auto content = detail::readWholeFile(impl.options.bundle->string() + ".map");
        if (!content)
            return JSValueMakeUndefined(ctx);
        js::String text(*content);
        return JSValueMakeString(ctx, text.get());
    }

    // bundleFolder(): the folder the bundle was loaded from, as an absolute path; the files the
    // bundle imports (images, fonts) lie in it. Undefined when the runtime runs no bundle.
    JSValueRef bundleFolder(Runtime::Impl& impl, JSContextRef ctx, size_t, JSValueRef const*)
    {
        if (!impl.options.bundle)
            return JSValueMakeUndefined(ctx);
        std::error_code error;
        auto bundle = std::filesystem::absolute(*impl.options.bundle, error);
        js::String text((error ? *impl.options.bundle : bundle).lexically_normal().parent_path().string());
        return JSValueMakeString(ctx, text.get());
    }

    // hostPart(name): a piece of the host's script library that is read only when the library
    // first needs it: the exports of a package, or parsed JSON data (see
    // js/tools/build-host-script.mjs).
    JSValueRef hostPart(Runtime::Impl&, JSContextRef ctx, size_t, JSValueRef const* argv)
    {
        auto name = js::toUtf8(ctx, argv[0]);
        auto part = std::ranges::find(
            hostScriptParts, std::string_view(name), [](auto const& p) { return std::string_view(p.name); });
        if (part == hostScriptParts.end())
            throw std::runtime_error("The host's script library has no part named " + name);
        js::String text(part->text.data());
        if (part->json) {
            if (auto* value = JSValueMakeFromJSONString(ctx, text.get()))
                return value;
            throw std::runtime_error("The host's script part " + name + " is not valid JSON");
        }
        js::String url("fernwick:host/" + name);
        JSValueRef exception = nullptr;
        auto* exports = JSEvaluateScript(ctx, text.get(), nullptr, url.get(), 1, &exception);
        if (exception)
            throw std::runtime_error(
                "The host's script part " + name + " failed to load: " + js::toUtf8(ctx, exception));
        return exports;
    }

    // The engine's unhandled-rejection callback, (promise, reason): the reason goes to the log,
    // its stack mapped to the author's files like an uncaught error's.
    JSValueRef logUnhandledRejection(Runtime::Impl& impl, JSContextRef ctx, size_t argc, JSValueRef const* argv)
    {
        auto reason = argc > 1 ? argv[1] : JSValueMakeUndefined(ctx);
        platform::log("Unhandled promise rejection: " + impl.describeMapped(reason));
        return JSValueMakeUndefined(ctx);
    }

    using NativeGlobalFunction = JSValueRef (*)(Runtime::Impl&, JSContextRef, size_t argc, JSValueRef const* argv);

    // The runtime's own functions under __fernwickNative, each with the number of arguments it
    // needs: called with fewer, it throws a TypeError that names it, so its body reads that many
    // arguments without checking.
    struct NativeGlobal {
        char const* name;
        NativeGlobalFunction function;
        std::size_t arguments;
    };

    constexpr std::array nativeGlobals {
        NativeGlobal { "log", &logText, 1 },
        NativeGlobal { "setTimer", &setTimer, 3 },
        NativeGlobal { "clearTimer", &clearTimer, 1 },
        NativeGlobal { "report", &report, 1 },
        NativeGlobal { "bundleSourceMap", &bundleSourceMap, 0 },
        NativeGlobal { "bundleFolder", &bundleFolder, 0 },
        NativeGlobal { "hostPart", &hostPart, 1 },
    };

    JSValueRef callNativeGlobal(
        NativeGlobal const& global, Runtime::Impl& impl, JSContextRef ctx, size_t argc, JSValueRef const* argv)
    {
        if (argc < global.arguments) {
            throw ScriptTypeError(std::string("__fernwickNative.") + global.name + " needs "
                + std::to_string(global.arguments) + (global.arguments == 1 ? " argument" : " arguments")
                + " but was given " + std::to_string(argc));
        }
        return global.function(impl, ctx, argc, argv);
    }

    // What a host extension sees of its runtime.
    class ExtensionHost final : public HostContext {
    public:
        explicit ExtensionHost(Runtime::Impl& impl)
            : m_impl(impl)
        {
        }
        [[nodiscard]] JSGlobalContextRef context() const override { return m_impl.context; }
        void addFunction(char const* name, NativeBody body) override { m_impl.addNative(name, std::move(body)); }
        [[nodiscard]] JsPoster poster() const override
        {
            return [weakChannel = std::weak_ptr<TaskChannel>(m_impl.channel)](std::function<void()> task) {
                auto target = weakChannel.lock();
                return target && target->post(std::move(task));
            };
        }
        void logException(JSValueRef exception, std::string const& where) override
        {
            m_impl.logException(exception, where);
        }

    private:
        Runtime::Impl& m_impl;
    };

}

void Runtime::Impl::installNativeFunctions()
{
    JSClassDefinition nativeDefinition = kJSClassDefinitionEmpty;
    nativeDefinition.className = "NativeFunction";
    nativeDefinition.callAsFunction = &callNativeFunction;
    nativeDefinition.finalize = &finalizeNativeFunction;
    nativeFunctionClass = JSClassCreate(&nativeDefinition);
    // On the global object before anything else is made: a member of ours is no root the
    // collector sees, and each function made below may set it collecting.
    nativeObject = JSObjectMake(context, nullptr, nullptr);
    js::setProperty(context, JSContextGetGlobalObject(context), "__fernwickNative", nativeObject);
    for (auto const& global : nativeGlobals) {
        addNative(global.name, [this, &global](JSContextRef ctx, size_t argc, JSValueRef const* argv) {
            return callNativeGlobal(global, *this, ctx, argc, argv);
        });
    }
}

JSObjectRef Runtime::Impl::makeNativeFunction(NativeBody body)
{
    auto function = std::make_unique<NativeFunction>(NativeFunction { this, std::move(body) });
    auto* object = JSObjectMake(context, nativeFunctionClass, function.release());
    detail::makeRealFunction(context, object);
    return object;
}

void Runtime::Impl::addNative(char const* name, NativeBody body)
{
    js::setProperty(context, nativeObject, name, makeNativeFunction(std::move(body)));
}

void Runtime::Impl::installExtensions()
{
    ExtensionHost host(*this);
    auto install = [&](HostExtensionClass const& extensionClass) {
        auto extension = extensionClass.create();
        extension->install(host);
        extensions.push_back(std::move(extension));
    };
    for (auto const& extensionClass : registeredHostExtensions())
        install(extensionClass);
    for (auto const& extensionClass : options.extensions)
        install(extensionClass);
}

void Runtime::Impl::logUnhandledRejections()
{
    auto* callback = makeNativeFunction([this](JSContextRef ctx, size_t argc, JSValueRef const* argv) {
        return logUnhandledRejection(*this, ctx, argc, argv);
    });
    JSValueRef exception = nullptr;
    JSGlobalContextSetUnhandledRejectionCallback(context, callback, &exception);
    if (exception)
        logException(exception, "setting up the rejection log");
}

}
