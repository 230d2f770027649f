#include "CrashWriter.h"
#include "StoreFiles.h"
#include "storage/kv/KeyValueStore.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

extern char** environ;

namespace fernwick::storage::kv {
namespace {

    namespace fs = std::filesystem;
    using host::Array;
    using host::Value;
    using namespace test::kv;

    // Runs the writer from `startRound`, lets it finish `rounds` rounds plus a random moment of the
    // next one, kills it with SIGKILL and returns the last round it reported finished.
    int runAndKill(fs::path const& storage, int startRound, int rounds, std::chrono::microseconds extra)
    {
        int output[2];
        if (::pipe(output) != 0)
            return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::string start = std::to_string(startRound);
        std::string path = storage.string();
        char* arguments[] = { const_cast<char*>(KV_CRASH_WRITER), path.data(), start.data(), nullptr };
        pid_t child = 0;
        int spawned = posix_spawn(&child, KV_CRASH_WRITER, &actions, nullptr, arguments, environ);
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
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                last = std::stoi(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
        std::this_thread::sleep_for(extra);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Rounds reported between the last read and the kill count as finished too.
        while (true) {
            auto got = ::read(output[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            pending.append(buffer, static_cast<std::size_t>(got));
        }
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            last = std::stoi(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        ::close(output[0]);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with status " << status;
        return last;
    }

    TEST(KeyValueStoreCrashTest, AKilledWriterLeavesOnlyValuesItWrote)
    {
        test::TemporaryHome home;
        auto storage = home.path() / "store";
        StoreLocations locations { .storage = storage, .storageParent = home.path() };
        std::mt19937 random(20261217);
        int finished = -1;
        for (int kill = 0; kill < 25; ++kill) {
            SCOPED_TRACE("kill " + std::to_string(kill));
            int rounds = std::uniform_int_distribution(0, 3)(random);
            auto extra = std::chrono::microseconds(std::uniform_int_distribution(0, 4000)(random));
            int last = runAndKill(storage, finished + 1, rounds, extra);
            ASSERT_GE(last, finished);
            finished = last;

            // The manifest is whole: Qt's parser reads it.
            ASSERT_TRUE(readManifest(storage)) << "torn manifest";
            KeyValueStore store(locations);
            Array keys;
            for (int index = 0; index < crashKeyCount; ++index)
                keys.emplace_back(crashKey(index));
            keys.emplace_back("merged");
            auto answer = store.get(keys);
            ASSERT_TRUE(answer[0].isNull());
            auto const& pairs = answer[1].asArray();
            for (int index = 0; index < crashKeyCount; ++index) {
                auto const& value = pairs[static_cast<std::size_t>(index)].asArray()[1];
                if (finished < 0 || (index == crashRemovedKey && value.isNull()))
                    continue;
                ASSERT_TRUE(value.isString()) << crashKey(index) << " lost its value";
                // Finished rounds are on disk; the interrupted one may or may not be.
                EXPECT_TRUE(value.asString() == crashValue(finished, index)
                    || value.asString() == crashValue(finished + 1, index))
                    << crashKey(index) << " holds " << value.asString().substr(0, 20);
            }
            auto const& merged = pairs.back().asArray()[1];
            if (finished >= 0) {
                ASSERT_TRUE(merged.isString());
                auto object = QJsonDocument::fromJson(QByteArray::fromStdString(merged.asString())).object();
                auto round = object.value("round").toInt(-1);
                EXPECT_TRUE(round == finished || round == finished + 1) << merged.asString().substr(0, 40);
            }
        }
        EXPECT_GT(finished, 10) << "the writer got some rounds done";
    }

}
}
