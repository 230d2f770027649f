// The host's JSON reader against a reference reader (nlohmann-json) on hard cases and on a
// generated corpus of valid texts and their mutations: both accept the same texts and read the
// same values. Where the two differ on purpose the reference's answer is adjusted:
// - an escaped lone surrogate is read as U+FFFD (as the engine's own parser takes it), where the
//   reference refuses it;
// - a byte order mark is not JSON (the engine refuses it), where the reference skips it;
// - a number too large for a double is read as an infinity (as the engine reads it), where the
//   reference refuses the text: such texts are left out, and checked on their own below;
// - nesting past the host's depth limit becomes undefined.

#include "host/Json.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace fernwick;
using host::Value;

namespace {

constexpr int depthLimit = 64;

using Reference = nlohmann::ordered_json;

struct ReferenceAnswer {
    bool accepted = false;
    bool skip = false; // a difference on purpose that the comparison cannot express
    Reference value;
};

ReferenceAnswer readReference(std::string const& text)
{
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return { false, false, {} };
    try {
        return { true, false, Reference::parse(text) };
    } catch (nlohmann::json::parse_error const& error) {
        bool const surrogate = std::string(error.what()).find("surrogate") != std::string::npos;
        return { false, surrogate, {} };
    } catch (nlohmann::json::out_of_range const&) {
        return { false, true, {} };
    }
}

// Compares a host value with the reference's; `where` names the place for the message.
::testing::AssertionResult same(Value const& ours, Reference const& theirs, int depth, std::string const& where)
{
    auto differ = [&](std::string const& what) {
        return ::testing::AssertionFailure()
            << where << ": " << what << " (reference "
            << theirs.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << ")";
    };
    if ((theirs.is_array() || theirs.is_object()) && depth >= depthLimit)
        return ours.isUndefined() ? ::testing::AssertionSuccess() : differ("not cut at the depth limit");
    if (theirs.is_null())
        return ours.isNull() ? ::testing::AssertionSuccess() : differ("not null");
    if (theirs.is_boolean())
        return ours.isBool() && ours.asBool() == theirs.get<bool>() ? ::testing::AssertionSuccess() : differ("boolean");
    if (theirs.is_number()) {
        if (!ours.isNumber())
            return differ("not a number");
        double const expected = theirs.get<double>();
        double const got = ours.asDouble();
        if (got != expected && !(std::isnan(got) && std::isnan(expected)))
            return differ("number " + std::to_string(got));
        if (theirs.is_number_float() && std::signbit(got) != std::signbit(expected))
            return differ("sign of zero");
        return ::testing::AssertionSuccess();
    }
    if (theirs.is_string())
        return ours.isString() && ours.asString() == theirs.get_ref<std::string const&>()
            ? ::testing::AssertionSuccess()
            : differ("string");
    if (theirs.is_array()) {
        if (!ours.isArray() || ours.asArray().size() != theirs.size())
            return differ("array");
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            auto result = same(ours.asArray()[i], theirs[i], depth + 1, where + "[" + std::to_string(i) + "]");
            if (!result)
                return result;
        }
        return ::testing::AssertionSuccess();
    }
    if (!ours.isObject() || ours.asObject().size() != theirs.size())
        return differ("object");
    for (auto const& [key, item] : theirs.items()) {
        auto const* mine = ours.asObject().find(key);
        if (!mine)
            return differ("no key " + key);
        auto result = same(*mine, item, depth + 1, where + "." + key);
        if (!result)
            return result;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult agrees(std::string const& text)
{
    auto const reference = readReference(text);
    if (reference.skip)
        return ::testing::AssertionSuccess();
    auto const ours = host::parseJson(text, host::JsonMarkers::None, { .maxDepth = depthLimit });
    if (ours.has_value() != reference.accepted)
        return ::testing::AssertionFailure()
            << (reference.accepted ? "refused" : "accepted") << " what the reference "
            << (reference.accepted ? "accepts" : "refuses") << ": " << ::testing::PrintToString(text.substr(0, 200));
    if (!ours)
        return ::testing::AssertionSuccess();
    auto result = same(*ours, reference.value, 0, "$");
    if (!result)
        result << " in " << ::testing::PrintToString(text.substr(0, 200));
    return result;
}

std::string repeat(std::string const& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Random JSON texts: nested values with awkward numbers, escapes, multi-byte text and blanks.
class Generator {
public:
    explicit Generator(std::uint32_t seed)
        : m_random(seed)
    {
    }

    std::string text() { return blank() + value(0) + blank(); }

    // A valid text changed by a few random edits: most become invalid, some stay valid.
    std::string mutated()
    {
        auto text = this->text();
        static char const pieces[] = "[]{}:,\"\\ 0123456789.eE+-tfnul\x80\xbf\xc0\xc3\xed\xef\xf4\xf5\xff\x01\x7f";
        int const edits = pick(1, 3);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            std::size_t const at = pick(0, static_cast<int>(text.size()) - 1);
            char const piece = pieces[pick(0, sizeof pieces - 2)];
            switch (pick(0, 3)) {
            case 0:
                text[at] = piece;
                break;
            case 1:
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), piece);
                break;
            case 2:
                text.erase(at, 1);
                break;
            default:
                text.resize(at);
                break;
            }
        }
        return text;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    std::string blank()
    {
        static char const* const blanks[] = { "", "", "", " ", "\n", "\t", "\r\n  " };
        return blanks[pick(0, 6)];
    }

    std::string value(int depth)
    {
        int const kind = depth > 70 ? pick(0, 3) : pick(0, depth < 3 ? 6 : 5);
        switch (kind) {
        case 0:
            return number();
        case 1:
            return string();
        case 2: {
            static char const* const literals[] = { "true", "false", "null" };
            return literals[pick(0, 2)];
        }
        case 3:
            return number();
        case 4:
        case 5: {
            // Sometimes a long chain, to pass the depth limit.
            if (pick(0, 20) == 0) {
                int const chain = pick(60, 80);
                return repeat("[", chain) + value(depth + chain) + repeat("]", chain);
            }
            std::string out = "[" + blank();
            int const count = pick(0, 4);
            for (int i = 0; i < count; ++i)
                out += (i ? "," + blank() : "") + value(depth + 1) + blank();
            return out + "]";
        }
        default: {
            std::string out = "{" + blank();
            int const count = pick(0, 4);
            for (int i = 0; i < count; ++i)
                out += (i ? "," : "") + blank() + string() + blank() + ":" + blank() + value(depth + 1);
            return out + "}";
        }
        }
    }

    std::string digits(int low, int high)
    {
        std::string out;
        int const count = pick(low, high);
        for (int i = 0; i < count; ++i)
            out += static_cast<char>('0' + pick(0, 9));
        return out;
    }

    std::string number()
    {
        std::string out = pick(0, 2) == 0 ? "-" : "";
        std::string whole = pick(0, 3) == 0 ? "0" : std::to_string(pick(1, 9)) + digits(0, pick(0, 4) == 0 ? 25 : 6);
        out += whole;
        if (pick(0, 2) == 0)
            out += "." + digits(1, pick(0, 4) == 0 ? 30 : 4);
        if (pick(0, 2) == 0) {
            static char const* const signs[] = { "e", "E", "e+", "e-", "E-" };
            int const exponent = pick(0, 3) == 0 ? pick(280, 420) : pick(0, 30);
            out += std::string(signs[pick(0, 4)]) + std::to_string(exponent);
        }
        return out;
    }

    std::string string()
    {
        static char const* const pieces[] = { "a", "Z", " ", "\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t",
            "\\u0041", "\\u00e9", "\\u2603", "\\ud834\\udd1e", "\\u0000", "\xc3\xa9", "\xe2\x98\x83",
            "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf", "\xef\xbf\xbd", "key", "\\uDBFF\\uDFFF" };
        std::string out = "\"";
        int const count = pick(0, 6);
        for (int i = 0; i < count; ++i)
            out += pieces[pick(0, sizeof pieces / sizeof *pieces - 1)];
        return out + "\"";
    }

    std::mt19937 m_random;
};

}

TEST(JsonDifferential, HardCasesAgreeWithTheReference)
{
    std::vector<std::string> const cases = {
        // Numbers at and past the edges of a double.
        "1e-400",
        "-1e-400",
        "0.0000000000000000000000000000000000001e-300",
        "1e400",
        "-1e400",
        "123456789e-330",
        "2.4703282292062327e-324",
        "2.4703282292062328e-324",
        "4.9406564584124654e-324",
        "1.7976931348623157e308",
        "1.7976931348623159e308",
        "0e999999999999",
        "-0",
        "-0.0",
        "0.1e-999999999999999999",
        "1e000000000000000000001",
        "[1e-400, -1e-400, 1e400]",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775809",
        "18446744073709551616",
        "123456789012345678901234567890",
        "0.1",
        "1.5e+2",
        "01",
        "1.",
        "-",
        "+1",
        ".5",
        "1e",
        // Invalid UTF-8 inside strings, and the well-formed edges.
        "\"\x80\"",
        "\"\xc0\xaf\"",
        "\"\xc3\"",
        "\"\xe0\x80\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xf5\x80\x80\x80\"",
        "\"\xf8\x88\x80\x80\x80\"",
        "\"\xff\"",
        "\"\xe2\x82\"",
        "\"ok\xe2\x82\xac\"",
        "\"\xf4\x8f\xbf\xbf\"",
        "\"\xef\xbb\xbf\"",
        "\xef\xbb\xbf[]",
        // Past the depth limit: still checked in full.
        repeat("[", 64) + "[}" + repeat("]", 64),
        repeat("[", 64) + "[1,,,]" + repeat("]", 64),
        repeat("[", 65) + "1" + repeat("]", 64),
        repeat("[", 65) + "1" + repeat("]", 66),
        repeat("[", 70) + "\"]]\"" + repeat("]", 70),
        repeat("[", 70) + "\"\xff\"" + repeat("]", 70),
        repeat("[", 70) + "1e-400" + repeat("]", 70),
        repeat("[", 70) + "{\"a\" 1}" + repeat("]", 70),
        repeat("[", 70) + "{\"a\":1,}" + repeat("]", 70),
        repeat("[", 70) + "[1 2]" + repeat("]", 70),
        repeat("[", 70) + "tru" + repeat("]", 70),
        repeat("{\"a\":", 80) + "{}" + repeat("}", 80),
        repeat("{\"a\":", 80) + "{" + repeat("}", 80),
        repeat("[{\"k\":", 40) + "0" + repeat("}]", 40),
        repeat("[", 100000) + repeat("]", 100000),
        repeat("[", 100000) + repeat("]", 99999),
        repeat("{\"a\":", 100000) + "1" + repeat("}", 100000),
        // Ordinary refusals.
        "",
        " ",
        "[1,]",
        "{\"a\":1,}",
        "[1 2]",
        "{a:1}",
        "\"\t\"",
        "\"\\x\"",
        "\"\\u12\"",
        "nul",
        "[1] 2",
        "[",
        "]",
    };
    for (auto const& text : cases)
        EXPECT_TRUE(agrees(text));
}

// Past the range of a double: too large is an infinity, too small a zero, each with its sign.
TEST(JsonDifferential, NumbersPastTheRangeOfADouble)
{
    struct Case {
        char const* text;
        double expected;
    };
    double const infinity = std::numeric_limits<double>::infinity();
    Case const cases[] = { { "1e400", infinity }, { "-1e400", -infinity }, { "123456789e999999999999", infinity },
        { "1e-400", 0.0 }, { "-1e-400", -0.0 }, { "0.000001e-320", 0.0 }, { "-99999e-99999999999999", -0.0 } };
    for (auto const& c : cases) {
        auto parsed = host::parseJson(c.text);
        ASSERT_TRUE(parsed && parsed->isNumber()) << c.text;
        EXPECT_EQ(parsed->asDouble(), c.expected) << c.text;
        EXPECT_EQ(std::signbit(parsed->asDouble()), std::signbit(c.expected)) << c.text;
    }
}

TEST(JsonDifferential, GeneratedCorpusAgreesWithTheReference)
{
    Generator generator(20261217);
    int accepted = 0;
    int refused = 0;
    for (int i = 0; i < 20000; ++i) {
        auto const text = i % 2 == 0 ? generator.text() : generator.mutated();
        ASSERT_TRUE(agrees(text)) << "case " << i;
        (host::parseJson(text) ? accepted : refused)++;
    }
    // The corpus exercises both sides.
    EXPECT_GT(accepted, 5000);
    EXPECT_GT(refused, 2000);
}
