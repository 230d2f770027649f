// RNUpload and RNExport called by a script through the real script host, with the file panels
// answered by the fake person.

#include "fakes/FakeFilePanel.h"
#include "host/Base64.h"
#include "modules/export/RNExport.h"
#include "modules/upload/RNUpload.h"
#include "platform/Ports.h"
#include "support/ScriptHarness.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace fernwick::test {
namespace {

    class ScriptCalls : public ::testing::Test {
    protected:
        void SetUp() override { platform::installPort<platform::FilePanel>(m_panel); }
        void TearDown() override { platform::installPort<platform::FilePanel>(nullptr); }

        TemporaryHome m_home;
        std::shared_ptr<FakeFilePanel> m_panel = std::make_shared<FakeFilePanel>();
    };

    TEST_F(ScriptCalls, ScriptUploadsAFileAndJoinsItsPieces)
    {
        // 15,000,003 bytes: 20,000,004 characters, so three pieces, the last of four characters.
        std::vector<unsigned char> bytes(15'000'003);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 40503u >> 7);
        auto const path = m_home.path() / "data.bin";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        m_panel->answerNext(path);

        ScriptHarness harness { { moduleClass<modules::RNUpload>("RNUpload") } };
        auto const result = harness.await(R"(
        (async () => {
            const description = await modules.RNUpload.Upload({ maxWidth: 1000 });
            const sizes = [];
            let text = "";
            for (;;) {
                const piece = await modules.RNUpload.Chunk();
                if (piece === "") break;
                sizes.push(piece.length);
                text += piece;
            }
            return { description, sizes, text };
        })()
    )",
            std::chrono::seconds(60));
        ASSERT_TRUE(result.settled);
        ASSERT_FALSE(result.rejected);
        auto const& answer = result.value.asObject();
        auto const& description = answer.find("description")->asObject();
        EXPECT_EQ(description.find("fileName")->string(), "data.bin");
        EXPECT_EQ(description.find("fileExtension")->string(), "bin");
        EXPECT_EQ(description.find("fileSize")->string(), "20000004");
        EXPECT_FALSE(description.contains("fileDate"));

        std::vector<double> sizes;
        for (auto const& size : answer.find("sizes")->asArray())
            sizes.push_back(size.asDouble());
        EXPECT_EQ(sizes, (std::vector<double> { 10'000'000, 10'000'000, 4 }));
        EXPECT_EQ(host::base64DecodeStrict(answer.find("text")->asString()), bytes);
    }

    TEST_F(ScriptCalls, RejectionsReachTheScriptWithTheirCodeAndMessage)
    {
        ScriptHarness harness { { moduleClass<modules::RNUpload>("RNUpload"),
            moduleClass<modules::RNExport>("RNExport") } };
        struct Case {
            char const* call;
            char const* message;
        };
        Case const cases[] = {
            { "modules.RNUpload.Upload(null)", "No file selected" },
            { "modules.RNExport.Export('report.pdf', 'SGVsbG8=')", "No folder selected" },
        };
        for (auto const& c : cases) {
            auto const result = harness.await(c.call);
            ASSERT_TRUE(result.settled) << c.call;
            ASSERT_TRUE(result.rejected) << c.call;
            EXPECT_EQ(result.error.find("code")->string(), "ENOENT");
            EXPECT_EQ(result.error.find("message")->string(), c.message);
        }
    }

    TEST_F(ScriptCalls, ScriptExportsAFile)
    {
        auto const path = m_home.path() / "report.txt";
        m_panel->answerNext(path);
        ScriptHarness harness { { moduleClass<modules::RNExport>("RNExport") } };
        auto const result = harness.await("modules.RNExport.Export('report.txt', 'SGVsbG8sIHdvcmxkIQ==')");
        ASSERT_TRUE(result.settled);
        ASSERT_FALSE(result.rejected);
        EXPECT_EQ(result.value.string(), path.string());
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Hello, world!");
    }

}
}
