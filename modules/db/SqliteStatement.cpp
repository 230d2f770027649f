#include "modules/db/SqliteStatement.h"
#include "modules/db/ColumnText.h"

#include "host/Base64.h"
#include "host/Json.h"
#include "host/Utf8.h"

#include <sqlite3.h>

#include <regex.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fernwick::storage {

namespace {

    // A compiled pattern, kept by SQLite between the rows of one statement while the pattern stays
    // the same, so that `x REGEXP 'constant'` compiles once and not once a row.
    class CompiledPattern {
    public:
        CompiledPattern() = default;
        ~CompiledPattern()
        {
            if (m_compiled)
                regfree(&m_regex);
        }
        CompiledPattern(CompiledPattern const&) = delete;
        CompiledPattern& operator=(CompiledPattern const&) = delete;

        bool compile(char const* pattern)
        {
            m_compiled = regcomp(&m_regex, pattern, REG_EXTENDED | REG_NOSUB) == 0;
            return m_compiled;
        }
        [[nodiscard]] int match(char const* text) const { return regexec(&m_regex, text, 0, nullptr, 0); }

        static void destroy(void* pattern) { std::unique_ptr<CompiledPattern>(static_cast<CompiledPattern*>(pattern)); }

    private:
        regex_t m_regex {};
        bool m_compiled = false;
    };

    void regexpFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
    {
        if (argc < 2) {
            sqlite3_result_error(context, "SQL function regexp() called with missing arguments.", -1);
            return;
        }
        if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
            sqlite3_result_error(context, "SQL function regexp() called with invalid arguments.", -1);
            return;
        }

        auto const* pattern = reinterpret_cast<char const*>(sqlite3_value_text(argv[0]));
        auto const* text = reinterpret_cast<char const*>(sqlite3_value_text(argv[1]));
        if (!pattern || !text) {
            sqlite3_result_error_nomem(context);
            return;
        }

        std::unique_ptr<CompiledPattern> fresh;
        auto* compiled = static_cast<CompiledPattern*>(sqlite3_get_auxdata(context, 0));
        if (!compiled) {
            fresh = std::make_unique<CompiledPattern>();
            if (!fresh->compile(pattern)) {
                sqlite3_result_error(context, "error compiling regular expression", -1);
                return;
            }
            compiled = fresh.get();
        }

        int const outcome = compiled->match(text);
        if (outcome == 0 || outcome == REG_NOMATCH) {
            sqlite3_result_int(context, outcome == 0 ? 1 : 0);
        } else {
            // Running out of memory inside the matcher is neither a match nor a miss.
            sqlite3_result_error(context, "error matching regular expression", -1);
        }

        // SQLite owns the pattern from here; it may free it at once when it cannot keep it.
        if (fresh)
            sqlite3_set_auxdata(context, 0, fresh.release(), &CompiledPattern::destroy);
    }

    void bindText(sqlite3_stmt* statement, int index, std::string const& text)
    {
        sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }

    // Binds one parameter. A failed bind (an index beyond the statement's parameters) is not an
    // error of the statement: the value has no place to go.
    void bindParameter(sqlite3_stmt* statement, int index, host::Value const& value)
    {
        if (value.isAbsent()) {
            sqlite3_bind_null(statement, index);
        } else if (value.isInt32()) {
            sqlite3_bind_int(statement, index, static_cast<int>(value.asInteger()));
        } else if (value.isInteger()) {
            sqlite3_bind_int64(statement, index, value.asInteger());
        } else if (value.isDouble()) {
            sqlite3_bind_double(statement, index, value.asDouble());
        } else if (value.isString()) {
            bindText(statement, index, value.asString());
        } else {
            // Booleans as "1" and "0", lists and objects as JSON-like text (see ColumnText.h).
            std::string text;
            appendColumnText(value, text);
            bindText(statement, index, text);
        }
    }

    // The value of one column of the current row; no value when the column is left out (text that
    // is not UTF-8).
    std::optional<host::Value> columnValue(sqlite3_stmt* statement, int column)
    {
        switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return host::Value(static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
        case SQLITE_FLOAT:
            return host::Value(sqlite3_column_double(statement, column));
        case SQLITE_TEXT: {
            auto const* bytes = reinterpret_cast<char const*>(sqlite3_column_text(statement, column));
            std::string_view text(
                bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
            if (!host::isValidUtf8(text))
                return std::nullopt;
            return host::Value(text);
        }
        case SQLITE_BLOB: {
            auto const* bytes = static_cast<unsigned char const*>(sqlite3_column_blob(statement, column));
            auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
            return host::Value(host::base64Encode(std::span<unsigned char const>(bytes, bytes ? size : 0)));
        }
        default:
            return host::Value(host::Null {});
        }
    }

}

void CloseDatabase::operator()(sqlite3* db) const noexcept { sqlite3_close(db); }

void FinalizeStatement::operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }

sqlite3_stmt* StatementCache::acquire(sqlite3* db, std::string_view sql, int& result)
{
    result = SQLITE_OK;
    if (auto found = m_statements.find(sql); found != m_statements.end()) {
        sqlite3_reset(found->second.get());
        sqlite3_clear_bindings(found->second.get());
        return found->second.get();
    }
    sqlite3_stmt* prepared = nullptr;
    result = sqlite3_prepare_v3(
        db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
    StatementHandle statement(prepared);
    if (result != SQLITE_OK || !statement)
        return nullptr;
    // A script that composes ever new texts would grow the cache without end: start over.
    if (m_statements.size() >= capacity)
        m_statements.clear();
    return m_statements.emplace(std::string(sql), std::move(statement)).first->second.get();
}

int registerRegexp(sqlite3* db)
{
    return sqlite3_create_function_v2(db, "regexp", 2, SQLITE_ANY, nullptr, &regexpFunction, nullptr, nullptr, nullptr);
}

int webSqlErrorCode(int sqliteResult)
{
    switch (sqliteResult & 0xff) {
    case SQLITE_ERROR:
        return 5;
    case SQLITE_FULL:
        return 4;
    case SQLITE_CONSTRAINT:
        return 6;
    default:
        return 0;
    }
}

namespace {

    // SQLite's messages quote names from the statement as they are; as the script receives text,
    // ill-formed UTF-8 in them becomes U+FFFD.
    std::string wellFormedText(std::string_view bytes)
    {
        if (host::isValidUtf8(bytes))
            return std::string(bytes);
        std::string text;
        text.reserve(bytes.size() + 8);
        while (!bytes.empty()) {
            auto const sequence = host::decodeUtf8(bytes);
            if (sequence.valid)
                text.append(bytes.substr(0, sequence.length));
            else
                text += "\xEF\xBF\xBD";
            bytes.remove_prefix(sequence.length);
        }
        return text;
    }

}

host::Value statementError(sqlite3* db)
{
    char const* message = sqlite3_errmsg(db);
    return host::Object {
        { "code", webSqlErrorCode(sqlite3_errcode(db)) },
        { "message", wellFormedText(message ? message : "") },
    };
}

namespace {

    // Resets a cached statement when its run ends, however it ends, so that it holds no lock.
    struct ResetStatement {
        void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_reset(statement); }
    };

    // The names of a statement's result columns, and whether any name repeats: a later column
    // of the same name replaces an earlier one's value (in place, as a script object's property
    // keeps its first position).
    struct ColumnNames {
        // Copies: SQLite's own may change when a step prepares the statement again.
        std::vector<std::string> names;
        bool distinct = true;

        explicit ColumnNames(sqlite3_stmt* statement)
        {
            int const count = sqlite3_column_count(statement);
            names.reserve(static_cast<std::size_t>(count));
            for (int column = 0; column < count; ++column) {
                char const* name = sqlite3_column_name(statement, column);
                names.emplace_back(name ? name : "");
            }
            for (std::size_t i = 0; i < names.size() && distinct; ++i) {
                for (std::size_t j = i + 1; j < names.size(); ++j) {
                    if (names[i] == names[j]) {
                        distinct = false;
                        break;
                    }
                }
            }
        }
    };

    // The result as host values: {"rows": [{column: value}], "rowsAffected", "insertId"?}.
    class ValueResult {
    public:
        void begin(ColumnNames const& columns) { m_columns = &columns; }
        void row(sqlite3_stmt* statement)
        {
            auto const& names = m_columns->names;
            host::Object row;
            row.reserve(names.size());
            for (std::size_t column = 0; column < names.size(); ++column) {
                auto value = columnValue(statement, static_cast<int>(column));
                if (!value)
                    continue;
                if (m_columns->distinct)
                    row.appendNew(names[column], std::move(*value));
                else
                    row.set(names[column], std::move(*value));
            }
            m_rows.emplace_back(std::move(row));
        }
        host::Value finish(std::int64_t rowsAffected, std::optional<std::int64_t> insertId)
        {
            host::Object answer;
            answer.reserve(3);
            answer.appendNew("rows", std::move(m_rows));
            answer.appendNew("rowsAffected", rowsAffected);
            if (insertId)
                answer.appendNew("insertId", *insertId);
            return answer;
        }
        static host::Value failure(host::Value error) { return error; }

    private:
        ColumnNames const* m_columns = nullptr;
        host::Array m_rows;
    };

    // The same result written as JSON text. Each column's key ("name":) is written once per
    // statement, not once per row. Repeated names are written repeated: a JSON reader keeps the
    // last value at the first key's place, as the host values do.
    class JsonResult {
    public:
        explicit JsonResult(std::string& out)
            : m_out(out)
            , m_start(out.size())
        {
        }
        // Names that are not UTF-8, which JSON cannot carry, get U+FFFD for their ill-formed bytes.
        void begin(ColumnNames const& columns)
        {
            m_keys.clear();
            m_keys.reserve(columns.names.size());
            for (auto const& name : columns.names) {
                std::string key;
                host::appendJsonString(key, wellFormedText(name));
                key += ':';
                m_keys.push_back(std::move(key));
            }
            m_out += "{\"rows\":[";
            m_begun = true;
        }
        void row(sqlite3_stmt* statement)
        {
            if (m_rows++ > 0)
                m_out += ',';
            m_out += '{';
            bool first = true;
            for (std::size_t column = 0; column < m_keys.size(); ++column) {
                auto const mark = m_out.size();
                if (!first)
                    m_out += ',';
                m_out += m_keys[column];
                if (appendColumn(statement, static_cast<int>(column)))
                    first = false;
                else
                    m_out.resize(mark);
            }
            m_out += '}';
        }
        host::Value finish(std::int64_t rowsAffected, std::optional<std::int64_t> insertId)
        {
            if (!m_begun)
                m_out += "{\"rows\":[";
            m_out += "],\"rowsAffected\":";
            appendInteger(rowsAffected);
            if (insertId) {
                m_out += ",\"insertId\":";
                appendInteger(*insertId);
            }
            m_out += '}';
            return {};
        }
        host::Value failure(host::Value const& error)
        {
            m_out.resize(m_start);
            // Statement errors are a code and a well-formed message, or a fixed text: JSON says them.
            (void)host::appendJson(error, m_out);
            return {};
        }

    private:
        void appendInteger(std::int64_t number)
        {
            char buffer[24];
            auto const result = std::to_chars(buffer, buffer + sizeof buffer, number);
            m_out.append(buffer, result.ptr);
        }
        // Appends the column's value; false for a value left out (text that is not UTF-8).
        bool appendColumn(sqlite3_stmt* statement, int column)
        {
            switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER:
                appendInteger(sqlite3_column_int64(statement, column));
                return true;
            case SQLITE_FLOAT: {
                double const number = sqlite3_column_double(statement, column);
                if (!host::appendJson(host::Value(number), m_out))
                    m_out += number < 0 ? "-1e999" : "1e999";
                return true;
            }
            case SQLITE_TEXT: {
                auto const* bytes = reinterpret_cast<char const*>(sqlite3_column_text(statement, column));
                std::string_view text(
                    bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
                if (!host::isValidUtf8(text))
                    return false;
                host::appendJsonString(m_out, text);
                return true;
            }
            case SQLITE_BLOB: {
                auto const* bytes = static_cast<unsigned char const*>(sqlite3_column_blob(statement, column));
                auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
                host::appendJsonString(
                    m_out, host::base64Encode(std::span<unsigned char const>(bytes, bytes ? size : 0)));
                return true;
            }
            default:
                m_out += "null";
                return true;
            }
        }

        std::string& m_out;
        std::size_t const m_start;
        std::vector<std::string> m_keys;
        std::size_t m_rows = 0;
        bool m_begun = false;
    };

    // The one way a statement runs, whatever form its result takes.
    template<typename Result>
    StatementOutcome execute(
        sqlite3* db, std::string_view sql, host::Array const* params, StatementCache* cache, Result& result)
    {
        auto const changesBefore = sqlite3_total_changes64(db);

        if (sql.size() > static_cast<std::size_t>(INT_MAX))
            sql = sql.substr(0, static_cast<std::size_t>(INT_MAX));
        int status = SQLITE_OK;
        StatementHandle owned;
        std::unique_ptr<sqlite3_stmt, ResetStatement> borrowed;
        sqlite3_stmt* statement = nullptr;
        if (cache) {
            statement = cache->acquire(db, sql, status);
            borrowed.reset(statement);
        } else {
            status = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
            owned.reset(statement);
        }
        if (status != SQLITE_OK)
            return StatementOutcome { false, result.failure(statementError(db)) };

        // Text made only of white space or comments prepares to no statement: no rows, no changes.
        if (statement) {
            ColumnNames const columns(statement);
            result.begin(columns);
            if (params) {
                int index = 1;
                for (auto const& value : *params)
                    bindParameter(statement, index++, value);
            }
            while ((status = sqlite3_step(statement)) == SQLITE_ROW)
                result.row(statement);
            if (status != SQLITE_DONE)
                return StatementOutcome { false, result.failure(statementError(db)) };
        }

        auto const changesAfter = sqlite3_total_changes64(db);
        std::optional<std::int64_t> insertId;
        if (auto const lastRowId = sqlite3_last_insert_rowid(db); changesAfter > 0 && lastRowId != 0)
            insertId = static_cast<std::int64_t>(lastRowId);
        return StatementOutcome { true,
            result.finish(static_cast<std::int64_t>(changesAfter - changesBefore), insertId) };
    }

}

StatementOutcome runStatement(sqlite3* db, std::string_view sql, host::Array const* params, StatementCache* cache)
{
    ValueResult result;
    return execute(db, sql, params, cache, result);
}

bool writeStatement(
    sqlite3* db, std::string_view sql, host::Array const* params, StatementCache* cache, std::string& out)
{
    JsonResult result(out);
    return execute(db, sql, params, cache, result).succeeded;
}

}
