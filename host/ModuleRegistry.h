#pragma once

// The process-wide list of module classes. Each module class appends itself when it is loaded,
// before main runs; appends are serialised so that concurrent loads lose nothing. A script
// runtime makes one instance of every class on the list.

#include "host/Module.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fernwick::host {

struct ModuleClass {
    std::string className;
    std::function<std::unique_ptr<Module>()> create;
};

// Appends a class to the list. Safe from any thread, including static initialisers.
void registerModuleClass(ModuleClass moduleClass);

// A copy of the list as it is now.
[[nodiscard]] std::vector<ModuleClass> registeredModuleClasses();

// The script name of a module: its name hook, else its class name.
[[nodiscard]] std::string moduleScriptName(Module const&, std::string const& className);

namespace detail {
    struct ModuleRegistration {
        ModuleRegistration(char const* className, std::function<std::unique_ptr<Module>()> create)
        {
            registerModuleClass({ className, std::move(create) });
        }
    };
}

}

// Registers a module class when its object file is loaded. Put it in the class's .cpp file.
#define FERNWICK_REGISTER_MODULE(ClassName)                                                                            \
    namespace {                                                                                                        \
        ::fernwick::host::detail::ModuleRegistration const registration_##ClassName(                                   \
            #ClassName, [] { return std::unique_ptr<::fernwick::host::Module>(std::make_unique<ClassName>()); });      \
    }
