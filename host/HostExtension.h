#pragma once

// Pieces of the script platform beyond module calls (the network, text encoding, crypto, the
// views' frame clock, ...): native functions under `__fernwickNative` that the host's script
// library (js/host/) builds the web globals on. Each extension class registers itself when it
// is loaded, like a module class (link its library whole); every runtime makes one instance of
// each on its JS thread, installs it before the host script runs, and tears it down before the
// engine context is released.

#include "host/JsPoster.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fernwick::host {

// A native function's body. JS thread. A C++ exception it throws reaches the script as an
// Error with the exception's message; a ScriptTypeError as a TypeError.
using NativeBody = std::function<JSValueRef(JSContextRef, std::size_t argc, JSValueRef const* argv)>;

// Thrown by a native function's body for arguments missing or of the wrong kind.
class ScriptTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What an extension may use of its runtime. JS thread only, except the poster it hands out.
class HostContext {
public:
    virtual ~HostContext() = default;
    [[nodiscard]] virtual JSGlobalContextRef context() const = 0;
    // Adds `__fernwickNative[name]`.
    virtual void addFunction(char const* name, NativeBody body) = 0;
    [[nodiscard]] virtual JsPoster poster() const = 0;
    // Writes an error that reached no script handler to the log, with its stack.
    virtual void logException(JSValueRef exception, std::string const& where) = 0;
};

class HostExtension {
public:
    virtual ~HostExtension() = default;
    // JS thread, before the host script runs.
    virtual void install(HostContext& host) = 0;
    // JS thread, before the engine context is released: let go of engine values and stop
    // native work whose answers would go to this runtime.
    virtual void teardown() { }
};

struct HostExtensionClass {
    std::string name;
    std::function<std::unique_ptr<HostExtension>()> create;
};

// Appends an extension class to the process-wide list. Safe from static initialisers.
void registerHostExtension(HostExtensionClass extensionClass);
[[nodiscard]] std::vector<HostExtensionClass> registeredHostExtensions();

namespace detail {
    struct HostExtensionRegistration {
        HostExtensionRegistration(char const* name, std::function<std::unique_ptr<HostExtension>()> create)
        {
            registerHostExtension({ name, std::move(create) });
        }
    };
}

}

// Registers an extension class when its object file is loaded. Put it in the class's .cpp file.
#define FERNWICK_REGISTER_HOST_EXTENSION(ClassName)                                                                    \
    namespace {                                                                                                        \
        ::fernwick::host::detail::HostExtensionRegistration const extensionRegistration_##ClassName(#ClassName,        \
            [] { return std::unique_ptr<::fernwick::host::HostExtension>(std::make_unique<ClassName>()); });           \
    }
