#pragma once

// How module code finds the adapter of a port without knowing the platform. An adapter in
// platform/linux/ provides itself at load time with FERNWICK_PROVIDE_PORT; the application links
// the adapters whole, so port<P>() finds them. A test installs its own adapter or fake with
// installPort<P>() (and removes it with installPort<P>(nullptr)).

#include <functional>
#include <memory>
#include <mutex>

namespace fernwick::platform {

namespace detail {
    template<typename Port> struct PortSlot {
        std::mutex mutex;
        std::shared_ptr<Port> installed;
        std::shared_ptr<Port> provided;
        std::function<std::shared_ptr<Port>()> factory;
    };

    template<typename Port> PortSlot<Port>& portSlot()
    {
        static PortSlot<Port> slot;
        return slot;
    }
}

// Makes `adapter` the port's adapter, ahead of the provided one; null goes back to that one.
template<typename Port> void installPort(std::shared_ptr<Port> adapter)
{
    auto& slot = detail::portSlot<Port>();
    std::lock_guard lock(slot.mutex);
    slot.installed = std::move(adapter);
}

// Names the default adapter's factory; the adapter is made on first use.
template<typename Port> void providePort(std::function<std::shared_ptr<Port>()> factory)
{
    auto& slot = detail::portSlot<Port>();
    std::lock_guard lock(slot.mutex);
    slot.factory = std::move(factory);
}

// The port's adapter: the installed one, else the provided one; null when there is neither.
template<typename Port> std::shared_ptr<Port> port()
{
    auto& slot = detail::portSlot<Port>();
    std::lock_guard lock(slot.mutex);
    if (slot.installed)
        return slot.installed;
    if (!slot.provided && slot.factory)
        slot.provided = slot.factory();
    return slot.provided;
}

namespace detail {
    template<typename Port> struct PortProvision {
        explicit PortProvision(std::function<std::shared_ptr<Port>()> factory)
        {
            providePort<Port>(std::move(factory));
        }
    };
}

}

// Provides `Adapter` (default-constructible) as the adapter of `Port`. Put it in the adapter's .cpp.
#define FERNWICK_PROVIDE_PORT(Port, Adapter)                                                                           \
    namespace {                                                                                                        \
        ::fernwick::platform::detail::PortProvision<Port> const provision_##Adapter(                                   \
            [] { return std::shared_ptr<Port>(std::make_shared<Adapter>()); });                                        \
    }
