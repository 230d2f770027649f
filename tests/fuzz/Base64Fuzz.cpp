// The strict Base64 decoder: what it accepts encodes back to text of the same length that decodes
// to the same bytes (the decoder, like most, ignores the unused low bits of a padded last group:
// "Ql==" reads as "Qg=="), and any bytes survive an encode and decode.

#include "FuzzCheck.h"
#include "host/Base64.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<char const*>(data), size);
    if (auto decoded = fernwick::host::base64DecodeStrict(text)) {
        auto again = fernwick::host::base64Encode(*decoded);
        FUZZ_CHECK(again.size() == text.size());
        FUZZ_CHECK(fernwick::host::base64DecodeStrict(again) == decoded);
        // Only the last group can differ, and only in its unused bits.
        FUZZ_CHECK(
            again.compare(0, again.size() < 4 ? 0 : again.size() - 4, text, 0, text.size() < 4 ? 0 : text.size() - 4)
            == 0);
    }

    auto encoded = fernwick::host::base64Encode(text);
    FUZZ_CHECK(encoded.size() == fernwick::host::base64EncodedLength(size));
    auto back = fernwick::host::base64DecodeStrict(encoded);
    FUZZ_CHECK(back && std::string_view(reinterpret_cast<char const*>(back->data()), back->size()) == text);
    return 0;
}
