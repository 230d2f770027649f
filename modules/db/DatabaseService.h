#pragma once

// The database service's work: the open-database table and the nine operations the script calls.
// Each operation takes the script's options dictionary and gives one answer, OK or ERROR, with one
// value. Every operation runs under the service's one lock, so operations never overlap, from
// whichever thread they are called; the caller sends the answer after the call returns, outside
// the lock.

#include "host/Value.h"
#include "modules/db/AttachPolicy.h"
#include "modules/db/DatabaseLocations.h"
#include "modules/db/SqliteStatement.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

namespace fernwick::storage {

// How a statement's answer is given: as host values, or as the JSON text of those values, which
// is what the script receives (a large result then costs no tree of host values).
enum class AnswerForm { Values, JsonText };

struct DatabaseAnswer {
    enum class Status { Ok, Error };
    Status status = Status::Ok;
    host::Value value;
    // With AnswerForm::JsonText: the value, as JSON text; `value` is then unused. Empty when the
    // operation gave its value as a host value after all (see executeBatch).
    std::string json;

    static DatabaseAnswer ok(host::Value value) { return { Status::Ok, std::move(value), {} }; }
    static DatabaseAnswer error(host::Value value) { return { Status::Error, std::move(value), {} }; }
    [[nodiscard]] bool isOk() const { return status == Status::Ok; }
};

class DatabaseService {
public:
    // Builds the location table from the user's folders (creating the "nosync" folder).
    DatabaseService();
    explicit DatabaseService(DatabaseLocations locations);
    // Closes every database still open.
    ~DatabaseService();
    DatabaseService(DatabaseService const&) = delete;
    DatabaseService& operator=(DatabaseService const&) = delete;

    // {"name", "assetFilename"?, "readOnly"?, "dblocation"?} -> "Database opened".
    DatabaseAnswer open(host::Value const& options);
    // {"path"} -> "DB closed".
    DatabaseAnswer close(host::Value const& options);
    // {"path", "dbName", "dbAlias"} -> "Database attached successfully."
    DatabaseAnswer attach(host::Value const& options);
    // {"path", "dblocation"?} -> "DB deleted". Closes the database first when it is open.
    DatabaseAnswer remove(host::Value const& options);
    // {"dbargs": {"dbname"}, "executes": [{"qid", "sql", "params"}]} -> the list of entries, one a
    // statement; a failing statement does not stop the others. As JSON text only when every
    // "qid" is a value JSON says exactly.
    DatabaseAnswer executeBatch(host::Value const& options, AnswerForm form = AnswerForm::Values);
    // {"dbargs": {"dbname"}, "ex": {"sql", "params"}} -> the result or the failure value, both OK.
    DatabaseAnswer executeStatement(host::Value const& options, AnswerForm form = AnswerForm::Values);
    // {"value"} -> the value.
    DatabaseAnswer echo(host::Value const& options);

    [[nodiscard]] DatabaseLocations const& locations() const { return m_locations; }
    // The names in the open-database table. For tests and diagnostics.
    [[nodiscard]] std::vector<std::string> openNames() const;

private:
    struct OpenDatabase {
        // Declared before the connection, which uses it until it closes.
        std::unique_ptr<AttachPolicy> policy;
        DatabaseHandle connection;
        std::filesystem::path file;
        // Declared after the connection, so that its statements are finalized before the close.
        std::unique_ptr<StatementCache> statements = std::make_unique<StatementCache>();
    };

    DatabaseAnswer openLocked(host::Object const& options);
    // The open database a statement runs on, or the failure value when the arguments name none or
    // do not fit.
    std::variant<OpenDatabase*, host::Value> statementTarget(
        host::Object const* dbargs, host::Value const* sql, host::Value const* params);
    StatementOutcome executeLocked(host::Object const* dbargs, host::Value const* sql, host::Value const* params);
    // The same, with the outcome's value appended to `out` as JSON text; gives whether it succeeded.
    bool writeLocked(host::Object const* dbargs, host::Value const* sql, host::Value const* params, std::string& out);

    DatabaseLocations m_locations;
    mutable std::mutex m_mutex;
    std::map<std::string, OpenDatabase, std::less<>> m_open;
};

}
