#include "modules/db/DatabaseService.h"

#include "host/Json.h"
#include "platform/Log.h"

#include <sqlite3.h>

#include <mutex>
#include <system_error>

namespace fernwick::storage {

namespace {

    using host::Value;

    host::Object const& objectOf(Value const& value)
    {
        static host::Object const empty;
        auto const* object = value.object();
        return object ? *object : empty;
    }

    // A text option; no value when it is missing, null or not a string.
    std::optional<std::string> textOption(host::Object const& options, std::string_view key)
    {
        auto const* value = options.find(key);
        if (!value || !value->isString())
            return std::nullopt;
        return value->asString();
    }

    // "assetFilename" may come as the number 1 from scripts that treat it as a flag.
    std::optional<std::string> assetOption(host::Object const& options)
    {
        auto const* value = options.find("assetFilename");
        if (value && value->isInteger())
            return std::to_string(value->asInteger());
        return textOption(options, "assetFilename");
    }

    bool isPresent(host::Object const& options, std::string_view key)
    {
        auto const* value = options.find(key);
        return value && !value->isUndefined();
    }

    void logRefusal(std::string_view what)
    {
        platform::log("Refused a database name or path that leaves its folder: " + std::string(what));
    }

    std::string unknownLocation(std::string const& location) { return "Unknown database location: " + location; }

    std::string quotedIdentifier(std::string_view name)
    {
        std::string quoted = "\"";
        for (char c : name) {
            if (c == '"')
                quoted += '"';
            quoted += c;
        }
        quoted += '"';
        return quoted;
    }

    // Copies the asset to `target` through a temporary file beside it, so that a copy cut short
    // (a full disk) never leaves a truncated database under the target's name.
    void copyAsset(std::filesystem::path const& asset, std::filesystem::path const& target)
    {
        auto partial = target;
        partial += ".copying";
        std::error_code error;
        if (std::filesystem::copy_file(asset, partial, std::filesystem::copy_options::overwrite_existing, error))
            std::filesystem::rename(partial, target, error);
        if (error) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            platform::log("Unable to copy DB file: " + error.message());
        }
    }

}

DatabaseService::DatabaseService()
    : DatabaseService(DatabaseLocations::fromSystem())
{
}

namespace {

    // Settings for the SQLite library as a whole, made before its first use. The service already
    // runs every call on its connections under its one lock, so the library's own per-connection
    // locks only cost time, as does its count of allocated memory, which takes a global lock for
    // every allocation. When something in the process used SQLite first, the calls fail and the
    // defaults stay, which is only slower.
    void configureSqliteOnce()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
            sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        });
    }

}

DatabaseService::DatabaseService(DatabaseLocations locations)
    : m_locations(std::move(locations))
{
    configureSqliteOnce();
}

DatabaseService::~DatabaseService()
{
    std::lock_guard lock(m_mutex);
    m_open.clear();
}

std::vector<std::string> DatabaseService::openNames() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (auto const& entry : m_open)
        names.push_back(entry.first);
    return names;
}

DatabaseAnswer DatabaseService::open(Value const& options)
{
    std::lock_guard lock(m_mutex);
    return openLocked(objectOf(options));
}

DatabaseAnswer DatabaseService::openLocked(host::Object const& options)
{
    auto const name = textOption(options, "name");
    if (!name)
        return DatabaseAnswer::ok("You must specify database name");
    // An open name answers at once, whatever the other options say: the first connection serves.
    if (m_open.contains(*name))
        return DatabaseAnswer::ok("Database opened");
    if (!isSafeFileName(*name)) {
        logRefusal(*name);
        return DatabaseAnswer::error("Unable to open DB");
    }

    auto const asset = assetFor(m_locations, assetOption(options), *name);
    if (asset.kind == AssetPath::Refused) {
        logRefusal(textOption(options, "assetFilename").value_or(""));
        return DatabaseAnswer::error("Unable to open DB");
    }

    std::filesystem::path file;
    int flags = 0;
    if (isPresent(options, "readOnly") && asset.kind != AssetPath::None) {
        // The empty asset path names no file; opening it would give a private temporary
        // database, which is not what a read-only open asks for.
        if (!asset.isFile())
            return DatabaseAnswer::error("Unable to open DB");
        file = asset.file;
        flags = SQLITE_OPEN_READONLY;
    } else {
        auto const location = textOption(options, "dblocation").value_or(defaultDatabaseLocation);
        auto const folder = m_locations.folder(location);
        if (!folder)
            return DatabaseAnswer::error(unknownLocation(location));
        std::error_code error;
        std::filesystem::create_directories(*folder, error);
        file = *folder / *name;
        if (asset.isFile() && !std::filesystem::exists(file, error)
            && std::filesystem::is_regular_file(asset.file, error))
            copyAsset(asset.file, file);
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    }

    auto policy = std::make_unique<AttachPolicy>(std::vector<std::filesystem::path> {
        m_locations.documents, m_locations.library, m_locations.noSync, m_locations.shared.value_or("") });
    sqlite3* opened = nullptr;
    int const result = sqlite3_open_v2(file.c_str(), &opened, flags, nullptr);
    DatabaseHandle connection(opened);
    if (result != SQLITE_OK)
        return DatabaseAnswer::error("Unable to open DB");
    policy->install(connection.get());

    registerRegexp(connection.get());
    // A read-only file keeps its journal mode; that is fine.
    sqlite3_exec(connection.get(), "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(connection.get(), "PRAGMA cache_size=-16000;", nullptr, nullptr, nullptr);
    // Opening is lazy: this first read is what finds out whether the file is a database at all.
    if (sqlite3_exec(connection.get(), "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return DatabaseAnswer::error("Unable to open database");

    m_open.emplace(*name,
        OpenDatabase { std::move(policy), std::move(connection), std::move(file), std::make_unique<StatementCache>() });
    return DatabaseAnswer::ok("Database opened");
}

DatabaseAnswer DatabaseService::close(Value const& value)
{
    auto const& options = objectOf(value);
    std::lock_guard lock(m_mutex);
    auto const path = textOption(options, "path");
    if (!path)
        return DatabaseAnswer::error("You must specify database path");
    auto entry = m_open.find(*path);
    if (entry == m_open.end())
        return DatabaseAnswer::error("Specified db was not open");
    m_open.erase(entry);
    return DatabaseAnswer::ok("DB closed");
}

DatabaseAnswer DatabaseService::attach(Value const& value)
{
    auto const& options = objectOf(value);
    std::lock_guard lock(m_mutex);
    auto const dbName = textOption(options, "dbName");
    auto const alias = textOption(options, "dbAlias");
    if (!dbName || !alias)
        return DatabaseAnswer::error("You must specify dbName and dbAlias");
    auto const path = textOption(options, "path");
    auto target = path ? m_open.find(*path) : m_open.end();
    if (target == m_open.end())
        return DatabaseAnswer::error("Specified db was not open");
    auto attached = m_open.find(*dbName);
    if (attached == m_open.end())
        return DatabaseAnswer::error("Specified db for ALIAS was not open");

    // The file path is a bound parameter and the alias a quoted identifier, so neither can
    // change what the statement does.
    if (alias->find('\0') != std::string::npos)
        return DatabaseAnswer::error("Unable to attach DB");
    auto const sql = "ATTACH DATABASE ?1 AS " + quotedIdentifier(*alias);
    host::Array const parameters { Value(attached->second.file.string()) };
    AttachPolicy::OwnAttach const own(*target->second.policy);
    auto const outcome = runStatement(target->second.connection.get(), sql, &parameters);
    if (!outcome.succeeded)
        return DatabaseAnswer::error("Unable to attach DB");
    return DatabaseAnswer::ok("Database attached successfully.");
}

DatabaseAnswer DatabaseService::remove(Value const& value)
{
    auto const& options = objectOf(value);
    std::lock_guard lock(m_mutex);
    auto const path = textOption(options, "path");
    if (!path)
        return DatabaseAnswer::error("You must specify database path");
    if (!isSafeFileName(*path)) {
        logRefusal(*path);
        return DatabaseAnswer::error("The database does not exist on that path");
    }
    auto const location = textOption(options, "dblocation").value_or(defaultDatabaseLocation);
    auto const folder = m_locations.folder(location);
    if (!folder)
        return DatabaseAnswer::error(unknownLocation(location));

    auto const file = *folder / *path;
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return DatabaseAnswer::error("The database does not exist on that path");

    // Deleting the file of an open connection would leave the connection writing into an unlinked
    // file and its -wal beside a new database of the same name: close it first. A connection of
    // the same name on another location's file stays open.
    if (auto entry = m_open.find(*path); entry != m_open.end() && entry->second.file == file)
        m_open.erase(entry);

    std::filesystem::remove(file, error);
    for (char const* suffix : { "-wal", "-shm" }) {
        auto companion = file;
        companion += suffix;
        std::filesystem::remove(companion, error);
    }
    return DatabaseAnswer::ok("DB deleted");
}

namespace {

    // The statement error for input that cannot be run as given: the Web SQL code for a statement
    // whose arguments do not fit (5, SYNTAX_ERR), as SQLite's own errors for bad SQL have.
    Value badInput(char const* message) { return host::Object { { "code", 5 }, { "message", message } }; }

}

std::variant<DatabaseService::OpenDatabase*, Value> DatabaseService::statementTarget(
    host::Object const* dbargs, Value const* sql, Value const* params)
{
    auto const* dbname = dbargs ? dbargs->find("dbname") : nullptr;
    if (!dbname || !dbname->isString())
        return Value("You must specify database path");
    auto entry = m_open.find(dbname->asString());
    if (entry == m_open.end())
        return Value("No such database, you must open it first");
    if (!sql || !sql->isString())
        return Value("You must specify a sql query to execute");
    // Parameters that are not a list would bind nothing and run the statement with NULLs; absent
    // or null means the statement has none.
    if (params && !params->isAbsent() && !params->isArray())
        return badInput("params must be a list of values");
    return &entry->second;
}

StatementOutcome DatabaseService::executeLocked(host::Object const* dbargs, Value const* sql, Value const* params)
{
    auto target = statementTarget(dbargs, sql, params);
    if (auto* failure = std::get_if<Value>(&target))
        return { false, std::move(*failure) };
    auto* database = std::get<OpenDatabase*>(target);
    return runStatement(
        database->connection.get(), sql->asString(), params ? params->array() : nullptr, database->statements.get());
}

bool DatabaseService::writeLocked(host::Object const* dbargs, Value const* sql, Value const* params, std::string& out)
{
    auto target = statementTarget(dbargs, sql, params);
    if (auto* failure = std::get_if<Value>(&target)) {
        // Fixed ASCII texts and a code: always JSON.
        (void)host::appendJson(*failure, out);
        return false;
    }
    auto* database = std::get<OpenDatabase*>(target);
    return writeStatement(database->connection.get(), sql->asString(), params ? params->array() : nullptr,
        database->statements.get(), out);
}

namespace {

    // Whether every statement of a batch has a "qid" that JSON says exactly, so that the batch's
    // answer can be written as JSON text; `scratch` is working space.
    bool qidsAreJson(host::Array const& executes, std::string& scratch)
    {
        for (auto const& item : executes) {
            auto const* qid = objectOf(item).find("qid");
            scratch.clear();
            if (!qid || !host::appendJson(*qid, scratch))
                return false;
        }
        return true;
    }

}

DatabaseAnswer DatabaseService::executeBatch(Value const& value, AnswerForm form)
{
    auto const& options = objectOf(value);
    auto const* dbargsValue = options.find("dbargs");
    auto const* dbargs = dbargsValue ? dbargsValue->object() : nullptr;
    auto const* executesValue = options.find("executes");
    auto const* executes = executesValue ? executesValue->array() : nullptr;

    std::lock_guard lock(m_mutex);
    // A batch without a list of statements is a script error, not an empty batch that succeeded.
    if (!executes)
        return DatabaseAnswer::error(badInput("executes must be a list of statements"));

    std::string outcome;
    if (form == AnswerForm::JsonText && qidsAreJson(*executes, outcome)) {
        // The same entries as below, written as JSON: {"qid", "type", "result"} for a success,
        // {"qid", "type", "error", "result"} with the error twice for a failure.
        DatabaseAnswer answer = DatabaseAnswer::ok({});
        auto& out = answer.json;
        out.reserve(executes->size() * 64);
        out += '[';
        bool first = true;
        for (auto const& item : *executes) {
            auto const& execute = objectOf(item);
            outcome.clear();
            bool const succeeded = writeLocked(dbargs, execute.find("sql"), execute.find("params"), outcome);
            if (!first)
                out += ',';
            first = false;
            out += "{\"qid\":";
            (void)host::appendJson(*execute.find("qid"), out);
            if (succeeded) {
                out += ",\"type\":\"success\",\"result\":";
            } else {
                out += ",\"type\":\"error\",\"error\":";
                out += outcome;
                out += ",\"result\":";
            }
            out += outcome;
            out += '}';
        }
        out += ']';
        return answer;
    }

    host::Array entries;
    entries.reserve(executes->size());
    for (auto const& item : *executes) {
        auto const& execute = objectOf(item);
        auto const* qid = execute.find("qid");
        auto statement = executeLocked(dbargs, execute.find("sql"), execute.find("params"));
        host::Object entry;
        entry.reserve(4);
        entry.appendNew("qid", qid ? *qid : Value());
        if (statement.succeeded) {
            entry.appendNew("type", "success");
            entry.appendNew("result", std::move(statement.value));
        } else {
            entry.appendNew("type", "error");
            entry.appendNew("error", statement.value);
            entry.appendNew("result", std::move(statement.value));
        }
        entries.emplace_back(std::move(entry));
    }
    return DatabaseAnswer::ok(std::move(entries));
}

DatabaseAnswer DatabaseService::executeStatement(Value const& value, AnswerForm form)
{
    auto const& options = objectOf(value);
    auto const* dbargsValue = options.find("dbargs");
    auto const* exValue = options.find("ex");
    auto const* ex = exValue ? exValue->object() : nullptr;
    auto const* dbargs = dbargsValue ? dbargsValue->object() : nullptr;
    auto const* sql = ex ? ex->find("sql") : nullptr;
    auto const* params = ex ? ex->find("params") : nullptr;
    std::lock_guard lock(m_mutex);
    if (form == AnswerForm::JsonText) {
        DatabaseAnswer answer = DatabaseAnswer::ok({});
        (void)writeLocked(dbargs, sql, params, answer.json);
        return answer;
    }
    return DatabaseAnswer::ok(executeLocked(dbargs, sql, params).value);
}

DatabaseAnswer DatabaseService::echo(Value const& value)
{
    auto const& options = objectOf(value);
    std::lock_guard lock(m_mutex);
    auto const* echoed = options.find("value");
    return DatabaseAnswer::ok(echoed ? *echoed : Value());
}

}
