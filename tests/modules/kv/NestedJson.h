#pragma once

// Deeply nested JSON texts, for the tests of the merge's depth bound and for fuzzers that start
// from them.

#include <cstddef>
#include <string>
#include <string_view>

namespace fernwick::test::kv {

// `depth` objects, each the only member "a" of the one around it, with 1 at the centre:
// {"a":{"a":...1...}}.
inline std::string nestedJsonObject(std::size_t depth, std::string_view centre = "1")
{
    std::string text;
    text.reserve(depth * 6 + centre.size());
    for (std::size_t i = 0; i < depth; ++i)
        text += "{\"a\":";
    text += centre;
    text.append(depth, '}');
    return text;
}

// `depth` arrays, one inside the other: [[[...]]].
inline std::string nestedJsonArray(std::size_t depth)
{
    std::string text(depth, '[');
    text.append(depth, ']');
    return text;
}

}
