// The host's JSON reader: any bytes, with and without the script's markers. What it reads must
// write out as JSON that reads back to the same value.

#include "FuzzCheck.h"
#include "host/Json.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace fernwick::host;
    std::string_view text(reinterpret_cast<char const*>(data), size);
    (void)parseJson(text, JsonMarkers::Script);
    auto value = parseJson(text);
    if (!value)
        return 0;
    std::string written;
    if (appendJson(*value, written)) {
        auto again = parseJson(written);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(*again == *value);
    }
    return 0;
}
