#include "host/Runtime.h"

#include "host/EngineWarmUp.h"
#include "host/HostScript.h"
#include "host/JsConvert.h"
#include "host/Queues.h"
#include "host/RuntimeImpl.h"
#include "host/TaskChannel.h"
#include "host/TimeSlice.h"
#include "host/TimerQueue.h"
#include "platform/Log.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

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

    using Clock = Runtime::Impl::Clock;

    std::atomic<int> liveRuntimes { 0 };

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

}

std::optional<std::string> detail::readWholeFile(std::filesystem::path const& path)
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

void detail::makeRealFunction(JSContextRef ctx, JSObjectRef object)
{
    auto* constructor = JSValueToObject(ctx, js::getProperty(ctx, JSContextGetGlobalObject(ctx), "Function"), nullptr);
    if (constructor)
        JSObjectSetPrototype(ctx, object, js::getProperty(ctx, constructor, "prototype"));
}

JSObjectRef detail::makeError(JSContextRef ctx, std::string_view message)
{
    js::String text(message);
    JSValueRef args[] = { JSValueMakeString(ctx, text.get()) };
    return JSObjectMakeError(ctx, 1, args, nullptr);
}

JSObjectRef detail::makeTypeError(JSContextRef ctx, std::string_view message)
{
    auto constructor = js::getProperty(ctx, JSContextGetGlobalObject(ctx), "TypeError");
    auto* object = JSValueIsObject(ctx, constructor) ? JSValueToObject(ctx, constructor, nullptr) : nullptr;
    if (object && JSObjectIsConstructor(ctx, object)) {
        js::String text(message);
        JSValueRef args[] = { JSValueMakeString(ctx, text.get()) };
        JSValueRef failure = nullptr;
        auto* error = JSObjectCallAsConstructor(ctx, object, 1, args, &failure);
        if (error && !failure)
            return error;
    }
    return makeError(ctx, message);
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
    installNativeFunctions();
    logUnhandledRejections();
    installExtensions();

    auto* ctx = context;
    js::String source(hostScript.data());
    js::String url(hostScriptUrl);
    JSValueRef exception = nullptr;
    JSEvaluateScript(ctx, source.get(), nullptr, url.get(), 1, &exception);
    if (exception)
        logException(exception, "the host script");
    if (auto* pack = JSValueToObject(ctx, js::getProperty(ctx, nativeObject, "pack"), nullptr);
        pack && JSObjectIsFunction(ctx, pack))
        js::installPacker(ctx, pack);
    installNativeModules();
}

void Runtime::Impl::runBundle()
{
    if (!options.bundle)
        return;
    auto content = detail::readWholeFile(*options.bundle);
    if (!content) {
        platform::log("Cannot read the script bundle " + options.bundle->string());
        return;
    }
    evaluateNow(*content, options.bundle->filename().string(), {});

    // Start the root component the bundle mounted.
    auto* ctx = context;
    auto registry = js::getProperty(ctx, JSContextGetGlobalObject(ctx), "roots");
    auto* registryObject = JSValueIsObject(ctx, registry) ? JSValueToObject(ctx, registry, nullptr) : nullptr;
    auto run = registryObject ? js::getProperty(ctx, registryObject, "run") : nullptr;
    auto* runFunction = run && JSValueIsObject(ctx, run) ? JSValueToObject(ctx, run, nullptr) : nullptr;
    if (!runFunction || !JSObjectIsFunction(ctx, runFunction)) {
        platform::log("The script bundle registered no root component (no roots.run)");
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

}
