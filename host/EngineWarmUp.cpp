#include "host/EngineWarmUp.h"

#include "host/HostScript.h"
#include "host/JsConvert.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace fernwick::host {

namespace {

    // The context group a warm-up leaves for the first runtime. The engine keeps its compiled
    // scripts per group, so a runtime whose context is made in this group finds the host's
    // script library compiled already.
    struct WarmGroup {
        std::mutex mutex;
        std::condition_variable done;
        bool running = false;
        JSContextGroupRef group = nullptr;
    };

    WarmGroup& warmGroup()
    {
        static WarmGroup slot;
        return slot;
    }

}

JSContextGroupRef detail::takeWarmGroup()
{
    auto& slot = warmGroup();
    std::unique_lock lock(slot.mutex);
    slot.done.wait(lock, [&] { return !slot.running; });
    return std::exchange(slot.group, nullptr);
}

EngineWarmUp::EngineWarmUp()
{
    auto& slot = warmGroup();
    {
        std::lock_guard lock(slot.mutex);
        slot.running = true;
    }
    m_thread = std::thread([&slot] {
        pthread_setname_np(pthread_self(), "fernwick.warm");
        // The first group made in the process sets the engine up; the state outlives the group.
        auto* group = JSContextGroupCreate();
        // Running the library compiles it into the group's cache. The run stops with an exception
        // at the library's first use of the host's native functions, which this context lacks:
        // nothing outside the engine happens.
        auto* context = JSGlobalContextCreateInGroup(group, nullptr);
        js::String source(hostScript.data());
        js::String url(hostScriptUrl);
        JSValueRef exception = nullptr;
        JSEvaluateScript(context, source.get(), nullptr, url.get(), 1, &exception);
        JSGlobalContextRelease(context);
        {
            std::lock_guard lock(slot.mutex);
            if (slot.group)
                JSContextGroupRelease(slot.group);
            slot.group = group;
            slot.running = false;
        }
        slot.done.notify_all();
    });
}

EngineWarmUp::~EngineWarmUp()
{
    m_thread.join();
    // No runtime took the group.
    if (auto* group = detail::takeWarmGroup())
        JSContextGroupRelease(group);
}

}
