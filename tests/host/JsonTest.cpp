// JSON text to and from host values, as the script host uses it for large values.

#include "host/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace fernwick;
using host::Array;
using host::JsonMarkers;
using host::Object;
using host::Value;

TEST(Json, ReadsValues)
{
    struct Case {
        char const* text;
        Value expected;
    };
    Case const cases[] = {
        { "7", Value(7) },
        { " -12 ", Value(-12) },
        { "7.5", Value(7.5) },
        { "1e300", Value(1e300) },
        { "1E2", Value(100) },
        // Past 15 digits the text goes through a double, as a script number would.
        { "9007199254740993", Value(std::int64_t { 9007199254740992 }) },
        { "1152921504606847000", Value(std::int64_t { 1152921504606846976 }) },
        { "100000000000000000000", Value(1e20) },
        { "true", Value(true) },
        { "null", Value(host::Null {}) },
        { R"("a\"b\\c\/d\n\t\u0041")", Value("a\"b\\c/d\n\tA") },
        { R"("\u00e9\u2603\ud834\udd1e")", Value("é☃𝄞") },
        { R"("naïve")", Value("naïve") },
        // A lone surrogate cannot be UTF-8.
        { R"("x\ud800y\udc00")", Value("x\xEF\xBF\xBDy\xEF\xBF\xBD") },
        { R"("\u0000n-0")", Value(std::string("\0n-0", 4)) },
        { R"([1, "two", [], {}])", Value(Array { 1, "two", Array {}, Object {} }) },
        { R"({"a": 1, "b": {"c": [true]}, "a": 2})",
            Value(Object { { "a", 2 }, { "b", Object { { "c", Array { true } } } } }) },
    };
    for (auto const& c : cases) {
        auto parsed = host::parseJson(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
        EXPECT_EQ(parsed->kind(), c.expected.kind()) << c.text;
    }
    auto negativeZero = host::parseJson("-0");
    ASSERT_TRUE(negativeZero && negativeZero->isDouble());
    EXPECT_TRUE(std::signbit(negativeZero->asDouble()));
}

TEST(Json, RefusesWhatIsNotJson)
{
    for (char const* text : { "", "01", "1.", ".5", "-", "1e", "[1,]", "[1 2]", "{\"a\" 1}", "{a: 1}", "\"open",
             "\"tab\there\"", "\"\\x\"", "\"\\u12\"", "tru", "nul", "[1] 2", "{\"a\":1,}", "[" }) {
        EXPECT_FALSE(host::parseJson(text)) << text;
    }
}

TEST(Json, ScriptMarkersStandForWhatJsonCannotSay)
{
    auto parsed = host::parseJson(R"(["\u0000u", "\u0000nNaN", "\u0000nInfinity", "\u0000n-Infinity", "\u0000n-0",)"
                                  R"( "\u0000s\u0000u", "plain", {"k\u0000u": "\u0000u"}])",
        JsonMarkers::Script);
    ASSERT_TRUE(parsed && parsed->isArray());
    auto const& items = parsed->asArray();
    ASSERT_EQ(items.size(), 8u);
    EXPECT_TRUE(items[0].isUndefined());
    EXPECT_TRUE(std::isnan(items[1].asDouble()));
    EXPECT_EQ(items[2].asDouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(items[3].asDouble(), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(items[4].isDouble() && std::signbit(items[4].asDouble()));
    EXPECT_EQ(items[5], Value(std::string("\0u", 2)));
    EXPECT_EQ(items[6], Value("plain"));
    // Keys are never markers.
    auto const* marked = items[7].asObject().find(std::string_view("k\0u", 3));
    ASSERT_TRUE(marked);
    EXPECT_TRUE(marked->isUndefined());

    // Without markers the same text is just text.
    auto plain = host::parseJson(R"("\u0000u")");
    EXPECT_EQ(*plain, Value(std::string("\0u", 2)));
}

TEST(Json, NestingPastTheLimitBecomesUndefined)
{
    std::string deep;
    for (int i = 0; i < 70; ++i)
        deep += "[";
    deep += "\"]]\"";
    for (int i = 0; i < 70; ++i)
        deep += "]";
    auto parsed = host::parseJson(deep, JsonMarkers::None, { .maxDepth = 64 });
    ASSERT_TRUE(parsed);
    Value const* level = &*parsed;
    int depth = 0;
    while (level->isArray()) {
        ASSERT_EQ(level->asArray().size(), 1u);
        level = &level->asArray().front();
        ++depth;
    }
    EXPECT_EQ(depth, 64);
    EXPECT_TRUE(level->isUndefined());
}

TEST(Json, WritesWhatReadsBackTheSame)
{
    Value const value(Object {
        { "text", "quote \" backslash \\ newline \n nul " + std::string(1, '\0') + " control \x01 snow ☃" },
        { "numbers", Array { 0, -7, std::int64_t { 1 } << 40, 0.1, -0.0, 1e300, 5e-324 } },
        { "flags", Array { true, false, Value(host::Null {}) } },
        { "nested", Object { { "empty", Array {} }, { "object", Object {} } } },
    });
    std::string text;
    ASSERT_TRUE(host::appendJson(value, text));
    auto back = host::parseJson(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, value);
    EXPECT_TRUE(std::signbit(back->asObject().find("numbers")->asArray()[4].asDouble()));
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(Json, RefusesToWriteWhatJsonCannotSay)
{
    Value const cases[] = {
        Value(),
        Value(Array { 1, Value() }),
        Value(Object { { "nan", std::numeric_limits<double>::quiet_NaN() } }),
        Value(Array { std::numeric_limits<double>::infinity() }),
        Value(Array { std::string("\xff") }),
        Value(Object { { std::string("\xc3"), 1 } }),
    };
    for (auto const& value : cases) {
        std::string text;
        EXPECT_FALSE(host::appendJson(value, text));
    }
}

// Why a text is not JSON, and where reading stopped: what a log line says of input it drops.
TEST(Json, MalformedTextSaysWhatAndWhere)
{
    using Kind = host::JsonError::Kind;
    struct Case {
        std::string text;
        Kind kind;
        std::size_t offset;
    };
    Case const cases[] = {
        { "", Kind::UnexpectedEnd, 0 },
        { "[1, 2", Kind::UnexpectedEnd, 5 },
        { "{\"a\": 1,}", Kind::UnexpectedCharacter, 8 },
        { "[1 2]", Kind::UnexpectedCharacter, 3 },
        { "{\"a\" 1}", Kind::UnexpectedCharacter, 5 },
        { "[tru]", Kind::UnexpectedCharacter, 1 },
        { "[01]", Kind::BadNumber, 3 },
        { "[-]", Kind::BadNumber, 2 },
        { "[1.]", Kind::BadNumber, 3 },
        { "[\"a\\x\"]", Kind::BadEscape, 4 },
        { "[\"\\u12G4\"]", Kind::BadEscape, 4 },
        { std::string("[\"a\nb\"]"), Kind::ControlCharacter, 3 },
        { std::string("[\"\xff\"]"), Kind::NotUtf8, 2 },
        { "[1] x", Kind::TrailingText, 4 },
        { "\"open", Kind::UnexpectedEnd, 5 },
    };
    for (auto const& c : cases) {
        auto const read = host::readJson(c.text);
        EXPECT_FALSE(read.value) << c.text;
        EXPECT_EQ(read.error.kind, c.kind) << c.text << ": " << read.error.describe();
        EXPECT_EQ(read.error.offset, c.offset) << c.text << ": " << read.error.describe();
    }
    // Deeper than the limit, the text is still checked, and a fault there is found as well.
    host::JsonLimits const shallow { .maxDepth = 1 };
    auto const deep = host::readJson("[[[1,]]]", host::JsonMarkers::None, shallow);
    EXPECT_EQ(deep.error.kind, Kind::UnexpectedCharacter);
    EXPECT_EQ(deep.error.offset, 5u);
    EXPECT_EQ(host::readJson("[1,\n 2,]").error.describe(), "unexpected character at offset 7");
    EXPECT_EQ(host::readJson("[1]").error.kind, Kind::None);
}

TEST(Json, StringLiteralsEscapeWhatJsonNeeds)
{
    struct Case {
        std::string text;
        host::Solidus solidus;
        char const* expected;
    };
    Case const cases[] = {
        { "plain é", host::Solidus::Plain, "\"plain é\"" },
        { "a/b", host::Solidus::Plain, "\"a/b\"" },
        { "a/b", host::Solidus::Escaped, "\"a\\/b\"" },
        { "q\"b\\", host::Solidus::Plain, "\"q\\\"b\\\\\"" },
        { "\b\f\n\r\t", host::Solidus::Plain, "\"\\b\\f\\n\\r\\t\"" },
        { std::string("\0\x1f", 2), host::Solidus::Escaped, "\"\\u0000\\u001f\"" },
    };
    for (auto const& c : cases) {
        std::string out = "x";
        host::appendJsonString(out, c.text, c.solidus);
        EXPECT_EQ(out, std::string("x") + c.expected) << c.text;
    }
}
