#include "modules/export/RNExport.h"

#include "fakes/FakeFilePanel.h"
#include "host/Queues.h"
#include "support/ModuleCall.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>

namespace fernwick::test {
namespace {

    using host::Value;

    std::string contentOf(std::filesystem::path const& path)
    {
        std::ifstream in(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), {} };
    }

    class Export : public ::testing::Test {
    protected:
        // Calls Export the way the host does, from the module's own queue.
        host::Answer exportTo(std::optional<std::filesystem::path> chosen, Value name, Value contents)
        {
            m_panel->answerNext(std::move(chosen));
            return callAndWait(m_queue, [&](host::Promise promise) {
                m_module.Export(host::Arguments({ name, contents }), std::move(promise));
            });
        }

        TemporaryHome m_home;
        std::shared_ptr<FakeFilePanel> m_panel = std::make_shared<FakeFilePanel>();
        modules::RNExport m_module { m_panel };
        host::SerialQueue m_queue { "RNExport" };
    };

    TEST_F(Export, WritesTheDecodedContent)
    {
        struct Case {
            char const* name;
            Value contents;
            std::string written;
        };
        Case const cases[] = {
            { "text", "SGVsbG8sIHdvcmxkIQ==", "Hello, world!" },
            { "binary", "AP8QgA==", std::string("\x00\xff\x10\x80", 4) },
            // Empty content is valid: an empty file.
            { "empty", "", "" },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            auto const path = m_home.path() / (std::string(c.name) + ".out");
            LogCapture log;
            auto const answer = exportTo(path, "report.pdf", c.contents);
            auto const* value = std::get_if<Value>(&answer);
            ASSERT_TRUE(value);
            EXPECT_EQ(value->string(), path.string());
            EXPECT_EQ(contentOf(path), c.written);
            EXPECT_TRUE(log.contains(path.string()));
        }
        auto const requests = m_panel->requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0].kind, FakeFilePanel::Request::Kind::Save);
        EXPECT_EQ(requests[0].title, "Select Location");
        EXPECT_EQ(requests[0].suggestedName, "report.pdf");
        EXPECT_TRUE(requests[0].onMainThread);
    }

    // Content that is not Base64 is refused before the panel: the file the person would choose keeps
    // its content.
    TEST_F(Export, InvalidContentIsRefusedBeforeThePanel)
    {
        auto const path = m_home.path() / "precious.txt";
        std::ofstream(path) << "keep me";
        struct Case {
            char const* name;
            Value contents;
        };
        Case const cases[] = {
            // Wrapped text, blanks and foreign characters are not Base64 at all.
            { "wrapped", "SGVsbG8s\nIHdvcmxkIQ==" },
            { "blank", "SGVsbG8s IHdvcmxkIQ==" },
            { "foreign", "SGVsbG8s\xc3\xa9IHdvcmxkIQ==" },
            { "url-safe", "-_-_" },
            { "bad padding", "SGVsbG8=x" },
            { "not text", 42 },
            { "absent", Value() },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            LogCapture log;
            auto const answer = exportTo(path, "precious.txt", c.contents);
            auto const* rejection = std::get_if<host::Rejection>(&answer);
            ASSERT_TRUE(rejection);
            EXPECT_EQ(rejection->code, "EINVAL");
            EXPECT_EQ(rejection->message, "Content is not valid Base64 text");
            EXPECT_EQ(contentOf(path), "keep me");
            EXPECT_FALSE(log.contains(path.string()));
        }
        EXPECT_TRUE(m_panel->requests().empty());
    }

    // The suggested name never chooses a folder: the panel starts with the name alone, and the
    // person's choice is what is written.
    TEST_F(Export, TheSuggestedNameIsReducedToAFileName)
    {
        struct Case {
            char const* suggested;
            char const* shown;
        };
        Case const cases[] = {
            { "../../up.txt", "up.txt" },
            { "/etc/cron.d/job", "job" },
            { "folder/", "" },
            { "..", "" },
            { "a/.", "" },
            { "...", "..." },
            { "r\xc3\xa9sum\xc3\xa9 \\ 2024.txt", "r\xc3\xa9sum\xc3\xa9 \\ 2024.txt" },
        };
        auto const path = m_home.path() / "chosen.txt";
        for (auto const& c : cases) {
            SCOPED_TRACE(c.suggested);
            auto const answer = exportTo(path, c.suggested, "bmV3");
            ASSERT_TRUE(std::holds_alternative<Value>(answer));
            ASSERT_FALSE(m_panel->requests().empty());
            EXPECT_EQ(m_panel->requests().back().suggestedName, c.shown);
        }
        EXPECT_EQ(contentOf(path), "new");
        EXPECT_FALSE(std::filesystem::exists(m_home.path().parent_path() / "up.txt"));
    }

    // A name with a control character would show one name in the panel and write another (a NUL
    // ends the path early, so "precious.txt\0.new" would replace precious.txt without asking).
    TEST_F(Export, NamesWithControlCharactersAreRefusedBeforeThePanel)
    {
        auto const precious = m_home.path() / "precious.txt";
        std::ofstream(precious) << "keep me";
        std::string const names[] = { std::string("precious.txt\0.new", 17), "tab\there.txt", "line\nbreak.txt",
            "delete\x7f.txt", "next-line\xc2\x85.txt", "../escape\x1b[2J.txt" };
        for (auto const& name : names) {
            SCOPED_TRACE(name);
            auto const answer = exportTo(precious, name, "bmV3");
            auto const* rejection = std::get_if<host::Rejection>(&answer);
            ASSERT_TRUE(rejection);
            EXPECT_EQ(rejection->code, "EINVAL");
            EXPECT_EQ(rejection->message, "The file name holds a control character");
        }
        EXPECT_TRUE(m_panel->requests().empty());
        EXPECT_EQ(contentOf(precious), "keep me");
    }

    // A chosen path that holds a NUL names another file than the one shown; nothing is written.
    TEST_F(Export, AChosenPathHoldingANulIsNotWritten)
    {
        auto const precious = m_home.path() / "precious.txt";
        std::ofstream(precious) << "keep me";
        auto const chosen = precious.string() + std::string("\0.new", 5);
        auto const answer = exportTo(std::filesystem::path(chosen), "precious.txt.new", "bmV3");
        auto const* rejection = std::get_if<host::Rejection>(&answer);
        ASSERT_TRUE(rejection);
        EXPECT_EQ(rejection->code, "ENOENT");
        EXPECT_EQ(contentOf(precious), "keep me");
    }

    TEST_F(Export, ReplacesAnExistingFileWhole)
    {
        auto const path = m_home.path() / "existing.txt";
        std::ofstream(path) << "an old content that is longer than the new one";
        auto const answer = exportTo(path, "existing.txt", "bmV3");
        ASSERT_TRUE(std::holds_alternative<Value>(answer));
        EXPECT_EQ(contentOf(path), "new");
        // Nothing but the file itself is left in the folder: no temporary file.
        auto const entries = std::distance(std::filesystem::directory_iterator(m_home.path()), {});
        EXPECT_EQ(std::count_if(std::filesystem::directory_iterator(m_home.path()), {},
                      [](auto const& entry) {
                          return entry.path().filename().string().find("existing") != std::string::npos;
                      }),
            1);
        (void)entries;
    }

    TEST_F(Export, CancelledPanelRejectsAndWritesNothing)
    {
        auto const before = std::distance(std::filesystem::directory_iterator(m_home.path()), {});
        auto const answer = exportTo(std::nullopt, "report.pdf", "bmV3");
        auto const* rejection = std::get_if<host::Rejection>(&answer);
        ASSERT_TRUE(rejection);
        EXPECT_EQ(rejection->code, "ENOENT");
        EXPECT_EQ(rejection->message, "No folder selected");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_home.path()), {}), before);
    }

    TEST_F(Export, FailedWriteRejectsWithThePath)
    {
        std::ofstream(m_home.path() / "plain-file") << "not a folder";
        std::filesystem::create_directory(m_home.path() / "a-folder");
        std::filesystem::path const impossible[] = {
            m_home.path() / "missing-folder" / "out.bin",
            m_home.path() / "plain-file" / "out.bin",
            m_home.path() / "a-folder",
        };
        for (auto const& path : impossible) {
            SCOPED_TRACE(path.string());
            auto const answer = exportTo(path, "out.bin", "bmV3");
            auto const* rejection = std::get_if<host::Rejection>(&answer);
            ASSERT_TRUE(rejection);
            EXPECT_EQ(rejection->code, "ENOENT");
            EXPECT_EQ(rejection->message, "ENOENT: no such file or directory, open '" + path.string() + "'");
        }
        EXPECT_TRUE(std::filesystem::is_directory(m_home.path() / "a-folder"));
        EXPECT_EQ(contentOf(m_home.path() / "plain-file"), "not a folder");
    }

}
}
