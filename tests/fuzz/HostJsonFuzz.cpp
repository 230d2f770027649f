// The host's JSON reader: any bytes, with and without the script's markers. What it reads must
// write out as JSON that reads back to the same value. Beyond that, properties that the reader's
// past faults broke, so that their inputs in the corpus fail the replay should one come back:
// - a control character outside a string escape (a NUL among them) is never JSON;
// - every text read is well-formed UTF-8 (lone surrogates become U+FFFD);
// - whether a text is JSON does not depend on the depth from which nesting is skipped;
// - a number reads as the C library reads it (huge ones as infinities, tiny ones as zeros).

#include "FuzzCheck.h"
#include "host/Json.h"
#include "host/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using fernwick::host::Value;

bool hasBareControlCharacter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto const byte = static_cast<unsigned char>(c);
        return byte < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
}

bool allTextIsUtf8(Value const& value)
{
    if (value.isString())
        return fernwick::host::isValidUtf8(value.asString());
    if (value.isArray())
        return std::all_of(value.asArray().begin(), value.asArray().end(), allTextIsUtf8);
    if (value.isObject()) {
        return std::all_of(value.asObject().begin(), value.asObject().end(),
            [](auto const& entry) { return fernwick::host::isValidUtf8(entry.first) && allTextIsUtf8(entry.second); });
    }
    return true;
}

std::string_view trimmed(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t\n\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\n\r") - first + 1);
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace fernwick::host;
    std::string_view text(reinterpret_cast<char const*>(data), size);
    auto marked = parseJson(text, JsonMarkers::Script);
    auto value = parseJson(text);
    FUZZ_CHECK(marked.has_value() == value.has_value());
    if (!value)
        return 0;
    FUZZ_CHECK(!hasBareControlCharacter(text));
    FUZZ_CHECK(allTextIsUtf8(*value) && allTextIsUtf8(*marked));
    // Depth 1 skips every nested array and object, 1024 reads them (as deep as a fuzzer's input
    // goes in practice without exhausting the stack).
    FUZZ_CHECK(parseJson(text, JsonMarkers::None, { 1 }).has_value());
    FUZZ_CHECK(parseJson(text, JsonMarkers::None, { 1024 }).has_value());
    if (value->isNumber()) {
        std::string const number(trimmed(text));
        FUZZ_CHECK(value->asDouble() == std::strtod(number.c_str(), nullptr));
    }
    std::string written;
    if (appendJson(*value, written)) {
        auto again = parseJson(written);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(*again == *value);
    }
    return 0;
}
