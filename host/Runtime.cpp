#include "host/Runtime.h"

#include "host/EngineWarmUp.h"
#include "host/HostExtension.h"
#include "host/HostScript.h"
#include "host/JsConvert.h"
#include "host/Queues.h"
#include "host/TaskChannel.h"
#include "host/TimeSlice.h"
#include "host/TimerQueue.h"
#include "platform/Log.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

// Exported by the engine's library but declared only in its private headers: the function is
// called with (promise, reason) for each rejection still unhandled once the microtasks have run.
extern "C" JS_EXPORT void JSGlobalContextSetUnhandledRejectionCallback(
    JSGlobalContextRef ctx, JSObjectRef function, JSValueRef* exception);

// Exported by the engine's library but declared only in its private headers: the engine's
// watchdog. Once a script has run `limit` seconds of processor time since it was entered, the
// engine calls `callback` on the script's thread, at a point where the script can stop; true
// ends the script with an exception it cannot catch, false lets it run on (unasked, unless the
// callback sets the limit again).
using ShouldTerminateCallback = bool (*)(JSContextRef, void*);
extern "C" JS_EXPORT void JSContextGroupSetExecutionTimeLimit(
    JSContextGroupRef group, double limit, ShouldTerminateCallback callback, void* context);

namespace fernwick::host {

namespace {

    using Clock = std::chrono::steady_clock;

    std::atomic<int> liveRuntimes { 0 };

    // A whole file, read in one piece into text of its final size: scripts and their source maps
    // are large, and each copy of one costs fresh memory. No value when it cannot be read.
    std::optional<std::string> readWholeFile(std::filesystem::path const& path)
    {
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        auto const size = file ? static_cast<std::streamoff>(file.tellg()) : std::streamoff(-1);
        if (size < 0)
            return std::nullopt;
        std::string content(static_cast<std::size_t>(size), '\0');
        file.seekg(0);
        if (!file.read(content.data(), size))
            return std::nullopt;
        return content;
    }

    // Native functions are objects of our classes; with Function.prototype as their prototype they
    // are real functions to the script: apply, call, bind and instanceof Function work.
    void makeRealFunction(JSContextRef ctx, JSObjectRef object)
    {
        auto* constructor
            = JSValueToObject(ctx, js::getProperty(ctx, JSContextGetGlobalObject(ctx), "Function"), nullptr);
        if (constructor)
            JSObjectSetPrototype(ctx, object, js::getProperty(ctx, constructor, "prototype"));
    }

    // A script Error with `message`: the one way native code makes the errors the script sees.
    JSObjectRef makeError(JSContextRef ctx, std::string_view message)
    {
        js::String text(message);
        JSValueRef args[] = { JSValueMakeString(ctx, text.get()) };
        return JSObjectMakeError(ctx, 1, args, nullptr);
    }

    // Runs the native side of a call the engine makes into us (a module method, a native
    // function). Nothing may unwind through the engine's frames, so whatever `body` throws is
    // caught here and thrown into the script as an Error; the call then answers undefined.
    template<typename Body> JSValueRef engineBoundary(JSContextRef ctx, JSValueRef* exception, Body&& body) noexcept
    {
        try {
            try {
                return body();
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

    // The script's arguments, converted on the script's thread for a module's thread to read.
    std::vector<js::Transit> transitArguments(JSContextRef ctx, size_t count, JSValueRef const argv[])
    {
        std::vector<js::Transit> values;
        values.reserve(count);
        for (size_t i = 0; i < count; ++i)
            values.push_back(js::Transit::fromScript(ctx, argv[i], js::NullAs::Absent));
        return values;
    }

    // Module's thread: the arguments as the method takes them.
    Arguments takeArguments(std::vector<js::Transit>& values)
    {
        std::vector<Value> read;
        read.reserve(values.size());
        for (auto& value : values)
            read.push_back(value.takeValue());
        return Arguments(std::move(read));
    }

    // The process's resident memory in bytes; 0 when the system does not say.
    std::size_t residentBytes()
    {
        std::size_t pages = 0;
        std::size_t resident = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%zu %zu", &pages, &resident) != 2)
                resident = 0;
            std::fclose(statm);
        }
        return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    }

    // How often a script that keeps running is checked: whether it is to stop, and its memory.
    constexpr double watchdogSeconds = 0.1;
    // How often the memory is checked between pieces of work.
    constexpr auto memoryCheckInterval = std::chrono::milliseconds(10);

    // A timer's id as the script's core library gives it: a whole number. No value for anything
    // else, which names no timer.
    std::optional<TimerQueue::Id> timerId(JSContextRef ctx, JSValueRef value)
    {
        auto number = JSValueToNumber(ctx, value, nullptr);
        if (!(number >= -9e15 && number <= 9e15) || number != static_cast<double>(static_cast<TimerQueue::Id>(number)))
            return std::nullopt;
        return static_cast<TimerQueue::Id>(number);
    }

}

struct Runtime::Impl {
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

    void createModules();
    void threadMain();
    void setUpContext();
    void installNativeModules();
    void runBundle();
    void evaluateNow(std::string const& source, std::string const& url, std::function<void(Value)> const& done);
    void fireDueTimers();
    void teardownContext();
    bool overMemoryLimit();
    void checkMemoryBetweenTasks();
    void reportOutOfMemory();
    static bool shouldTerminate(JSContextRef, void* impl);
    void addNative(char const* name, NativeBody body);
    void installExtensions();
    void logUnhandledRejections();

    JSValueRef invokePromise(JSContextRef ctx, ModuleEntry& entry, PromiseMethod const& method, size_t argc,
        JSValueRef const argv[], JSValueRef* exception);
    JSValueRef invokeVoid(
        JSContextRef ctx, ModuleEntry& entry, VoidMethod const& method, size_t argc, JSValueRef const argv[]);
    JSValueRef invokeCallback(JSContextRef ctx, ModuleEntry& entry, std::string const& methodName,
        CallbackInvoker const& invoker, size_t argc, JSValueRef const argv[], JSValueRef* exception);
    std::uint64_t keepPending(std::vector<JSObjectRef> functions);
    void settle(std::uint64_t id, std::variant<js::Transit, Rejection> answer);
    void callBack(std::uint64_t id, std::size_t which, std::vector<js::Transit> values);
    void dispatch(ModuleEntry& entry, Task task);
    void logException(JSValueRef exception, std::string const& where);
    std::string describeMapped(JSValueRef exception);

    static JSValueRef callMethod(JSContextRef, JSObjectRef, JSObjectRef, size_t, JSValueRef const[], JSValueRef*);
};

namespace {

    // The native functions of __fernwickNative. Each is an object of a class whose private data is
    // one of these.
    struct NativeFunction {
        Runtime::Impl* impl;
        std::function<JSValueRef(JSContextRef, size_t, JSValueRef const*)> body;
    };

    JSValueRef callNativeFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t argc,
        JSValueRef const argv[], JSValueRef* exception)
    {
        auto* native = static_cast<NativeFunction*>(JSObjectGetPrivate(function));
        return engineBoundary(ctx, exception, [&] { return native->body(ctx, argc, argv); });
    }

    void finalizeNativeFunction(JSObjectRef object)
    {
        std::unique_ptr<NativeFunction> owned(static_cast<NativeFunction*>(JSObjectGetPrivate(object)));
    }

}

std::shared_ptr<Runtime> Runtime::create(Options options)
{
    return std::shared_ptr<Runtime>(new Runtime(std::move(options)));
}

Runtime::Runtime(Options options)
    : m_impl(std::make_shared<Impl>(std::move(options)))
{
    ++liveRuntimes;
    m_impl->createModules();
}

Runtime::~Runtime()
{
    stop();
    --liveRuntimes;
}

int Runtime::liveCount() { return liveRuntimes.load(); }

void Runtime::start()
{
    if (m_impl->started.exchange(true))
        return;
    m_impl->thread = std::thread([impl = m_impl] { impl->threadMain(); });
}

bool Runtime::stop(std::chrono::milliseconds patience)
{
    auto& impl = *m_impl;
    impl.channel->close();
    impl.terminateRequested.store(true);
    bool ended = true;
    if (impl.thread.joinable()) {
        ended = patience == std::chrono::milliseconds::max()
            || impl.threadEndedFuture.wait_for(patience) == std::future_status::ready;
        if (ended) {
            impl.thread.join();
        } else {
            // Stuck in a native call: the thread keeps the runtime's state alive until it
            // returns, finds the channel closed and ends.
            platform::log("The script did not stop within " + std::to_string(patience.count())
                + " ms; leaving its thread behind");
            impl.thread.detach();
        }
    }
    if (impl.queuesFinished)
        return ended;
    impl.queuesFinished = true;
    // Module queues finish what is already queued; answers from it find the channel closed. A
    // queued call may be waiting for the main thread (a file panel): stopping on the main thread
    // runs such tasks while it waits, instead of waiting for a thread that waits for it. A queue
    // the script's thread may still post to (it was left behind) stays, finished: what is posted
    // to it then is never run.
    bool const onMainThread = MainQueue::isMainThread();
    for (auto& entry : impl.modules) {
        if (!entry.queue)
            continue;
        entry.queue->finish([onMainThread] {
            if (onMainThread)
                MainQueue::runWaiting();
        });
        if (ended)
            entry.queue.reset();
    }
    return ended;
}

std::chrono::milliseconds Runtime::busyFor() const
{
    auto const since = m_impl->busySince.load(std::memory_order_relaxed);
    if (since == 0)
        return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        Clock::now() - Clock::time_point(Clock::duration(since)));
}

void Runtime::evaluate(std::string source, std::string sourceUrl, std::function<void(Value)> done)
{
    auto* impl = m_impl.get();
    impl->channel->post([impl, source = std::move(source), sourceUrl = std::move(sourceUrl), done = std::move(done)] {
        impl->evaluateNow(source, sourceUrl, done);
    });
}

std::vector<std::pair<std::string, std::vector<std::string>>> Runtime::moduleTable() const
{
    std::vector<std::pair<std::string, std::vector<std::string>>> table;
    for (auto const& entry : m_impl->modules)
        table.emplace_back(entry.name, entry.methodNames);
    return table;
}

void Runtime::Impl::createModules()
{
    auto classes = options.moduleClasses ? *options.moduleClasses : registeredModuleClasses();
    for (auto const& moduleClass : classes) {
        ModuleEntry entry;
        entry.module = moduleClass.create();
        entry.name = moduleScriptName(*entry.module, moduleClass.className);
        entry.methods = entry.module->methods();
        for (auto const& method : entry.methods)
            entry.methodNames.push_back(methodScriptName(method));
        if (entry.module->methodQueue() == MethodQueue::OwnSerial)
            entry.queue = std::make_unique<SerialQueue>(entry.name);
        modules.push_back(std::move(entry));
    }
}

void Runtime::Impl::threadMain()
{
    pthread_setname_np(pthread_self(), "fernwick.js");
    // Between a call and its answer the script's thread is what everything waits for.
    requestShortTimeSlices();
    auto const markBusy
        = [this] { busySince.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed); };
    markBusy();
    setUpContext();
    runBundle();
    for (;;) {
        busySince.store(0, std::memory_order_relaxed);
        checkMemoryBetweenTasks();
        if (outOfMemory.load())
            break;
        auto task = channel->next(timers.nextDue(), !pending.empty());
        if (channel->closed())
            break;
        markBusy();
        if (task)
            (*task)();
        fireDueTimers();
    }
    busySince.store(0, std::memory_order_relaxed);
    teardownContext();
    if (outOfMemory.load())
        reportOutOfMemory();
    threadEnded.set_value();
}

bool Runtime::Impl::overMemoryLimit()
{
    if (options.memoryLimit == 0 || outOfMemory.load())
        return outOfMemory.load();
    lastMemoryCheck = Clock::now();
    auto const resident = residentBytes();
    if (resident <= options.memoryLimit)
        return false;
    platform::log("The script ran out of memory: the application holds " + std::to_string(resident >> 20)
        + " MB, more than its limit of " + std::to_string(options.memoryLimit >> 20) + " MB; the script is stopped");
    outOfMemory.store(true);
    return true;
}

void Runtime::Impl::checkMemoryBetweenTasks()
{
    if (options.memoryLimit != 0 && Clock::now() - lastMemoryCheck >= memoryCheckInterval)
        (void)overMemoryLimit();
}

void Runtime::Impl::reportOutOfMemory()
{
    // Answers still on their way find the channel closed; the script's thread ends after this.
    channel->close();
    if (options.outOfMemory)
        options.outOfMemory();
}

// The engine's watchdog, on the script's thread while a script runs past watchdogSeconds.
bool Runtime::Impl::shouldTerminate(JSContextRef ctx, void* data)
{
    auto* impl = static_cast<Impl*>(data);
    if (impl->terminateRequested.load() || impl->overMemoryLimit())
        return true;
    // The engine calls back once per limit it is given: set it again to be asked again.
    JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(ctx), watchdogSeconds, &Impl::shouldTerminate, data);
    return false;
}

void Runtime::Impl::setUpContext()
{
    // In the warm-up's group when there is one (the context holds the group from here on).
    auto* group = detail::takeWarmGroup();
    context = JSGlobalContextCreateInGroup(group, nullptr);
    if (group)
        JSContextGroupRelease(group);
    JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(context), watchdogSeconds, &Impl::shouldTerminate, this);
    JSClassDefinition methodDefinition = kJSClassDefinitionEmpty;
    methodDefinition.className = "NativeMethod";
    methodDefinition.callAsFunction = &Impl::callMethod;
    methodClass = JSClassCreate(&methodDefinition);
    JSClassDefinition nativeDefinition = kJSClassDefinitionEmpty;
    nativeDefinition.className = "NativeFunction";
    nativeDefinition.callAsFunction = &callNativeFunction;
    nativeDefinition.finalize = &finalizeNativeFunction;
    nativeFunctionClass = JSClassCreate(&nativeDefinition);

    auto* ctx = context;
    auto* global = JSContextGetGlobalObject(ctx);
    auto* native = JSObjectMake(ctx, nullptr, nullptr);
    nativeObject = native;
    auto add = [this](char const* name, NativeBody body) { addNative(name, std::move(body)); };
    add("log", [](JSContextRef ctx, size_t argc, JSValueRef const* argv) {
        platform::log(argc > 0 ? js::toUtf8(ctx, argv[0]) : std::string());
        return JSValueMakeUndefined(ctx);
    });
    add("setTimer", [this](JSContextRef ctx, size_t argc, JSValueRef const* argv) {
        if (argc >= 3) {
            if (auto id = timerId(ctx, argv[0])) {
                // Delays beyond what the clock can add are as good as never.
                auto ms = std::clamp(JSValueToNumber(ctx, argv[1], nullptr), 0.0, 1e12);
                auto interval = std::chrono::milliseconds(static_cast<long long>(ms == ms ? ms : 0));
                timers.add(*id, Clock::now() + interval, interval,
                    JSValueToBoolean(ctx, argv[2]) ? TimerRepeat::Interval : TimerRepeat::Once);
            }
        }
        return JSValueMakeUndefined(ctx);
    });
    add("clearTimer", [this](JSContextRef ctx, size_t argc, JSValueRef const* argv) {
        if (argc >= 1) {
            if (auto id = timerId(ctx, argv[0]))
                timers.cancel(*id);
        }
        return JSValueMakeUndefined(ctx);
    });
    add("report", [this](JSContextRef ctx, size_t argc, JSValueRef const* argv) {
        if (options.reporter)
            options.reporter(argc > 0 ? js::toValue(ctx, argv[0]) : Value());
        return JSValueMakeUndefined(ctx);
    });
    // The bundle's source map (main.jsbundle.map beside it), as text, for mapping stacks back to
    // the author's sources; undefined when there is none. Read as data only, when an error needs it.
    add("bundleSourceMap", [this](JSContextRef ctx, size_t, JSValueRef const*) -> JSValueRef {
        if (!options.bundle)
            return JSValueMakeUndefined(ctx);
        auto content = readWholeFile(options.bundle->string() + ".map");
        if (!content)
            return JSValueMakeUndefined(ctx);
        js::String text(*content);
        return JSValueMakeString(ctx, text.get());
    });
    // A piece of the host's script library that is read only when the library first needs it:
    // the exports of a package, or parsed JSON data (see js/tools/build-host-script.mjs).
    add("hostPart", [](JSContextRef ctx, size_t argc, JSValueRef const* argv) {
        auto name = argc > 0 ? js::toUtf8(ctx, argv[0]) : std::string();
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
    });
    js::setProperty(ctx, global, "__fernwickNative", native);
    logUnhandledRejections();

    JSValueRef exception = nullptr;
    installExtensions();
    js::String source(hostScript.data());
    js::String url(hostScriptUrl);
    JSEvaluateScript(ctx, source.get(), nullptr, url.get(), 1, &exception);
    if (exception)
        logException(exception, "the host script");
    if (auto* pack = JSValueToObject(ctx, js::getProperty(ctx, native, "pack"), nullptr);
        pack && JSObjectIsFunction(ctx, pack))
        js::installPacker(ctx, pack);
    installNativeModules();
}

void Runtime::Impl::installNativeModules()
{
    auto* ctx = context;
    auto* nativeModules = JSObjectMake(ctx, nullptr, nullptr);
    for (std::size_t m = 0; m < modules.size(); ++m) {
        auto* moduleObject = JSObjectMake(ctx, nullptr, nullptr);
        for (std::size_t i = 0; i < modules[m].methods.size(); ++i) {
            bindings.push_back(std::make_unique<MethodBinding>(MethodBinding { this, m, i }));
            auto* function = JSObjectMake(ctx, methodClass, bindings.back().get());
            makeRealFunction(ctx, function);
            js::setProperty(ctx, moduleObject, modules[m].methodNames[i].c_str(), function);
        }
        js::setProperty(ctx, nativeModules, modules[m].name.c_str(), moduleObject);
    }
    js::setProperty(ctx, JSContextGetGlobalObject(ctx), "NativeModules", nativeModules);
}

void Runtime::Impl::addNative(char const* name, NativeBody body)
{
    auto function = std::make_unique<NativeFunction>(NativeFunction { this, std::move(body) });
    auto* object = JSObjectMake(context, nativeFunctionClass, function.release());
    makeRealFunction(context, object);
    js::setProperty(context, nativeObject, name, object);
}

namespace {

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
    auto function = std::make_unique<NativeFunction>(
        NativeFunction { this, [this](JSContextRef ctx, size_t argc, JSValueRef const* argv) {
                            auto reason = argc > 1 ? argv[1] : JSValueMakeUndefined(ctx);
                            platform::log("Unhandled promise rejection: " + js::describeException(context, reason));
                            return JSValueMakeUndefined(ctx);
                        } });
    auto* callback = JSObjectMake(context, nativeFunctionClass, function.release());
    makeRealFunction(context, callback);
    JSValueRef exception = nullptr;
    JSGlobalContextSetUnhandledRejectionCallback(context, callback, &exception);
    if (exception)
        logException(exception, "setting up the rejection log");
}

void Runtime::Impl::runBundle()
{
    if (!options.bundle)
        return;
    auto content = readWholeFile(*options.bundle);
    if (!content) {
        platform::log("Cannot read the script bundle " + options.bundle->string());
        return;
    }
    evaluateNow(*content, options.bundle->filename().string(), {});

    // Start the root component the bundle registered.
    auto* ctx = context;
    auto registry = js::getProperty(ctx, JSContextGetGlobalObject(ctx), "AppRegistry");
    auto* registryObject = JSValueIsObject(ctx, registry) ? JSValueToObject(ctx, registry, nullptr) : nullptr;
    auto run = registryObject ? js::getProperty(ctx, registryObject, "runApplication") : nullptr;
    auto* runFunction = run && JSValueIsObject(ctx, run) ? JSValueToObject(ctx, run, nullptr) : nullptr;
    if (!runFunction || !JSObjectIsFunction(ctx, runFunction)) {
        platform::log("The script bundle registered no root component (no AppRegistry.runApplication)");
        return;
    }
    js::String name(options.rootComponent);
    Object parameters { { "initialProps", Value(options.initialProperties) } };
    JSValueRef args[] = { JSValueMakeString(ctx, name.get()), js::toJs(ctx, Value(parameters)) };
    JSValueRef exception = nullptr;
    JSObjectCallAsFunction(ctx, runFunction, registryObject, 2, args, &exception);
    if (exception)
        logException(exception, "the root component");
}

void Runtime::Impl::evaluateNow(
    std::string const& source, std::string const& url, std::function<void(Value)> const& done)
{
    auto* ctx = context;
    js::String script(source);
    js::String sourceUrl(url);
    JSValueRef exception = nullptr;
    auto result = JSEvaluateScript(ctx, script.get(), nullptr, sourceUrl.get(), 1, &exception);
    if (exception) {
        logException(exception, url);
        if (done)
            done(Value(Object { { "error", Value(js::toUtf8(ctx, exception)) } }));
        return;
    }
    if (done)
        done(js::toValue(ctx, result));
}

void Runtime::Impl::logException(JSValueRef exception, std::string const& where)
{
    platform::log("Uncaught error in " + where + ": " + describeMapped(exception));
}

// The exception's text and stack, with the stack's bundle frames mapped to the author's files
// and lines by the host script's __fernwickMapStack (js/host/stacks/).
std::string Runtime::Impl::describeMapped(JSValueRef exception)
{
    auto* ctx = context;
    auto* object = JSValueIsObject(ctx, exception) ? JSValueToObject(ctx, exception, nullptr) : nullptr;
    auto stack = object ? js::getProperty(ctx, object, "stack") : nullptr;
    if (!stack || !JSValueIsString(ctx, stack))
        return js::describeException(ctx, exception);
    auto mapper = js::getProperty(ctx, JSContextGetGlobalObject(ctx), "__fernwickMapStack");
    auto* function = JSValueIsObject(ctx, mapper) ? JSValueToObject(ctx, mapper, nullptr) : nullptr;
    if (function && JSObjectIsFunction(ctx, function)) {
        JSValueRef failure = nullptr;
        JSValueRef args[] = { stack };
        auto mapped = JSObjectCallAsFunction(ctx, function, nullptr, 1, args, &failure);
        if (!failure && JSValueIsString(ctx, mapped))
            stack = mapped;
    }
    auto text = js::toUtf8(ctx, exception);
    auto lines = js::toUtf8(ctx, stack);
    return lines.empty() ? text : text + "\n" + lines;
}

void Runtime::Impl::fireDueTimers()
{
    auto now = Clock::now();
    auto due = timers.takeDue(now);
    if (due.empty())
        return;
    auto* ctx = context;
    auto fire = js::getProperty(ctx, JSContextGetGlobalObject(ctx), "__fernwickFireTimer");
    auto* fireFunction = JSValueToObject(ctx, fire, nullptr);
    for (auto id : due) {
        if (!timers.begin(id, now))
            continue; // cleared by an earlier timer in this round
        JSValueRef args[] = { JSValueMakeNumber(ctx, static_cast<double>(id)) };
        JSValueRef exception = nullptr;
        if (fireFunction)
            JSObjectCallAsFunction(ctx, fireFunction, nullptr, 1, args, &exception);
        if (exception)
            logException(exception, "a timer");
    }
}

void Runtime::Impl::teardownContext()
{
    for (auto& [id, call] : pending) {
        for (auto* function : call.functions)
            JSValueUnprotect(context, function);
    }
    pending.clear();
    timers.clear();
    for (auto it = extensions.rbegin(); it != extensions.rend(); ++it)
        (*it)->teardown();
    extensions.clear();
    js::removePacker(context);
    JSGlobalContextRelease(context);
    context = nullptr;
    JSClassRelease(methodClass);
    JSClassRelease(nativeFunctionClass);
}

JSValueRef Runtime::Impl::callMethod(
    JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t argc, JSValueRef const argv[], JSValueRef* exception)
{
    auto const* binding = static_cast<MethodBinding*>(JSObjectGetPrivate(function));
    return engineBoundary(ctx, exception, [&] {
        auto* impl = binding->impl;
        auto& entry = impl->modules[binding->module];
        auto const& record = entry.methods[binding->method];
        if (auto const* method = std::get_if<PromiseMethod>(&record.invoke))
            return impl->invokePromise(ctx, entry, *method, argc, argv, exception);
        if (auto const* method = std::get_if<VoidMethod>(&record.invoke))
            return impl->invokeVoid(ctx, entry, *method, argc, argv);
        return impl->invokeCallback(ctx, entry, entry.methodNames[binding->method],
            std::get<CallbackInvoker>(record.invoke), argc, argv, exception);
    });
}

JSValueRef Runtime::Impl::invokePromise(JSContextRef ctx, ModuleEntry& entry, PromiseMethod const& method, size_t argc,
    JSValueRef const argv[], JSValueRef* exception)
{
    JSObjectRef resolve = nullptr;
    JSObjectRef reject = nullptr;
    auto* promiseObject = JSObjectMakeDeferredPromise(ctx, &resolve, &reject, exception);
    if (!promiseObject)
        return JSValueMakeUndefined(ctx);
    auto id = keepPending({ resolve, reject });
    std::weak_ptr<TaskChannel> weakChannel = channel;
    Promise promise([weakChannel, impl = this, id](Answer answer) {
        auto channel = weakChannel.lock();
        if (!channel)
            return;
        // The answer's text is made here, on the module's thread.
        std::variant<js::Transit, Rejection> carried = std::holds_alternative<Value>(answer)
            ? std::variant<js::Transit, Rejection>(js::Transit::fromValue(std::get<Value>(std::move(answer))))
            : std::variant<js::Transit, Rejection>(std::get<Rejection>(std::move(answer)));
        channel->post([impl, id, carried = std::move(carried)]() mutable { impl->settle(id, std::move(carried)); });
    });
    dispatch(entry, [method, args = transitArguments(ctx, argc, argv), promise]() mutable {
        try {
            method(takeArguments(args), promise);
        } catch (std::exception const& e) {
            promise.reject(std::nullopt, std::string(e.what()));
        } catch (...) {
            promise.reject(std::nullopt, std::nullopt);
        }
    });
    return promiseObject;
}

JSValueRef Runtime::Impl::invokeVoid(
    JSContextRef ctx, ModuleEntry& entry, VoidMethod const& method, size_t argc, JSValueRef const argv[])
{
    dispatch(entry, [method, args = transitArguments(ctx, argc, argv)]() mutable { method(takeArguments(args)); });
    return JSValueMakeUndefined(ctx);
}

JSValueRef Runtime::Impl::invokeCallback(JSContextRef ctx, ModuleEntry& entry, std::string const& methodName,
    CallbackInvoker const& invoker, size_t argc, JSValueRef const argv[], JSValueRef* exception)
{
    size_t callbackCount = invoker.count == CallbackCount::Two ? 2 : 1;
    if (argc < callbackCount) {
        *exception = makeError(ctx,
            "The method " + entry.name + "." + methodName + " needs " + std::to_string(callbackCount)
                + " callback argument(s)");
        return JSValueMakeUndefined(ctx);
    }
    std::vector<JSObjectRef> functions;
    for (size_t i = argc - callbackCount; i < argc; ++i) {
        // An object value is its object reference: no conversion, which would be another call
        // into the engine.
        auto* object = JSValueIsObject(ctx, argv[i]) ? const_cast<JSObjectRef>(argv[i]) : nullptr;
        if (!object || !JSObjectIsFunction(ctx, object)) {
            *exception
                = makeError(ctx, "The last argument(s) of " + entry.name + "." + methodName + " must be functions");
            return JSValueMakeUndefined(ctx);
        }
        functions.push_back(object);
    }
    auto id = keepPending(functions);
    std::weak_ptr<TaskChannel> weakChannel = channel;
    auto makeCallback = [&](std::size_t which) {
        auto send = [weakChannel, impl = this, id, which](std::vector<js::Transit> carried) {
            auto channel = weakChannel.lock();
            if (!channel)
                return;
            channel->post([impl, id, which, carried = std::move(carried)]() mutable {
                impl->callBack(id, which, std::move(carried));
            });
        };
        return Callback(
            [send](std::vector<Value> values) {
                // The answer's text is made here, on the module's thread.
                std::vector<js::Transit> carried;
                carried.reserve(values.size());
                for (auto& value : values)
                    carried.push_back(js::Transit::fromValue(std::move(value)));
                send(std::move(carried));
            },
            [send](JsonText value) {
                std::vector<js::Transit> carried;
                carried.push_back(js::Transit::fromJson(std::move(value.text)));
                send(std::move(carried));
            });
    };
    Callback success = makeCallback(0);
    Callback error = callbackCount == 2 ? makeCallback(1) : Callback();
    dispatch(entry,
        [method = invoker.method, args = transitArguments(ctx, argc - callbackCount, argv), success, error]() mutable {
            try {
                method(takeArguments(args), success, error);
            } catch (std::exception const& e) {
                auto target = error ? error : success;
                target({ Value(Object { { "message", Value(std::string(e.what())) } }) });
            }
        });
    return JSValueMakeUndefined(ctx);
}

void Runtime::Impl::dispatch(ModuleEntry& entry, Task task)
{
    if (entry.queue)
        entry.queue->async(std::move(task));
    else
        MainQueue::async(std::move(task));
}

std::uint64_t Runtime::Impl::keepPending(std::vector<JSObjectRef> functions)
{
    for (auto* function : functions)
        JSValueProtect(context, function);
    auto id = nextCall++;
    pending.emplace(id, PendingCall { std::move(functions) });
    return id;
}

void Runtime::Impl::settle(std::uint64_t id, std::variant<js::Transit, Rejection> answer)
{
    auto found = pending.find(id);
    if (found == pending.end())
        return; // answered before: a promise settles once
    auto call = std::move(found->second);
    pending.erase(found);
    auto* ctx = context;
    JSValueRef exception = nullptr;
    if (auto* value = std::get_if<js::Transit>(&answer)) {
        if (value->isUndefined()) {
            JSObjectCallAsFunction(ctx, call.functions[0], nullptr, 0, nullptr, &exception);
        } else {
            JSValueRef args[] = { value->toJs(ctx) };
            JSObjectCallAsFunction(ctx, call.functions[0], nullptr, 1, args, &exception);
        }
    } else {
        auto const& rejection = std::get<Rejection>(answer);
        auto* error = makeError(ctx, rejection.message);
        js::setProperty(ctx, error, "code", js::toJs(ctx, Value(rejection.code)));
        js::setProperty(ctx, error, "domain", js::toJs(ctx, Value(rejection.domain)));
        js::setProperty(ctx, error, "userInfo", JSValueMakeNull(ctx));
        Array stack;
        for (auto const& line : rejection.nativeStack)
            stack.emplace_back(line);
        js::setProperty(ctx, error, "nativeStackIOS", js::toJs(ctx, Value(std::move(stack))));
        JSValueRef args[] = { error };
        JSObjectCallAsFunction(ctx, call.functions[1], nullptr, 1, args, &exception);
    }
    for (auto* function : call.functions)
        JSValueUnprotect(ctx, function);
    if (exception)
        logException(exception, "a promise answer");
}

void Runtime::Impl::callBack(std::uint64_t id, std::size_t which, std::vector<js::Transit> values)
{
    auto found = pending.find(id);
    if (found == pending.end())
        return; // a callback method answers once
    auto call = std::move(found->second);
    pending.erase(found);
    auto* ctx = context;
    JSValueRef exception = nullptr;
    auto const count = values.size();
    // A converted value must survive the conversion of the next, which may collect garbage. The
    // collector finds values on this thread's stack, so a short argument list lives there; a
    // long one lives in a script array (each value in and out of it is a call into the engine).
    constexpr std::size_t onStack = 8;
    if (which < call.functions.size()) {
        std::array<JSValueRef, onStack> shortArgs {};
        std::vector<JSValueRef> longArgs;
        JSValueRef* args = shortArgs.data();
        if (count <= onStack) {
            for (std::size_t i = 0; i < count; ++i)
                shortArgs[i] = values[i].toJs(ctx);
        } else {
            auto* holder = JSObjectMakeArray(ctx, 0, nullptr, nullptr);
            for (std::size_t i = 0; i < count; ++i)
                JSObjectSetPropertyAtIndex(ctx, holder, static_cast<unsigned>(i), values[i].toJs(ctx), nullptr);
            longArgs.reserve(count);
            for (std::size_t i = 0; i < count; ++i)
                longArgs.push_back(JSObjectGetPropertyAtIndex(ctx, holder, static_cast<unsigned>(i), nullptr));
            args = longArgs.data();
        }
        values.clear();
        JSObjectCallAsFunction(ctx, call.functions[which], nullptr, count, args, &exception);
    }
    for (auto* function : call.functions)
        JSValueUnprotect(ctx, function);
    if (exception)
        logException(exception, "a callback");
}

}
