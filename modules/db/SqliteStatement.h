#pragma once

// One SQL statement on an SQLite connection, from the script's text and parameters to the result
// the script receives, and the `regexp` SQL function that every connection gets. Callers hold
// the database service's lock; nothing here locks.

#include "host/Value.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace fernwick::storage {

struct CloseDatabase {
    void operator()(sqlite3* db) const noexcept;
};
// An open connection; closing it is the handle's job. Every statement is finalized before its
// call returns, so the close always succeeds.
using DatabaseHandle = std::unique_ptr<sqlite3, CloseDatabase>;

// Adds regexp(pattern, text) to `db`: a POSIX extended expression, case-sensitive, matching
// anywhere unless anchored; 1 for a match, 0 for none. Returns SQLite's result code.
int registerRegexp(sqlite3* db);

// The Web SQL error code for an SQLite result code: 5 for a general error, 4 when the disk or
// quota is full, 6 for a constraint violation, 0 for anything else.
[[nodiscard]] int webSqlErrorCode(int sqliteResult);

// The statement error the script receives: {"code": Web SQL code, "message": SQLite's message}.
[[nodiscard]] host::Value statementError(sqlite3* db);

struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const noexcept;
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// The prepared statements of one connection, by their SQL text, so that a script that runs the
// same statement many times (an insert batch, lookups by id) compiles it once. A statement is
// reset after every use, so a cached one holds no lock and no read transaction. Destroy the
// cache before its connection.
class StatementCache {
public:
    // The prepared statement for `sql`, made now or reset from an earlier use; null with an
    // SQLite result code in `result` when preparing fails, null with SQLITE_OK for text that
    // holds no statement.
    sqlite3_stmt* acquire(sqlite3* db, std::string_view sql, int& result);

private:
    // Looks texts up without copying them into a std::string first.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view> {}(text); }
    };

    static constexpr std::size_t capacity = 64;
    std::unordered_map<std::string, StatementHandle, TextHash, std::equal_to<>> m_statements;
};

struct StatementOutcome {
    bool succeeded = false;
    // The result {"rows", "rowsAffected", "insertId"?} or the statement error.
    host::Value value;
};

// Prepares `sql` (its first statement), binds `params` to the parameters 1, 2, ... in order,
// steps it to the end and finalizes it, or with a cache, takes the statement from the cache and
// resets it after use. A failure to prepare or step gives the statement error and drops the rows
// read so far.
[[nodiscard]] StatementOutcome runStatement(
    sqlite3* db, std::string_view sql, host::Array const* params, StatementCache* cache = nullptr);

// Runs a statement as runStatement does and appends its outcome's value (the result or the
// statement error) to `out` as the JSON text of that value, written straight from SQLite's
// columns: no host values are built for the rows. Gives whether the statement succeeded. JSON
// cannot say everything a host value can: a REAL column holding an infinity is written as a
// number too large for a double (1e999), which a JSON reader takes as that infinity, and ill-formed
// UTF-8 in a column's name becomes U+FFFD.
[[nodiscard]] bool writeStatement(
    sqlite3* db, std::string_view sql, host::Array const* params, StatementCache* cache, std::string& out);

}
