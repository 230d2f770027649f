#pragma once

// The key-value store as the script sees it: the native module "KeyValueStore" with six callback
// methods, each ending with one callback that receives the answer's values as its arguments:
//
//   getItems(keys, callback)     callback(errors, [[key, value or null], ...])
//   setItems(pairs, callback)    callback(errors)
//   mergeItems(pairs, callback)  callback(errors)
//   removeItems(keys, callback)  callback(errors)
//   clear(callback)              callback(error)
//   listKeys(callback)           callback(error, keys)
//
// Every operation runs on the module's own serial queue (the one the host gives each module),
// one at a time in the order of the calls; the first operation migrates older store folders
// first. The store has no second queue of its own: that would cost every call one more thread
// hand-off.

#include "host/Module.h"
#include "modules/kv/KeyValueStore.h"

#include <memory>

namespace fernwick::storage::kv {

class KeyValueStoreModule final : public host::Module {
public:
    // The store in the user's folders.
    KeyValueStoreModule();
    // A store at `locations`, for tests.
    explicit KeyValueStoreModule(StoreLocations locations, std::size_t cacheBytes = defaultCacheBytes);
    ~KeyValueStoreModule() override;

    [[nodiscard]] std::string moduleName() const override { return "KeyValueStore"; }
    [[nodiscard]] std::vector<host::MethodRecord> methods() override;

    void getItems(host::Arguments, host::Callback, host::Callback);
    void setItems(host::Arguments, host::Callback, host::Callback);
    void mergeItems(host::Arguments, host::Callback, host::Callback);
    void removeItems(host::Arguments, host::Callback, host::Callback);
    void clear(host::Arguments, host::Callback, host::Callback);
    void listKeys(host::Arguments, host::Callback, host::Callback);

private:
    using Operation = std::vector<host::Value> (KeyValueStore::*)(host::Value const&);
    void run(host::Value const& argument, host::Callback const& callback, Operation operation, std::size_t answerSize);
    void run(
        host::Callback const& callback, std::vector<host::Value> (KeyValueStore::*operation)(), std::size_t answerSize);
    // Migrates older store folders before the first operation.
    void migrateOnce();

    std::unique_ptr<KeyValueStore> m_store;
    bool m_migrated = false;
};

}
