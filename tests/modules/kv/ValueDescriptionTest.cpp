#include "modules/kv/ValueDescription.h"

#include <gtest/gtest.h>

#include <limits>

using namespace fernwick;
using host::Array;
using host::Object;
using host::Value;

// The store's messages show values in this text, so each byte here is what a script reads.
TEST(ValueDescription, SaysWhatJsonCannot)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const infinity = std::numeric_limits<double>::infinity();
    struct Case {
        Value value;
        std::string expected;
    };
    Case const cases[] = {
        { Value(), "undefined" },
        { Array { 1, Value(), "a/b", true }, R"([1,undefined,"a\/b",true])" },
        { Array { nan, -infinity }, "[null,null]" },
        { Array { 7.0, -0.0, 0.5, 1e300, 7 }, "[7.0,-0.0,0.5,1e+300,7]" },
        { Object { { "line\n", std::string("\xff") } }, "{\"line\\n\":\"\xff\"}" },
        { Array { Value() }, "[undefined]" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(storage::kv::describeValue(c.value), c.expected);
}
