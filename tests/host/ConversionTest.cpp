// Values crossing between the script and native code.

#include "host/JsConvert.h"
#include "support/ScriptHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

using namespace fernwick;
using host::Arguments;
using host::Promise;
using host::Value;

namespace {

std::mutex seenMutex;
std::vector<Value> seen;

class Echo final : public host::Module {
public:
    std::vector<host::MethodRecord> methods() override
    {
        return { host::promiseMethod("Echo:(id)value resolver:(Resolve)r rejecter:(Reject)j", this, &Echo::echo),
            host::promiseMethod("Give:(id)index resolver:(Resolve)r rejecter:(Reject)j", this, &Echo::give),
            host::promiseMethod("Many:(id)count resolver:(Resolve)r rejecter:(Reject)j", this, &Echo::many),
            host::callbackMethod(
                "ManyBack:(id)count callback:(Callback)c", this, &Echo::manyBack, host::CallbackCount::One),
            host::callbackMethod("PartsBack:(id)count parts:(id)parts callback:(Callback)c", this, &Echo::partsBack,
                host::CallbackCount::One) };
    }
    void echo(Arguments args, Promise promise)
    {
        {
            std::lock_guard lock(seenMutex);
            seen.push_back(args[0]);
        }
        promise.resolve(args[0]);
    }
    // A large answer: enough objects that the collector runs while it is converted.
    static host::Array manyObjects(std::int64_t count)
    {
        host::Array items;
        for (std::int64_t i = 0; i < count; ++i)
            items.push_back(Value(host::Object { { "i", Value(i) }, { "text", Value("entry " + std::to_string(i)) } }));
        return items;
    }
    void many(Arguments args, Promise promise) { promise.resolve(Value(manyObjects(args[0].asInteger()))); }
    void manyBack(Arguments args, host::Callback callback, host::Callback)
    {
        auto items = manyObjects(args[0].asInteger());
        callback(std::vector<Value>(items.begin(), items.end()));
    }
    // The same objects in `parts` arrays of equal length, one array per callback argument.
    void partsBack(Arguments args, host::Callback callback, host::Callback)
    {
        auto items = manyObjects(args[0].asInteger());
        auto const parts = static_cast<std::size_t>(args[1].asInteger());
        auto const each = static_cast<std::ptrdiff_t>(items.size() / parts);
        std::vector<Value> values;
        for (std::size_t part = 0; part < parts; ++part) {
            auto const first = items.begin() + static_cast<std::ptrdiff_t>(part) * each;
            values.emplace_back(host::Array(first, first + each));
        }
        callback(std::move(values));
    }

    // Values made natively, for the native-to-script direction.
    void give(Arguments args, Promise promise)
    {
        static std::vector<Value> const values = {
            Value(std::string("nul\0inside", 10)),
            Value("naïve ☃ 𝄞"),
            Value(std::int64_t { 1 } << 53),
            Value(host::Object { { "nested", Value(host::Array { Value(host::Null {}), Value(true), Value(1.5) }) } }),
        };
        promise.resolve(values.at(static_cast<std::size_t>(args[0].asInteger())));
    }
};

Value echoed(test::ScriptHarness& harness, std::string const& expression)
{
    {
        std::lock_guard lock(seenMutex);
        seen.clear();
    }
    auto result = harness.await("modules.Echo.Echo(" + expression + ")");
    EXPECT_TRUE(result.settled && !result.rejected) << expression;
    std::lock_guard lock(seenMutex);
    return seen.empty() ? Value(host::Object { { "missing", Value(true) } }) : seen.front();
}

}

TEST(Conversion, NumbersKeepWhetherTheyAreIntegers)
{
    test::ScriptHarness harness({ test::moduleClass<Echo>("Echo") });
    struct Case {
        char const* expression;
        Value::Kind kind;
        bool int32;
    };
    Case const cases[] = {
        { "7", Value::Kind::Integer, true },
        { "-2147483648", Value::Kind::Integer, true },
        { "2147483648", Value::Kind::Integer, false },
        { "Math.pow(2, 40)", Value::Kind::Integer, false },
        { "7.5", Value::Kind::Double, false },
        { "-0", Value::Kind::Double, false },
        { "NaN", Value::Kind::Double, false },
        { "Infinity", Value::Kind::Double, false },
        { "1e300", Value::Kind::Double, false },
    };
    for (auto const& c : cases) {
        auto value = echoed(harness, c.expression);
        EXPECT_EQ(value.kind(), c.kind) << c.expression;
        EXPECT_EQ(value.isInt32(), c.int32) << c.expression;
    }
    EXPECT_EQ(echoed(harness, "Math.pow(2, 40)").asInteger(), std::int64_t { 1 } << 40);
}

TEST(Conversion, NullArgumentArrivesAbsentButNestedNullsStay)
{
    test::ScriptHarness harness({ test::moduleClass<Echo>("Echo") });
    EXPECT_TRUE(echoed(harness, "null").isUndefined());
    EXPECT_TRUE(echoed(harness, "").isUndefined());
    auto nested = echoed(harness, "{ a: null, b: [null, 1], c: undefined, f: function () {} }");
    ASSERT_TRUE(nested.isObject());
    EXPECT_TRUE(nested.asObject().find("a")->isNull());
    EXPECT_EQ(*nested.asObject().find("b"), Value(host::Array { Value(host::Null {}), Value(1) }));
    EXPECT_TRUE(nested.asObject().find("c")->isUndefined());
    EXPECT_TRUE(nested.asObject().find("f")->isUndefined());
}

TEST(Conversion, StringsAndStructuresRoundTrip)
{
    test::ScriptHarness harness({ test::moduleClass<Echo>("Echo") });
    EXPECT_EQ(echoed(harness, "'naïve ☃ 𝄞'"), Value("naïve ☃ 𝄞"));
    EXPECT_EQ(echoed(harness, "'a\\u0000b'"), Value(std::string("a\0b", 3)));
    EXPECT_EQ(echoed(harness, "{ list: [1, 'two', true], inner: { x: 1.25 } }"),
        Value(host::Object { { "list", Value(host::Array { 1, "two", true }) },
            { "inner", Value(host::Object { { "x", Value(1.25) } }) } }));

    // Native to script: the script sees the same text and structure.
    auto checks = harness.await("Promise.all([0, 1, 2, 3].map(function (i) { return modules.Echo.Give(i); }))"
                                ".then(function (v) { return [v[0].length, v[0].charCodeAt(3), v[1] === 'naïve ☃ 𝄞',"
                                " v[2] === 9007199254740992, v[3].nested[0] === null, v[3].nested[2]]; })");
    EXPECT_EQ(checks.value, Value(host::Array { 10, 0, true, true, true, Value(1.5) }));
}

TEST(Conversion, CyclicObjectsStopInsteadOfRecursingForever)
{
    test::ScriptHarness harness({ test::moduleClass<Echo>("Echo") });
    auto value = echoed(harness, "(function () { var o = { name: 'loop' }; o.self = o; return o; })()");
    ASSERT_TRUE(value.isObject());
    EXPECT_EQ(*value.asObject().find("name"), Value("loop"));
}

TEST(Conversion, LargeAnswersSurviveCollectionsWhileTheyAreBuilt)
{
    test::ScriptHarness harness({ test::moduleClass<Echo>("Echo") });
    auto const check
        = "function (items) {"
          "  for (var i = 0; i < items.length; i++)"
          "    if (!items[i] || items[i].i !== i || items[i].text !== 'entry ' + i) return 'bad entry ' + i;"
          "  return items.length;"
          "}";
    auto promised = harness.await("modules.Echo.Many(200000).then(" + std::string(check) + ")");
    EXPECT_EQ(promised.value, Value(200000));
    auto calledBack = harness.await("new Promise(function (resolve) { modules.Echo.ManyBack(50000, function () {"
                                    "  resolve(("
        + std::string(check) + ")(Array.from(arguments))); }); })");
    EXPECT_EQ(calledBack.value, Value(50000));
    // A few large arguments: converting each later one collects while the earlier ones wait.
    struct Case {
        int count;
        int parts;
    };
    for (auto const& [count, parts] : { Case { 200000, 2 }, Case { 200000, 8 }, Case { 80, 8 } }) {
        auto const call = "modules.Echo.PartsBack(" + std::to_string(count) + ", " + std::to_string(parts)
            + ", function () { resolve(arguments.length === " + std::to_string(parts) + " && (" + std::string(check)
            + ")([].concat.apply([], Array.from(arguments)))); })";
        auto answer = harness.await("new Promise(function (resolve) { " + call + "; })");
        EXPECT_EQ(answer.value, Value(count)) << parts << " arguments of " << count / parts << " objects";
    }
}

TEST(Conversion, NestedValuesThatJsonCannotSayArriveAsTheyAre)
{
    test::ScriptHarness harness({ test::moduleClass<Echo>("Echo") });
    auto value = echoed(harness,
        "{ list: [NaN, -0, Infinity, -Infinity, undefined, function () {}, '\\u0000u', null, 7, 7.5, , 'é'],"
        "  date: new Date(0), missing: undefined }");
    ASSERT_TRUE(value.isObject());
    auto const& list = value.asObject().find("list")->asArray();
    ASSERT_EQ(list.size(), 12u);
    EXPECT_TRUE(list[0].isDouble() && std::isnan(list[0].asDouble()));
    EXPECT_TRUE(list[1].isDouble() && std::signbit(list[1].asDouble()));
    EXPECT_EQ(list[2].asDouble(), INFINITY);
    EXPECT_EQ(list[3].asDouble(), -INFINITY);
    EXPECT_TRUE(list[4].isUndefined());
    EXPECT_TRUE(list[5].isUndefined());
    EXPECT_EQ(list[6], Value(std::string("\0u", 2)));
    EXPECT_TRUE(list[7].isNull());
    EXPECT_EQ(list[8], Value(7));
    EXPECT_EQ(list[9], Value(7.5));
    EXPECT_TRUE(list[10].isUndefined()); // a hole
    EXPECT_EQ(list[11], Value("é"));
    // A Date crosses as its JSON form.
    EXPECT_EQ(*value.asObject().find("date"), Value("1970-01-01T00:00:00.000Z"));
    ASSERT_TRUE(value.asObject().contains("missing"));
    EXPECT_TRUE(value.asObject().find("missing")->isUndefined());

    // Native to script, with values only the property-by-property path can make.
    auto back = harness.await("modules.Echo.Echo({ a: [NaN, undefined, 1], b: undefined, c: '\\u0000s' })"
                              ".then(function (v) { return [isNaN(v.a[0]), 1 in v.a, v.a[1] === undefined, 'b' in v,"
                              " v.c.length, v.c.charCodeAt(0)]; })");
    EXPECT_EQ(back.value, Value(host::Array { true, true, true, true, 2, 0 }));
}

// Native text that holds a NUL reaches the engine through our own UTF-8 decoder: ill-formed
// sequences become U+FFFD (one for each longest well-formed beginning), never a code unit made up
// from bits past U+10FFFF, a surrogate or an overlong form.
TEST(Conversion, IllFormedUtf8BecomesReplacementCharacters)
{
    struct Case {
        char const* name;
        std::string bytes; // after a leading NUL
        std::vector<JSChar> units;
    };
    constexpr JSChar bad = 0xFFFD;
    Case const cases[] = {
        { "two bytes", "\xc3\xa9", { 0xE9 } },
        { "four bytes", "\xf0\x9d\x84\x9e", { 0xD834, 0xDD1E } },
        { "last code point", "\xf4\x8f\xbf\xbf", { 0xDBFF, 0xDFFF } },
        { "lead F5", "\xf5\x80\x80\x80", { bad, bad, bad, bad } },
        { "lead F7", "\xf7\xbf\xbf\xbf", { bad, bad, bad, bad } },
        { "past U+10FFFF", "\xf4\x90\x80\x80", { bad, bad, bad, bad } },
        { "surrogate", "\xed\xa0\x80", { bad, bad, bad } },
        { "overlong", "\xc0\xaf", { bad, bad } },
        { "overlong three", "\xe0\x80\xaf", { bad, bad, bad } },
        { "cut off", "\xe2\x82", { bad } },
        { "cut off then ASCII", "\xf0\x9f\x98x", { bad, 'x' } },
        { "lone continuation", "\x80", { bad } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        host::js::String string(std::string(1, '\0') + c.bytes);
        std::vector<JSChar> units(JSStringGetCharactersPtr(string.get()),
            JSStringGetCharactersPtr(string.get()) + JSStringGetLength(string.get()));
        std::vector<JSChar> expected { 0 };
        expected.insert(expected.end(), c.units.begin(), c.units.end());
        EXPECT_EQ(units, expected);
    }
}
