#include "host/HostExtension.h"

#include <mutex>

namespace fernwick::host {

namespace {

    // Function-local statics: registrations run during static initialisation, in any order.
    std::mutex& extensionMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::vector<HostExtensionClass>& extensionRegistry()
    {
        static std::vector<HostExtensionClass> classes;
        return classes;
    }

}

void registerHostExtension(HostExtensionClass extensionClass)
{
    std::lock_guard lock(extensionMutex());
    extensionRegistry().push_back(std::move(extensionClass));
}

std::vector<HostExtensionClass> registeredHostExtensions()
{
    std::lock_guard lock(extensionMutex());
    return extensionRegistry();
}

}
