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
// Every operation runs on the store's own serial queue, one at a time in the order of the calls;
// the first task on that queue migrates older store folders.

#include "host/Module.h"
#include "host/Queues.h"
#include "storage/kv/KeyValueStore.h"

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
    void run(host::Value argument, host::Callback callback, Operation operation, std::size_t answerSize);
    void run(host::Callback callback, std::vector<host::Value> (KeyValueStore::*operation)(), std::size_t answerSize);

    std::unique_ptr<KeyValueStore> m_store;
    // Declared last so that it goes first: its destructor runs the queued operations, which use
    // the store.
    std::unique_ptr<host::SerialQueue> m_queue;
};

}
