/*
 * Checks writeFileAtomically on a real filesystem: the bytes that land, the permissions of new and
 * replaced files, many writers at once, a symbolic link and failing paths. The tests work in a
 * folder below the fixture's temporary home, and where they list it a leftover temporary file
 * shows as an extra entry. The writer returns an error code, so ASSERT_FALSE on it means that the
 * write succeeded. The umask belongs to the whole process, so the tests that change it put the old
 * one back.
 */
#include "platform/AtomicFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fernwick::platform {
namespace {

    namespace fs = std::filesystem;

    std::string readAll(fs::path const& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        // For an empty file the insertion copies nothing and sets failbit on text; str() still
        // returns an empty string.
        text << file.rdbuf();
        return text.str();
    }

    std::vector<std::string> entries(fs::path const& folder)
    {
        std::vector<std::string> names;
        for (auto const& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives no fixed order, so two listings compare equal only once sorted.
        std::sort(names.begin(), names.end());
        return names;
    }

    class AtomicFileTest : public ::testing::Test {
    protected:
        test::TemporaryHome home;
        fs::path folder = home.path() / "files";
        void SetUp() override { fs::create_directories(folder); }
    };

    TEST_F(AtomicFileTest, CreatesAndReplacesWithExactBytes)
    {
        auto path = folder / "data.bin";
        // The length 5 keeps the embedded NUL; without it the string would end after the "a".
        std::string const binary("a\0b\n\xff", 5);
        // The first content creates the file and the others replace it. The empty string must
        // leave an empty file, and 3 << 20 is 3145728 bytes.
        for (std::string const& content : { std::string("first"), binary, std::string(), std::string(3 << 20, 'x') }) {
            ASSERT_FALSE(writeFileAtomically(path, content));
            EXPECT_EQ(readAll(path), content);
            EXPECT_EQ(entries(folder), std::vector<std::string> { "data.bin" }) << "no temporary file stays";
        }
    }

    TEST_F(AtomicFileTest, NewFileFollowsUmaskAndReplacedFileKeepsItsMode)
    {
        auto path = folder / "mode";
        mode_t old = ::umask(022);
        ASSERT_FALSE(writeFileAtomically(path, std::string_view("a")));
        ::umask(old);
        EXPECT_EQ(fs::status(path).permissions(), fs::perms(0644));

        // 0600 differs from the 0644 of the first write, so the mode must come from the file being
        // replaced.
        fs::permissions(path, fs::perms(0600));
        ASSERT_FALSE(writeFileAtomically(path, std::string_view("b")));
        EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600));
    }

    // The umask as the kernel reports it, read without setting it.
    mode_t processUmask()
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            // The mask follows the 6 characters of the prefix in octal, and stoul skips the white
            // space: "0022" gives 022, which is 18.
            if (line.starts_with("Umask:"))
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
        ADD_FAILURE() << "no Umask line in /proc/self/status";
        return 0;
    }

    TEST_F(AtomicFileTest, ConcurrentWritersKeepTheUmaskAndTheirModes)
    {
        // Several threads create new files at once; every file gets 0666 less the umask, and the
        // process umask is the same afterwards.
        constexpr int threads = 8;
        constexpr int filesEach = 100;
        mode_t const old = ::umask(022);
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t) {
            // t is copied because the loop changes it while the threads run; what is captured by
            // reference outlives the joins.
            writers.emplace_back([&, t] {
                for (int i = 0; i < filesEach; ++i) {
                    auto const name = "w" + std::to_string(t) + "-" + std::to_string(i);
                    EXPECT_FALSE(writeFileAtomically(folder / name, std::string_view("x")));
                }
            });
        }
        for (auto& writer : writers)
            writer.join();
        // Read after the joins but before the old umask returns, which would hide a value left by
        // a writer.
        mode_t const after = processUmask();
        ::umask(old);
        EXPECT_EQ(after, mode_t(022)) << "the process umask changed";
        int wrongModes = 0;
        for (auto const& entry : fs::directory_iterator(folder))
            wrongModes += entry.status().permissions() != fs::perms(0644);
        EXPECT_EQ(wrongModes, 0);
        // 8 threads with 100 names each make 800 entries, and no two writers share a name.
        EXPECT_EQ(entries(folder).size(), std::size_t(threads * filesEach)) << "no temporary file stays";
    }

    TEST_F(AtomicFileTest, FollowsASymbolicLink)
    {
        auto target = folder / "target";
        auto link = folder / "link";
        ASSERT_FALSE(writeFileAtomically(target, std::string_view("old")));
        // The relative target resolves against the link's folder, not the working directory.
        fs::create_symlink("target", link);
        ASSERT_FALSE(writeFileAtomically(link, std::string_view("new")));
        // Replacing the link itself would leave a regular file here and "old" in the target.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(readAll(target), "new");
    }

    TEST_F(AtomicFileTest, FailureLeavesTheOldStateAndNoTemporaryFile)
    {
        struct Case {
            char const* name;
            fs::path path;
            std::errc expected;
        };
        fs::create_directories(folder / "a-folder" / "inside");
        Case const cases[] = {
            { "missing folder", folder / "absent" / "file", std::errc::no_such_file_or_directory },
            { "path is a non-empty folder", folder / "a-folder", std::errc::is_a_directory },
        };
        for (auto const& c : cases) {
            auto before = entries(folder);
            auto error = writeFileAtomically(c.path, std::string_view("content"));
            EXPECT_TRUE(error == c.expected) << c.name << ": " << error.message();
            EXPECT_EQ(entries(folder), before) << c.name;
        }
        EXPECT_TRUE(fs::is_directory(folder / "a-folder" / "inside"));
    }

}
}
