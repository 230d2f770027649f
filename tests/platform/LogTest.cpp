/*
 * Checks what the log shows on the terminal, how it trims line breaks, and that a log without
 * levels still receives every line. The terminal tests point standard error at a temporary file
 * while a LogJournal writes, then compare the whole captured text. The environment variable and
 * the descriptor belong to the process, so two captures must not overlap.
 */
#include "platform/Log.h"
#include "platform/linux/LogJournal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace fernwick;
using platform::LogLevel;

namespace {

// What the journal's log writes to standard error for `lines`, with FERNWICK_VERBOSE set to
// `verbose` (or unset when it is null).
std::string terminalOutput(char const* verbose, std::vector<std::pair<LogLevel, std::string>> const& lines)
{
    if (verbose)
        ::setenv("FERNWICK_VERBOSE", verbose, 1);
    else
        ::unsetenv("FERNWICK_VERBOSE");
    char path[] = "/tmp/fernwick-log-XXXXXX";
    int file = ::mkstemp(path);
    // Text buffered earlier goes to the real standard error, not into the capture.
    std::fflush(stderr);
    int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    {
        // The block ends the log before the descriptor is restored, so its last output would still
        // be captured.
        platform::LogJournal log("fernwick-log-test");
        for (auto const& [level, line] : lines)
            log.write(level, line);
    }
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    ::unlink(path);
    ::unsetenv("FERNWICK_VERBOSE");
    return text.str();
}

}

TEST(Log, TheTerminalShowsNoticesAndAboveUnlessAskedForEverything)
{
    std::vector<std::pair<LogLevel, std::string>> const lines {
        { LogLevel::Trace, "Manifest does not exist - creating a new one.\n\n/home/a/storage" },
        { LogLevel::Info, "Good news: SQLite is thread safe!" },
        { LogLevel::Notice, "console.log from the app" },
        { LogLevel::Warning, "\nError: a warning after a stray line" },
        { LogLevel::Error, "Uncaught error: boom" },
    };
    struct Case {
        char const* verbose;
        std::string expected;
    };
    // The break in front of "Error:" is gone, and each message ends with exactly one.
    std::string const quiet = "console.log from the app\nError: a warning after a stray line\nUncaught error: boom\n";
    std::string const everything = "Manifest does not exist - creating a new one.\n/home/a/storage\n"
                                   "Good news: SQLite is thread safe!\n"
        + quiet;
    // Unset, "0" and the empty string keep the terminal quiet; "1" and "yes" open it.
    for (auto const& [verbose, expected] : std::vector<Case> {
             { nullptr, quiet }, { "0", quiet }, { "", quiet }, { "1", everything }, { "yes", everything } })
        EXPECT_EQ(terminalOutput(verbose, lines), expected) << "FERNWICK_VERBOSE=" << (verbose ? verbose : "(unset)");
}

TEST(Log, TheTerminalKeepsALineThatIsEmptyOnPurpose)
{
    EXPECT_EQ(platform::terminalText(""), "");
    // A run of breaks shrinks to one and the final break goes. The log adds its own line end, so
    // an empty notice prints "\n".
    EXPECT_EQ(platform::terminalText("a\n\n\nb\n"), "a\nb");
    EXPECT_EQ(terminalOutput(nullptr, { { LogLevel::Notice, "" } }), "\n") << "console.log('') prints its empty line";
}

TEST(Log, ALogWithoutLevelsGetsEveryLine)
{
    // Only the write without a level is overridden, so the line logged with a level has to arrive
    // there too.
    struct Lines final : platform::Log {
        void write(std::string_view line) override { seen.emplace_back(line); }
        std::vector<std::string> seen;
    };
    auto lines = std::make_shared<Lines>();
    // installLog returns the log it replaces, which is put back so that later messages do not land
    // in lines.
    auto previous = platform::installLog(lines);
    platform::log(LogLevel::Trace, "trace");
    platform::log("notice");
    platform::installLog(previous);
    EXPECT_EQ(lines->seen, (std::vector<std::string> { "trace", "notice" }));
}
