#pragma once

// The database service as the script sees it: the native module RNDatabase with nine callback
// methods. Each takes one options dictionary and the callbacks `success` and `error`, and calls
// one of them once with a list of one value. Calls run on the module's serial queue in the order
// made; the two background variants move their work to the global queue.

#include "host/Module.h"
#include "modules/db/DatabaseService.h"

#include <memory>

namespace fernwick::storage {

class RNDatabase final : public host::Module {
public:
    // A service on the user's folders.
    RNDatabase();
    // A service given by the caller, for tests.
    explicit RNDatabase(std::shared_ptr<DatabaseService> service);

    [[nodiscard]] std::vector<host::MethodRecord> methods() override;

    void open(host::Arguments, host::Callback success, host::Callback error);
    void close(host::Arguments, host::Callback success, host::Callback error);
    void attach(host::Arguments, host::Callback success, host::Callback error);
    void remove(host::Arguments, host::Callback success, host::Callback error);
    void executeBatch(host::Arguments, host::Callback success, host::Callback error);
    void executeBatchInBackground(host::Arguments, host::Callback success, host::Callback error);
    void executeStatement(host::Arguments, host::Callback success, host::Callback error);
    void executeStatementInBackground(host::Arguments, host::Callback success, host::Callback error);
    void echo(host::Arguments, host::Callback success, host::Callback error);

private:
    std::shared_ptr<DatabaseService> m_service;
};

}
