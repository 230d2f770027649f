#include "modules/upload/TransferBuffer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using fernwick::modules::TransferBuffer;

namespace {

// A text of `length` characters whose pieces can be told apart by their content.
std::string patterned(std::size_t length)
{
    std::string text(length, 'A');
    for (std::size_t i = 0; i < length; i += 4096)
        text[i] = static_cast<char>('a' + (i / 4096) % 26);
    return text;
}

}

// What successive fetches hand out for each state the buffer can be in, until it is empty.
TEST(TransferBuffer, FetchesFollowTheStateTable)
{
    struct Case {
        char const* name;
        std::optional<std::size_t> length; // no value: the buffer holds no text
        std::vector<std::optional<std::size_t>> pieces; // no value: fetch answers no value
    };
    Case const cases[] = {
        { "no text", std::nullopt, { std::nullopt, 0, 0 } },
        { "empty", 0, { 0, 0 } },
        { "one character", 1, { 1, 0 } },
        { "exactly one piece", 10'000'000, { 10'000'000, 0 } },
        { "one past a piece", 10'000'001, { 10'000'000, 1, 0 } },
        { "two and a half pieces", 25'000'000, { 10'000'000, 10'000'000, 5'000'000, 0 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TransferBuffer buffer;
        std::string const text = c.length ? patterned(*c.length) : std::string();
        if (c.length)
            buffer.replace(TransferBuffer::Text::copyOf(text));
        EXPECT_EQ(buffer.length(), c.length);

        std::string joined;
        for (auto const& expected : c.pieces) {
            auto const piece = buffer.takePiece();
            ASSERT_EQ(piece.has_value(), expected.has_value());
            if (piece) {
                EXPECT_EQ(piece->size(), *expected);
                joined += *piece;
            }
            // After any fetch the buffer holds text (possibly empty), never "no text" again.
            EXPECT_TRUE(buffer.length().has_value());
        }
        EXPECT_EQ(joined, text);
    }
}

TEST(TransferBuffer, ReplacingDropsTheRemainderAndClearingLeavesNoText)
{
    TransferBuffer buffer;
    buffer.replace(TransferBuffer::Text::copyOf(patterned(10'000'005)));
    ASSERT_EQ(buffer.takePiece()->size(), 10'000'000u);

    buffer.replace(TransferBuffer::Text::copyOf("Zm9v"));
    EXPECT_EQ(buffer.takePiece(), "Zm9v");
    EXPECT_EQ(buffer.takePiece(), "");

    buffer.replace(TransferBuffer::Text::copyOf("Zm9v"));
    buffer.clear();
    EXPECT_EQ(buffer.length(), std::nullopt);
    EXPECT_EQ(buffer.takePiece(), std::nullopt);
    EXPECT_EQ(buffer.takePiece(), "");
}
