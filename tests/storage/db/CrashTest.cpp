// kill -9 rounds for the database service: a writer process commits one batch a round in a
// transaction and is killed at a random moment; after each kill the database opens, passes its
// integrity check and holds every finished batch whole, the interrupted one whole or not at all,
// and nothing of any other.

#include "CrashBatches.h"
#include "storage/db/DatabaseService.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>

extern char** environ;

namespace fernwick::test::db {
namespace {

    namespace fs = std::filesystem;
    using host::Array;
    using host::Object;
    using host::Value;

    // The last round number in the complete lines of `pending`, or `last` when there is none.
    int lastReported(std::string& pending, int last)
    {
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            last = std::stoi(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        return last;
    }

    // Runs the writer from `startRound`, lets it finish `rounds` rounds plus `extra` of the next one,
    // kills it with SIGKILL and returns the last round it reported finished.
    int runAndKill(fs::path const& folder, int startRound, int rounds, std::chrono::microseconds extra)
    {
        int output[2];
        if (::pipe(output) != 0)
            return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::string start = std::to_string(startRound);
        std::string path = folder.string();
        char* arguments[] = { const_cast<char*>(DB_CRASH_WRITER), path.data(), start.data(), nullptr };
        pid_t child = 0;
        int spawned = posix_spawn(&child, DB_CRASH_WRITER, &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        if (spawned != 0) {
            ::close(output[0]);
            return -1;
        }

        int last = startRound - 1;
        std::string pending;
        char buffer[256];
        while (last < startRound + rounds - 1) {
            auto got = ::read(output[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            pending.append(buffer, static_cast<std::size_t>(got));
            last = lastReported(pending, last);
        }
        std::this_thread::sleep_for(extra);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Rounds reported between the last read and the kill count as finished too.
        for (;;) {
            auto got = ::read(output[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            pending.append(buffer, static_cast<std::size_t>(got));
        }
        last = lastReported(pending, last);
        ::close(output[0]);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with status " << status;
        return last;
    }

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
        std::mt19937 random(20261217);
        int finished = -1;
        for (int kill = 0; kill < 25; ++kill) {
            SCOPED_TRACE("kill " + std::to_string(kill));
            int rounds = std::uniform_int_distribution(0, 3)(random);
            auto extra = std::chrono::microseconds(std::uniform_int_distribution(0, 4000)(random));
            int last = runAndKill(folder, finished + 1, rounds, extra);
            ASSERT_GE(last, finished);
            finished = last;
            if (finished < 0)
                continue;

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
        }
        EXPECT_GT(finished, 10) << "the writer got some rounds done";
    }

}
}
