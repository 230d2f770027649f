// kill -9 rounds for the database service: a writer process commits one batch a round in a
// transaction and is killed at a random moment; after each kill the database opens, passes its
// integrity check and holds every finished batch whole, the interrupted one whole or not at all,
// and nothing of any other.

#include "CrashBatches.h"
#include "modules/db/DatabaseService.h"
#include "support/KillRounds.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace fernwick::test::db {
namespace {

    namespace fs = std::filesystem;
    using host::Array;
    using host::Object;
    using host::Value;

    Array rowsOf(storage::DatabaseService& service, char const* sql)
    {
        auto answer = service.executeStatement(
            Object { { "dbargs", Object { { "dbname", crashDatabase } } }, { "ex", Object { { "sql", sql } } } });
        EXPECT_TRUE(answer.isOk());
        auto const* rows = answer.value.isObject() ? answer.value.asObject().find("rows") : nullptr;
        if (!rows || !rows->isArray()) {
            ADD_FAILURE() << sql << " gave no rows";
            return {};
        }
        return rows->asArray();
    }

    std::int64_t column(Value const& row, char const* name)
    {
        auto const* value = row.isObject() ? row.asObject().find(name) : nullptr;
        return value && value->isInteger() ? value->asInteger() : -1;
    }

    TEST(DatabaseCrashTest, AKilledWriterLeavesEachBatchWholeOrAbsent)
    {
        TemporaryHome home;
        auto folder = home.path() / "databases";
        fs::create_directories(folder);
        int const last = runKillRounds(DB_CRASH_WRITER, folder, [&](int& finished) {
            if (finished < 0)
                return;
            storage::DatabaseService service(crashLocations(folder));
            ASSERT_TRUE(service.open(Object { { "name", crashDatabase } }).isOk());
            auto integrity = rowsOf(service, "PRAGMA integrity_check");
            ASSERT_EQ(integrity.size(), 1U);
            auto const* verdict = integrity[0].asObject().find("integrity_check");
            ASSERT_TRUE(verdict && verdict->isString());
            EXPECT_EQ(verdict->asString(), "ok");

            std::map<std::int64_t, std::int64_t> counts;
            for (auto const& row : rowsOf(service, "SELECT batch, count(*) AS n FROM rows GROUP BY batch"))
                counts[column(row, "batch")] = column(row, "n");
            // The interrupted round may have committed before the kill without being reported.
            auto const expectedBatches = counts.contains(finished + 1) ? finished + 2 : finished + 1;
            EXPECT_EQ(counts.size(), static_cast<std::size_t>(expectedBatches));
            for (auto const& [batch, count] : counts) {
                EXPECT_TRUE(batch >= 0 && batch < expectedBatches) << "batch " << batch << " was never written";
                EXPECT_EQ(count, crashRowsPerBatch) << "batch " << batch << " is torn";
            }
            if (counts.contains(finished + 1))
                finished += 1;
        });
        EXPECT_GT(last, 10) << "the writer got some rounds done";
    }

}
}
