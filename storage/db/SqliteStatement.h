#pragma once

// One SQL statement on an SQLite connection, from the script's text and parameters to the result
// the script receives, and the `regexp` SQL function that every connection gets. Callers hold
// the database service's lock; nothing here locks.

#include "host/Value.h"

#include <memory>
#include <string_view>

struct sqlite3;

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

struct StatementOutcome {
    bool succeeded = false;
    // The result {"rows", "rowsAffected", "insertId"?} or the statement error.
    host::Value value;
};

// Prepares `sql` (its first statement), binds `params` to the parameters 1, 2, ... in order,
// steps it to the end and finalizes it. A failure to prepare or step gives the statement error
// and drops the rows read so far.
[[nodiscard]] StatementOutcome runStatement(sqlite3* db, std::string_view sql, host::Array const* params);

}
