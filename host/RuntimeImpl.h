#pragma once

// A runtime's state, shared by the files that implement it and by no one else: host/Runtime.cpp
// (the JS thread, the engine context, the bundle, timers, the watchdog and the memory bound),
// host/NativeFunctions.cpp (__fernwickNative and the host extensions) and host/ModuleCalls.cpp
// (modules and the calls made through it).

#include "host/HostExtension.h"
#include "host/JsConvert.h"
#include "host/Module.h"
#include "host/Queues.h"
#include "host/Runtime.h"
#include "host/TaskChannel.h"
#include "host/TimerQueue.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

namespace fernwick::host {

struct Runtime::Impl {
    using Clock = std::chrono::steady_clock;

    struct ModuleEntry {
        std::string name;
        std::unique_ptr<Module> module;
        std::vector<MethodRecord> methods;
        std::vector<std::string> methodNames;
        std::unique_ptr<SerialQueue> queue; // null for modules on the main queue
    };

    struct MethodBinding {
        Impl* impl;
        std::size_t module;
        std::size_t method;
    };

    // The script functions that settle one call: a promise's resolve and reject, or a callback
    // method's callbacks. Protected from collection until the call is answered.
    struct PendingCall {
        std::vector<JSObjectRef> functions;
    };

    explicit Impl(Options o)
        : options(std::move(o))
    {
    }

    Options options;
    std::shared_ptr<TaskChannel> channel = std::make_shared<TaskChannel>();
    std::thread thread;
    std::atomic<bool> started { false };
    // Set by stop(): a running script is ended at the watchdog's next check.
    std::atomic<bool> terminateRequested { false };
    // Since when (steady clock, in its ticks) the JS thread runs its current piece of work; 0
    // while it waits.
    std::atomic<Clock::rep> busySince { 0 };
    std::promise<void> threadEnded;
    std::future<void> threadEndedFuture = threadEnded.get_future();
    bool queuesFinished = false; // the stopping thread only
    std::vector<ModuleEntry> modules;
    std::vector<std::unique_ptr<MethodBinding>> bindings;

    // JS thread only.
    JSGlobalContextRef context = nullptr;
    JSClassRef methodClass = nullptr;
    JSClassRef nativeFunctionClass = nullptr;
    std::unordered_map<std::uint64_t, PendingCall> pending;
    std::uint64_t nextCall = 1;
    TimerQueue timers;
    // The memory bound was passed: the script is stopped and nothing more runs.
    std::atomic<bool> outOfMemory { false };
    Clock::time_point lastMemoryCheck;
    JSObjectRef nativeObject = nullptr; // __fernwickNative
    std::vector<std::unique_ptr<HostExtension>> extensions;

    // host/Runtime.cpp
    void threadMain();
    void setUpContext();
    void runBundle();
    void evaluateNow(std::string const& source, std::string const& url, std::function<void(Value)> const& done);
    void fireDueTimers();
    void teardownContext();
    bool overMemoryLimit();
    void checkMemoryBetweenTasks();
    void reportOutOfMemory();
    static bool shouldTerminate(JSContextRef, void* impl);
    void logException(JSValueRef exception, std::string const& where);
    std::string describeMapped(JSValueRef exception);

    // host/NativeFunctions.cpp
    void installNativeFunctions();
    JSObjectRef makeNativeFunction(NativeBody body);
    void addNative(char const* name, NativeBody body);
    void installExtensions();
    void logUnhandledRejections();

    // host/ModuleCalls.cpp
    void createModules();
    void installNativeModules();
    static JSValueRef callMethod(JSContextRef, JSObjectRef, JSObjectRef, size_t, JSValueRef const[], JSValueRef*);
    JSValueRef invokePromise(JSContextRef ctx, ModuleEntry& entry, PromiseMethod const& method, size_t argc,
        JSValueRef const argv[], JSValueRef* exception);
    JSValueRef invokeVoid(
        JSContextRef ctx, ModuleEntry& entry, VoidMethod const& method, size_t argc, JSValueRef const argv[]);
    JSValueRef invokeCallback(JSContextRef ctx, ModuleEntry& entry, std::string const& methodName,
        CallbackInvoker const& invoker, size_t argc, JSValueRef const argv[], JSValueRef* exception);
    std::uint64_t keepPending(std::vector<JSObjectRef> functions);
    Promise answeringPromise(std::uint64_t id);
    Callback answeringCallback(std::uint64_t id, std::size_t which);
    void settle(std::uint64_t id, std::variant<js::Transit, Rejection> answer);
    void callBack(std::uint64_t id, std::size_t which, std::vector<js::Transit> values);
    void dispatch(ModuleEntry& entry, Task task);
};

namespace detail {

    // A whole file, read in one piece into text of its final size: scripts and their source maps
    // are large, and each copy of one costs fresh memory. No value when it cannot be read.
    std::optional<std::string> readWholeFile(std::filesystem::path const& path);

    // Native functions are objects of our classes; with Function.prototype as their prototype they
    // are real functions to the script: apply, call, bind and instanceof Function work.
    void makeRealFunction(JSContextRef ctx, JSObjectRef object);

    // A script Error with `message`: the one way native code makes the errors the script sees.
    JSObjectRef makeError(JSContextRef ctx, std::string_view message);
    // The same as a TypeError; a plain Error where the script has taken TypeError away.
    JSObjectRef makeTypeError(JSContextRef ctx, std::string_view message);

    // Runs the native side of a call the engine makes into us (a module method, a native
    // function). Nothing may unwind through the engine's frames, so whatever `body` throws is
    // caught here and thrown into the script as an Error (a ScriptTypeError as a TypeError); the
    // call then answers undefined.
    template<typename Body> JSValueRef engineBoundary(JSContextRef ctx, JSValueRef* exception, Body&& body) noexcept
    {
        try {
            try {
                return body();
            } catch (ScriptTypeError const& e) {
                *exception = makeTypeError(ctx, e.what());
            } catch (std::exception const& e) {
                *exception = makeError(ctx, e.what());
            } catch (...) {
                *exception = makeError(ctx, "A native function failed without saying why");
            }
        } catch (...) {
            // Out of memory while making the Error: the script sees the call answer undefined.
        }
        return JSValueMakeUndefined(ctx);
    }

}

}
