#include "modules/db/RNDatabase.h"

#include "host/ModuleRegistry.h"
#include "host/Queues.h"
#include "platform/Log.h"

#include <sqlite3.h>

namespace fernwick::storage {

namespace {

    // One operation of the service on the script's options.
    using Operation = DatabaseAnswer (*)(DatabaseService&, host::Value const&);

    template<DatabaseAnswer (DatabaseService::*method)(host::Value const&)> Operation operation()
    {
        return [](DatabaseService& service, host::Value const& options) { return (service.*method)(options); };
    }

    // Statements answer as JSON text, which is what crosses to the script: the rows of a large
    // result are written once, straight from SQLite, instead of being built as host values and
    // then written.
    template<DatabaseAnswer (DatabaseService::*method)(host::Value const&, AnswerForm)> Operation statements()
    {
        return [](DatabaseService& service, host::Value const& options) {
            return (service.*method)(options, AnswerForm::JsonText);
        };
    }

    // Runs `operation` and sends its answer, after the service's lock is released. The options go
    // first: a large batch's statements are hundreds of thousands of small blocks, and freeing them
    // while the script's thread converts the answer slows that conversion down (the threads share
    // one heap).
    void run(DatabaseService& service, Operation operation, host::Value options, host::Callback const& success,
        host::Callback const& error)
    {
        auto answer = operation(service, options);
        options = host::Value();
        auto const& target = answer.isOk() ? success : error;
        if (!answer.json.empty()) {
            target(host::JsonText { std::move(answer.json) });
            return;
        }
        std::vector<host::Value> values;
        values.push_back(std::move(answer.value));
        target(std::move(values));
    }

    void runInBackground(std::shared_ptr<DatabaseService> service, Operation operation, host::Arguments arguments,
        host::Callback success, host::Callback error)
    {
        // The task keeps the service alive, so a batch still running when the module goes away
        // finishes against open connections.
        host::GlobalQueue::async(
            [service = std::move(service), operation, options = arguments.take(0), success = std::move(success),
                error = std::move(error)]() mutable { run(*service, operation, std::move(options), success, error); });
    }

}

RNDatabase::RNDatabase()
    : RNDatabase(std::make_shared<DatabaseService>())
{
}

RNDatabase::RNDatabase(std::shared_ptr<DatabaseService> service)
    : m_service(std::move(service))
{
}

std::vector<host::MethodRecord> RNDatabase::methods()
{
    using host::callbackMethod;
    return {
        callbackMethod("open:(Object)options success:(Callback)success error:(Callback)error", this, &RNDatabase::open),
        callbackMethod(
            "close:(Object)options success:(Callback)success error:(Callback)error", this, &RNDatabase::close),
        callbackMethod(
            "attach:(Object)options success:(Callback)success error:(Callback)error", this, &RNDatabase::attach),
        callbackMethod(
            "delete:(Object)options success:(Callback)success error:(Callback)error", this, &RNDatabase::remove),
        callbackMethod("executeBatch:(Object)options success:(Callback)success error:(Callback)error", this,
            &RNDatabase::executeBatch),
        callbackMethod("executeBatchInBackground:(Object)options success:(Callback)success error:(Callback)error", this,
            &RNDatabase::executeBatchInBackground),
        callbackMethod("executeStatement:(Object)options success:(Callback)success error:(Callback)error", this,
            &RNDatabase::executeStatement),
        callbackMethod("executeStatementInBackground:(Object)options success:(Callback)success error:(Callback)error",
            this, &RNDatabase::executeStatementInBackground),
        callbackMethod("echo:(Object)options success:(Callback)success error:(Callback)error", this, &RNDatabase::echo),
    };
}

void RNDatabase::open(host::Arguments arguments, host::Callback success, host::Callback error)
{
    run(*m_service, operation<&DatabaseService::open>(), arguments.take(0), success, error);
    platform::log(platform::LogLevel::Info,
        sqlite3_threadsafe() ? "Good news: SQLite is thread safe!" : "Warning: SQLite is not thread safe.");
}

void RNDatabase::close(host::Arguments arguments, host::Callback success, host::Callback error)
{
    run(*m_service, operation<&DatabaseService::close>(), arguments.take(0), success, error);
}

void RNDatabase::attach(host::Arguments arguments, host::Callback success, host::Callback error)
{
    run(*m_service, operation<&DatabaseService::attach>(), arguments.take(0), success, error);
}

void RNDatabase::remove(host::Arguments arguments, host::Callback success, host::Callback error)
{
    run(*m_service, operation<&DatabaseService::remove>(), arguments.take(0), success, error);
}

void RNDatabase::executeBatch(host::Arguments arguments, host::Callback success, host::Callback error)
{
    run(*m_service, statements<&DatabaseService::executeBatch>(), arguments.take(0), success, error);
}

void RNDatabase::executeBatchInBackground(host::Arguments arguments, host::Callback success, host::Callback error)
{
    runInBackground(m_service, statements<&DatabaseService::executeBatch>(), std::move(arguments), std::move(success),
        std::move(error));
}

void RNDatabase::executeStatement(host::Arguments arguments, host::Callback success, host::Callback error)
{
    run(*m_service, statements<&DatabaseService::executeStatement>(), arguments.take(0), success, error);
}

void RNDatabase::executeStatementInBackground(host::Arguments arguments, host::Callback success, host::Callback error)
{
    runInBackground(m_service, statements<&DatabaseService::executeStatement>(), std::move(arguments),
        std::move(success), std::move(error));
}

void RNDatabase::echo(host::Arguments arguments, host::Callback success, host::Callback error)
{
    run(*m_service, operation<&DatabaseService::echo>(), arguments.take(0), success, error);
}

FERNWICK_REGISTER_MODULE(RNDatabase)

}
