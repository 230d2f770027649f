#pragma once

// The contract between the script host and a native module.
//
// A module class derives from Module, lists its script-visible methods as MethodRecords and
// registers itself at load time with FERNWICK_REGISTER_MODULE. The host makes one instance per
// script runtime and runs every call on the module's method queue: a serial queue of its own
// named after the module, or the main queue when methodQueue() asks for it.

#include "host/Promise.h"
#include "host/Value.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace fernwick::host {

enum class MethodQueue { OwnSerial, Main };

// A promise method: the script's call returns a promise settled through `promise`.
using PromiseMethod = std::function<void(Arguments, Promise)>;
// A fire-and-forget method: the script's call returns undefined and nothing answers.
using VoidMethod = std::function<void(Arguments)>;
// A callback method: the script's last one or two arguments are functions; the method calls
// exactly one of them once. `error` is empty for a method with a single callback.
using CallbackMethod = std::function<void(Arguments, Callback success, Callback error)>;

enum class CallbackCount { One, Two };

struct CallbackInvoker {
    CallbackCount count;
    CallbackMethod method;
};

struct MethodRecord {
    // The name the script uses; empty to derive it from the signature.
    std::string scriptName;
    // The native signature, e.g. "Enroll: (NSString *)email resolver:(Resolve)resolve ...".
    std::string signature;
    bool isSynchronous = false;
    std::variant<PromiseMethod, VoidMethod, CallbackInvoker> invoke;
};

// The script name of a method: the record's own name, else the signature's text before its first
// colon with surrounding white space removed.
[[nodiscard]] std::string methodScriptName(MethodRecord const&);

class Module {
public:
    virtual ~Module() = default;

    // The name hook: empty means "use the class name".
    [[nodiscard]] virtual std::string moduleName() const { return {}; }
    [[nodiscard]] virtual std::vector<MethodRecord> methods() = 0;
    [[nodiscard]] virtual MethodQueue methodQueue() const { return MethodQueue::OwnSerial; }
};

// Convenience builders that bind a member function of the module.
template<typename M> MethodRecord promiseMethod(std::string signature, M* self, void (M::*fn)(Arguments, Promise))
{
    return { {}, std::move(signature), false, PromiseMethod([self, fn](Arguments args, Promise promise) {
                (self->*fn)(std::move(args), std::move(promise));
            }) };
}

template<typename M> MethodRecord voidMethod(std::string signature, M* self, void (M::*fn)(Arguments))
{
    return { {}, std::move(signature), false,
        VoidMethod([self, fn](Arguments args) { (self->*fn)(std::move(args)); }) };
}

template<typename M>
MethodRecord callbackMethod(std::string signature, M* self, void (M::*fn)(Arguments, Callback, Callback),
    CallbackCount count = CallbackCount::Two)
{
    return { {}, std::move(signature), false,
        CallbackInvoker { count, [self, fn](Arguments args, Callback success, Callback error) {
                             (self->*fn)(std::move(args), std::move(success), std::move(error));
                         } } };
}

}
