// The database crash test's writer: from round argv[2] on, writes one batch a round into the
// database in folder argv[1] (BEGIN, the round's rows, an update that empties an older round's
// pads, COMMIT) and reports each finished round as a line "<round>" on standard output, until it
// is killed.

#include "CrashBatches.h"
#include "modules/db/DatabaseService.h"

#include <cstdio>
#include <cstdlib>

using fernwick::host::Array;
using fernwick::host::Object;
using fernwick::host::Value;
using namespace fernwick::test::db;

namespace {

Value statement(int qid, char const* sql, Array params = {})
{
    return Object { { "qid", qid }, { "sql", sql }, { "params", std::move(params) } };
}

bool allSucceeded(fernwick::storage::DatabaseAnswer const& answer)
{
    if (!answer.isOk() || !answer.value.isArray())
        return false;
    for (auto const& entry : answer.value.asArray()) {
        auto const* type = entry.isObject() ? entry.asObject().find("type") : nullptr;
        if (!type || !type->isString() || type->asString() != "success")
            return false;
    }
    return true;
}

}

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    fernwick::storage::DatabaseService service(crashLocations(argv[1]));
    if (!service.open(Object { { "name", crashDatabase } }).isOk())
        return 1;
    Value const dbargs = Object { { "dbname", crashDatabase } };
    Array setup { statement(0, "CREATE TABLE IF NOT EXISTS rows(batch INTEGER, item INTEGER, pad TEXT)") };
    if (!allSucceeded(service.executeBatch(Object { { "dbargs", dbargs }, { "executes", setup } })))
        return 1;

    for (int round = std::atoi(argv[2]);; ++round) {
        Array executes { statement(1, "BEGIN") };
        for (int item = 0; item < crashRowsPerBatch; ++item)
            executes.push_back(statement(2, "INSERT INTO rows(batch, item, pad) VALUES (?, ?, ?)",
                Array { round, item, crashPad(round, item) }));
        // Old rounds' pads shrink to nothing, so pages are freed and reused under the writes.
        executes.push_back(statement(3, "UPDATE rows SET pad = '' WHERE batch = ?", Array { round - 5 }));
        executes.push_back(statement(4, "COMMIT"));
        if (!allSucceeded(service.executeBatch(Object { { "dbargs", dbargs }, { "executes", executes } })))
            return 1;
        std::printf("%d\n", round);
        std::fflush(stdout);
    }
}
