#include "host/Utf8.h"

#include <cstdint>
#include <cstring>

namespace fernwick::host {

Utf8Sequence decodeUtf8(std::string_view bytes)
{
    auto const* p = reinterpret_cast<unsigned char const*>(bytes.data());
    std::size_t const available = bytes.size();
    unsigned char const lead = p[0];
    if (lead < 0x80)
        return { lead, 1, true };
    int length;
    char32_t code;
    // The range the second byte must be in: narrower than 80..BF after E0 and F0 (overlong
    // forms), ED (surrogates) and F4 (past U+10FFFF).
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0f;
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    } else {
        return { 0xfffd, 1, false }; // a continuation byte, C0, C1 or F5..FF
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= available)
            return { 0xfffd, static_cast<std::size_t>(i), false };
        unsigned char const next = p[i];
        bool const fits = i == 1 ? next >= low && next <= high : (next & 0xc0) == 0x80;
        if (!fits)
            return { 0xfffd, static_cast<std::size_t>(i), false };
        code = (code << 6) | (next & 0x3f);
    }
    return { code, static_cast<std::size_t>(length), true };
}

bool isValidUtf8(std::string_view bytes)
{
    auto const* p = bytes.data();
    auto const* end = p + bytes.size();
    while (p < end) {
        // Runs of ASCII, eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            if (chunk & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == end)
            break;
        if (static_cast<unsigned char>(*p) < 0x80) {
            ++p;
            continue;
        }
        auto const sequence = decodeUtf8({ p, static_cast<std::size_t>(end - p) });
        if (!sequence.valid)
            return false;
        p += sequence.length;
    }
    return true;
}

}
