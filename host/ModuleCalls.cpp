// modules: each module's methods as script functions, and the calls made through them. A
// call's arguments are converted on the JS thread, the method runs on its module's queue, and the
// answer comes back through the JS thread's channel to settle the promise or run the callback.

#include "host/RuntimeImpl.h"

#include "host/ModuleRegistry.h"

#include <array>
#include <exception>
#include <string>

namespace fernwick::host {

namespace {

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

void Runtime::Impl::installNativeModules()
{
    JSClassDefinition methodDefinition = kJSClassDefinitionEmpty;
    methodDefinition.className = "NativeMethod";
    methodDefinition.callAsFunction = &Impl::callMethod;
    methodClass = JSClassCreate(&methodDefinition);
    auto* ctx = context;
    auto* nativeModules = JSObjectMake(ctx, nullptr, nullptr);
    for (std::size_t m = 0; m < modules.size(); ++m) {
        auto* moduleObject = JSObjectMake(ctx, nullptr, nullptr);
        for (std::size_t i = 0; i < modules[m].methods.size(); ++i) {
            bindings.push_back(std::make_unique<MethodBinding>(MethodBinding { this, m, i }));
            auto* function = JSObjectMake(ctx, methodClass, bindings.back().get());
            detail::makeRealFunction(ctx, function);
            js::setProperty(ctx, moduleObject, modules[m].methodNames[i].c_str(), function);
        }
        js::setProperty(ctx, nativeModules, modules[m].name.c_str(), moduleObject);
    }
    js::setProperty(ctx, JSContextGetGlobalObject(ctx), "modules", nativeModules);
}

JSValueRef Runtime::Impl::callMethod(
    JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t argc, JSValueRef const argv[], JSValueRef* exception)
{
    auto const* binding = static_cast<MethodBinding*>(JSObjectGetPrivate(function));
    return detail::engineBoundary(ctx, exception, [&] {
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
    auto promise = answeringPromise(keepPending({ resolve, reject }));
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
        *exception = detail::makeError(ctx,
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
            *exception = detail::makeError(
                ctx, "The last argument(s) of " + entry.name + "." + methodName + " must be functions");
            return JSValueMakeUndefined(ctx);
        }
        functions.push_back(object);
    }
    auto id = keepPending(functions);
    Callback success = answeringCallback(id, 0);
    Callback error = callbackCount == 2 ? answeringCallback(id, 1) : Callback();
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

// The promise a module settles call `id` through: the answer is converted on the module's thread
// and settles the script's promise on the JS thread.
Promise Runtime::Impl::answeringPromise(std::uint64_t id)
{
    return Promise([weakChannel = std::weak_ptr<TaskChannel>(channel), impl = this, id](Answer answer) {
        auto channel = weakChannel.lock();
        if (!channel)
            return;
        // The answer's text is made here, on the module's thread.
        std::variant<js::Transit, Rejection> carried = std::holds_alternative<Value>(answer)
            ? std::variant<js::Transit, Rejection>(js::Transit::fromValue(std::get<Value>(std::move(answer))))
            : std::variant<js::Transit, Rejection>(std::get<Rejection>(std::move(answer)));
        channel->post([impl, id, carried = std::move(carried)]() mutable { impl->settle(id, std::move(carried)); });
    });
}

// The callback a module answers call `id` through, for the script's callback `which` (0 for
// success, 1 for error): the values are converted on the module's thread and passed to the
// script's function on the JS thread.
Callback Runtime::Impl::answeringCallback(std::uint64_t id, std::size_t which)
{
    auto send = [weakChannel = std::weak_ptr<TaskChannel>(channel), impl = this, id, which](
                    std::vector<js::Transit> carried) {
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
        auto* error = detail::makeError(ctx, rejection.message);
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
