#include "support/KillRounds.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

extern char** environ;

namespace fernwick::test {

namespace {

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
    int runAndKill(std::filesystem::path const& writer, std::filesystem::path const& folder, int startRound, int rounds,
        std::chrono::microseconds extra)
    {
        int output[2];
        if (::pipe(output) != 0)
            return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::string program = writer.string();
        std::string start = std::to_string(startRound);
        std::string path = folder.string();
        char* arguments[] = { program.data(), path.data(), start.data(), nullptr };
        pid_t child = 0;
        int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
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

}

int runKillRounds(std::filesystem::path const& writer, std::filesystem::path const& folder,
    std::function<void(int& finished)> const& check)
{
    std::mt19937 random(20261217);
    int finished = -1;
    for (int kill = 0; kill < 25; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        int rounds = std::uniform_int_distribution(0, 3)(random);
        auto extra = std::chrono::microseconds(std::uniform_int_distribution(0, 4000)(random));
        int last = runAndKill(writer, folder, finished + 1, rounds, extra);
        EXPECT_GE(last, finished);
        if (last < finished)
            break;
        finished = last;
        check(finished);
        if (::testing::Test::HasFatalFailure())
            break;
    }
    return finished;
}

}
