// The strict Base64 decoder: what it accepts must encode back to exactly the same text, and any
// bytes must survive an encode and decode.

#include "FuzzCheck.h"
#include "host/Base64.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<char const*>(data), size);
    if (auto decoded = fernwick::host::base64DecodeStrict(text))
        FUZZ_CHECK(fernwick::host::base64Encode(*decoded) == text);

    auto encoded = fernwick::host::base64Encode(text);
    FUZZ_CHECK(encoded.size() == fernwick::host::base64EncodedLength(size));
    auto back = fernwick::host::base64DecodeStrict(encoded);
    FUZZ_CHECK(back && std::string_view(reinterpret_cast<char const*>(back->data()), back->size()) == text);
    return 0;
}
