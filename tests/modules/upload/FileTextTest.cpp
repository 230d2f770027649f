#include "modules/upload/FileText.h"

#include "host/Base64.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fernwick::test {
namespace {

    using modules::base64TextOfFile;
    using modules::fileTextRoundBytes;

    std::vector<unsigned char> patternedBytes(std::size_t count)
    {
        std::vector<unsigned char> bytes(count);
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<unsigned char>((i * 131 + i / 251) & 0xff);
        return bytes;
    }

    std::vector<unsigned char> readAll(std::filesystem::path const& path)
    {
        std::ifstream in(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    // The text of a file is the text of its whole content, wherever the rounds of reading end: files
    // one short of, at and one past round boundaries, with the default round and with tiny ones.
    TEST(FileText, TextOfAFileIsTheTextOfItsWholeContent)
    {
        struct Case {
            std::size_t fileBytes;
            std::size_t roundBytes;
        };
        Case const cases[] = {
            { 0, fileTextRoundBytes },
            { 1, fileTextRoundBytes },
            { 2, fileTextRoundBytes },
            { fileTextRoundBytes - 1, fileTextRoundBytes },
            { fileTextRoundBytes, fileTextRoundBytes },
            { fileTextRoundBytes + 1, fileTextRoundBytes },
            { 2 * fileTextRoundBytes + 2, fileTextRoundBytes },
            { 5, 6 },
            { 6, 6 },
            { 7, 6 },
            { 12, 6 },
            { 13, 6 },
            { 100, 3 },
            // Not a multiple of three: rounded down to 6, else the texts of rounds would not join.
            { 20, 7 },
            { 20, 1 },
        };
        TemporaryHome home;
        for (auto const& c : cases) {
            SCOPED_TRACE(testing::Message() << c.fileBytes << " bytes read " << c.roundBytes << " at a time");
            auto const bytes = patternedBytes(c.fileBytes);
            auto const path = home.path() / "content.bin";
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            }
            auto const text = base64TextOfFile(path, c.roundBytes);
            ASSERT_TRUE(text);
            EXPECT_EQ(text->size, host::base64EncodedLength(c.fileBytes));
            auto const decoded = host::base64DecodeStrict(text->view());
            ASSERT_TRUE(decoded);
            EXPECT_TRUE(*decoded == bytes);
        }
    }

    // Files under /proc report a size of 0 but have content: the text grows past what the size said.
    TEST(FileText, FileLongerThanItsReportedSizeIsReadToItsEnd)
    {
        std::filesystem::path const path = "/proc/version";
        auto const expected = readAll(path);
        ASSERT_FALSE(expected.empty());
        for (std::size_t const round : { std::size_t { 3 }, std::size_t { 9 }, fileTextRoundBytes }) {
            SCOPED_TRACE(round);
            auto const text = base64TextOfFile(path, round);
            ASSERT_TRUE(text);
            auto const decoded = host::base64DecodeStrict(text->view());
            ASSERT_TRUE(decoded);
            EXPECT_TRUE(*decoded == expected);
        }
    }

    TEST(FileText, NoTextForWhatIsNotAReadableRegularFile)
    {
        TemporaryHome home;
        EXPECT_FALSE(base64TextOfFile(home.path() / "missing.bin"));
        EXPECT_FALSE(base64TextOfFile(home.path()));
        EXPECT_FALSE(base64TextOfFile("/dev/zero"));
    }

}
}
