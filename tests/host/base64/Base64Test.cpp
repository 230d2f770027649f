#include "host/Base64.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using fernwick::host::base64DecodeStrict;
using fernwick::host::base64Encode;

namespace {

// OpenSSL's block encoder is the reference: standard alphabet, padding, no line breaks.
std::string referenceEncode(std::vector<unsigned char> const& bytes)
{
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int const length
        = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::vector<unsigned char> randomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(count);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

}

TEST(Base64, KnownVectors)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    Case const cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
        { std::string("\xfb\xff\xbf", 3), "+/+/" },
        { std::string("\0\0\0", 3), "AAAA" },
        { "0123456789", "MDEyMzQ1Njc4OQ==" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(base64Encode(c.bytes), c.text) << c.bytes;
        auto const decoded = base64DecodeStrict(c.text);
        ASSERT_TRUE(decoded) << c.text;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes);
    }
}

// Every length around the vector path's block sizes, so that block and tail code meet at each
// offset; the bytes cover all 64 characters.
TEST(Base64, MatchesReferenceAtEveryLength)
{
    for (std::size_t length = 0; length < 300; ++length) {
        auto const bytes = randomBytes(length, static_cast<unsigned>(length));
        std::string const text = base64Encode(std::span<unsigned char const>(bytes));
        ASSERT_EQ(text, referenceEncode(bytes)) << "length " << length;
        auto const decoded = base64DecodeStrict(text);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(*decoded, bytes) << "length " << length;
    }
}

TEST(Base64, LargeInputRoundTrips)
{
    auto const bytes = randomBytes(3 * 1024 * 1024 + 7, 42);
    std::string const text = base64Encode(std::span<unsigned char const>(bytes));
    EXPECT_EQ(text, referenceEncode(bytes));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(base64DecodeStrict(text), bytes);
}

TEST(Base64, StrictDecodingRefusesAnythingElse)
{
    using namespace std::string_view_literals;
    std::string_view const refused[] = {
        "Zm9v\nYmFy"sv, // a line break, as in wrapped text
        "Zm9vYmFy\n"sv, // a trailing line break
        "Zm9v YmFy"sv, // a blank
        " Zm9vYmFy"sv,
        "Zm9vYmF"sv, // not a multiple of four
        "Zm9vY"sv,
        "Zm9-YmFy"sv, // the URL-safe alphabet
        "Zm9_YmFy"sv,
        "Zm=vYmFy"sv, // padding inside
        "Zg==Zg=="sv,
        "Z==="sv, // too much padding
        "===="sv,
        "Zm9\xc3\xa9"sv, // a foreign character
        "Zm9v\0Zm8"sv, // a NUL
    };
    for (auto const text : refused)
        EXPECT_FALSE(base64DecodeStrict(text)) << text;
    EXPECT_TRUE(base64DecodeStrict(""));
}
