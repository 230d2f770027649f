#include "host/ModuleRegistry.h"

#include <mutex>

namespace fernwick::host {

namespace {

    // Function-local statics: registrations run during static initialisation, in any order.
    std::mutex& registryMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::vector<ModuleClass>& registry()
    {
        static std::vector<ModuleClass> classes;
        return classes;
    }

    std::string trimmed(std::string_view text)
    {
        auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
        while (!text.empty() && isSpace(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && isSpace(text.back()))
            text.remove_suffix(1);
        return std::string(text);
    }

}

void registerModuleClass(ModuleClass moduleClass)
{
    std::lock_guard lock(registryMutex());
    registry().push_back(std::move(moduleClass));
}

std::vector<ModuleClass> registeredModuleClasses()
{
    std::lock_guard lock(registryMutex());
    return registry();
}

std::string moduleScriptName(Module const& module, std::string const& className)
{
    auto name = module.moduleName();
    return name.empty() ? className : name;
}

std::string methodScriptName(MethodRecord const& record)
{
    if (!record.scriptName.empty())
        return record.scriptName;
    std::string_view signature = record.signature;
    return trimmed(signature.substr(0, signature.find(':')));
}

}
