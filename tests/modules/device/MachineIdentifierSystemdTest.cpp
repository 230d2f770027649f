#include "platform/linux/MachineIdentifierSystemd.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <regex>

using fernwick::platform::MachineIdentifierSystemd;

namespace {

// The machine-id as 32 lower-case hexadecimal digits, or empty when the machine has none.
std::string rawMachineId()
{
    std::ifstream file("/etc/machine-id");
    std::string text;
    std::getline(file, text);
    if (text.size() != 32 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return {};
    return text;
}

std::array<std::uint8_t, 16> bytesFromHex(std::string const& hex)
{
    std::array<std::uint8_t, 16> bytes {};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

}

TEST(MachineIdentifierSystemd, FormatsSixteenBytesAsAnUpperCaseUuid)
{
    struct Case {
        std::array<std::uint8_t, 16> bytes;
        char const* expected;
    };
    Case const cases[] = {
        { {}, "00000000-0000-0000-0000-000000000000" },
        { { 0xde, 0xad, 0xbe, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98 },
            "DEADBEEF-0123-4567-89AB-CDEFFEDCBA98" },
        { { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff },
            "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(MachineIdentifierSystemd::formatUuid(c.bytes), c.expected);
}

TEST(MachineIdentifierSystemd, IsAStableApplicationSpecificUuid)
{
    auto raw = rawMachineId();
    MachineIdentifierSystemd adapter;
    auto first = adapter.identifier();
    if (raw.empty()) {
        EXPECT_FALSE(first.has_value()) << "no machine-id, no identifier";
        GTEST_SKIP() << "this machine has no machine-id";
    }
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(adapter.identifier(), first);
    EXPECT_TRUE(
        std::regex_match(*first, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << *first;

    // The raw machine-id must not leak, in any spelling.
    std::string compact;
    std::copy_if(first->begin(), first->end(), std::back_inserter(compact), [](char c) { return c != '-'; });
    std::transform(compact.begin(), compact.end(), compact.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(compact, raw);

    // Derived independently: HMAC-SHA256 of the application id keyed by the machine-id, first
    // sixteen bytes, marked as a version 4 UUID.
    auto key = bytesFromHex(raw);
    auto const& app = MachineIdentifierSystemd::applicationId;
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac {};
    unsigned int macLength = 0;
    ASSERT_NE(
        HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), app.data(), app.size(), mac.data(), &macLength),
        nullptr);
    std::array<std::uint8_t, 16> expected {};
    std::copy_n(mac.begin(), 16, expected.begin());
    expected[6] = static_cast<std::uint8_t>((expected[6] & 0x0f) | 0x40);
    expected[8] = static_cast<std::uint8_t>((expected[8] & 0x3f) | 0x80);
    EXPECT_EQ(*first, MachineIdentifierSystemd::formatUuid(expected));
}
