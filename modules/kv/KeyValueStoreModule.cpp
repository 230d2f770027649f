#include "modules/kv/KeyValueStoreModule.h"

#include "host/ModuleRegistry.h"

#include <exception>

namespace fernwick::storage::kv {

using host::Arguments;
using host::Callback;
using host::Value;

namespace {

    // The answer when something unexpected (out of memory, a file system exception) escapes an
    // operation: the error sits where the operation's answer puts its errors, so the callback still
    // runs exactly once.
    std::vector<Value> unexpectedFailure(std::size_t answerSize, bool errorIsList, char const* what)
    {
        host::Object error { { "message", std::string("Unexpected failure of the key-value store: ") + what } };
        std::vector<Value> answer;
        answer.emplace_back(errorIsList ? Value(host::Array { Value(std::move(error)) }) : Value(std::move(error)));
        while (answer.size() < answerSize)
            answer.emplace_back(host::Null {});
        return answer;
    }

    template<typename Call> std::vector<Value> guarded(std::size_t answerSize, bool errorIsList, Call&& call) noexcept
    {
        try {
            return call();
        } catch (std::exception const& exception) {
            return unexpectedFailure(answerSize, errorIsList, exception.what());
        } catch (...) {
            return unexpectedFailure(answerSize, errorIsList, "unknown exception");
        }
    }

}

KeyValueStoreModule::KeyValueStoreModule()
    : KeyValueStoreModule(StoreLocations::standard())
{
}

KeyValueStoreModule::KeyValueStoreModule(StoreLocations locations, std::size_t cacheBytes)
    : m_store(std::make_unique<KeyValueStore>(std::move(locations), cacheBytes))
{
}

KeyValueStoreModule::~KeyValueStoreModule() = default;

void KeyValueStoreModule::migrateOnce()
{
    if (m_migrated)
        return;
    m_migrated = true;
    try {
        migrateStore(m_store->locations());
    } catch (...) {
        // Migration never fails the store; its own problems are logged where they happen.
    }
}

std::vector<host::MethodRecord> KeyValueStoreModule::methods()
{
    using host::CallbackCount;
    return {
        host::callbackMethod("getItems:(Array)keys callback:(Callback)callback", this, &KeyValueStoreModule::getItems,
            CallbackCount::One),
        host::callbackMethod("setItems:(Array)pairs callback:(Callback)callback", this, &KeyValueStoreModule::setItems,
            CallbackCount::One),
        host::callbackMethod("mergeItems:(Array)pairs callback:(Callback)callback", this,
            &KeyValueStoreModule::mergeItems, CallbackCount::One),
        host::callbackMethod("removeItems:(Array)keys callback:(Callback)callback", this,
            &KeyValueStoreModule::removeItems, CallbackCount::One),
        host::callbackMethod("clear:(Callback)callback", this, &KeyValueStoreModule::clear, CallbackCount::One),
        host::callbackMethod("listKeys:(Callback)callback", this, &KeyValueStoreModule::listKeys, CallbackCount::One),
    };
}

void KeyValueStoreModule::run(
    Value const& argument, Callback const& callback, Operation operation, std::size_t answerSize)
{
    migrateOnce();
    callback(guarded(answerSize, true, [&] { return (m_store.get()->*operation)(argument); }));
}

void KeyValueStoreModule::run(
    Callback const& callback, std::vector<Value> (KeyValueStore::*operation)(), std::size_t answerSize)
{
    migrateOnce();
    callback(guarded(answerSize, false, [&] { return (m_store.get()->*operation)(); }));
}

void KeyValueStoreModule::getItems(Arguments arguments, Callback callback, Callback)
{
    run(arguments.take(0), callback, &KeyValueStore::get, 2);
}

void KeyValueStoreModule::setItems(Arguments arguments, Callback callback, Callback)
{
    run(arguments.take(0), callback, &KeyValueStore::set, 1);
}

void KeyValueStoreModule::mergeItems(Arguments arguments, Callback callback, Callback)
{
    run(arguments.take(0), callback, &KeyValueStore::merge, 1);
}

void KeyValueStoreModule::removeItems(Arguments arguments, Callback callback, Callback)
{
    run(arguments.take(0), callback, &KeyValueStore::remove, 1);
}

void KeyValueStoreModule::clear(Arguments, Callback callback, Callback) { run(callback, &KeyValueStore::clear, 1); }

void KeyValueStoreModule::listKeys(Arguments, Callback callback, Callback)
{
    run(callback, &KeyValueStore::listKeys, 2);
}

FERNWICK_REGISTER_MODULE(KeyValueStoreModule)

}
