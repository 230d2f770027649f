#include "web/TextCodec.h"

#include <cstring>

namespace fernwick::host::web {

namespace {

    constexpr char16_t replacement = 0xfffd;

    bool isHighSurrogate(char16_t unit) { return unit >= 0xd800 && unit <= 0xdbff; }
    bool isLowSurrogate(char16_t unit) { return unit >= 0xdc00 && unit <= 0xdfff; }

    // Whether the four UTF-16 units at `in` are all ASCII.
    bool fourAscii(char16_t const* in)
    {
        std::uint64_t word;
        std::memcpy(&word, in, sizeof word);
        return (word & 0xff80ff80ff80ff80ull) == 0;
    }

    // Whether the eight bytes at `in` are all ASCII.
    bool eightAscii(unsigned char const* in)
    {
        std::uint64_t word;
        std::memcpy(&word, in, sizeof word);
        return (word & 0x8080808080808080ull) == 0;
    }

    // Writes one code point; answers the bytes written.
    std::size_t putCodePoint(char32_t c, unsigned char* out)
    {
        if (c < 0x80) {
            out[0] = static_cast<unsigned char>(c);
            return 1;
        }
        if (c < 0x800) {
            out[0] = static_cast<unsigned char>(0xc0 | (c >> 6));
            out[1] = static_cast<unsigned char>(0x80 | (c & 0x3f));
            return 2;
        }
        if (c < 0x10000) {
            out[0] = static_cast<unsigned char>(0xe0 | (c >> 12));
            out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3f));
            out[2] = static_cast<unsigned char>(0x80 | (c & 0x3f));
            return 3;
        }
        out[0] = static_cast<unsigned char>(0xf0 | (c >> 18));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3f));
        out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3f));
        out[3] = static_cast<unsigned char>(0x80 | (c & 0x3f));
        return 4;
    }

    // The code point that starts at text[i], and how many units it takes (a lone surrogate is
    // U+FFFD in one unit).
    char32_t codePointAt(std::u16string_view text, std::size_t i, std::size_t& units)
    {
        char16_t const unit = text[i];
        units = 1;
        if (isHighSurrogate(unit)) {
            if (i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
                units = 2;
                return 0x10000 + ((char32_t(unit) - 0xd800) << 10) + (char32_t(text[i + 1]) - 0xdc00);
            }
            return replacement;
        }
        if (isLowSurrogate(unit))
            return replacement;
        return unit;
    }

}

std::size_t encodeUtf8(std::u16string_view text, unsigned char* out)
{
    unsigned char* const start = out;
    std::size_t i = 0;
    std::size_t const n = text.size();
    char16_t const* in = text.data();
    while (i < n) {
        while (i + 4 <= n && fourAscii(in + i)) {
            out[0] = static_cast<unsigned char>(in[i]);
            out[1] = static_cast<unsigned char>(in[i + 1]);
            out[2] = static_cast<unsigned char>(in[i + 2]);
            out[3] = static_cast<unsigned char>(in[i + 3]);
            out += 4;
            i += 4;
        }
        if (i >= n)
            break;
        std::size_t units = 0;
        out += putCodePoint(codePointAt(text, i, units), out);
        i += units;
    }
    return static_cast<std::size_t>(out - start);
}

EncodeIntoResult encodeUtf8Into(std::u16string_view text, std::span<unsigned char> out)
{
    EncodeIntoResult result;
    unsigned char buffer[4];
    while (result.read < text.size()) {
        std::size_t units = 0;
        char32_t const c = codePointAt(text, result.read, units);
        std::size_t const length = putCodePoint(c, buffer);
        if (result.written + length > out.size())
            break;
        std::memcpy(out.data() + result.written, buffer, length);
        result.written += length;
        result.read += units;
    }
    return result;
}

std::ptrdiff_t Utf8Decoder::decode(
    std::span<unsigned char const> bytes, Pending& pending, ErrorMode mode, End end, char16_t* out)
{
    char16_t* const start = out;
    bool const fatal = mode == ErrorMode::Fatal;

    // The standard's decoder: the character being read and the range its next byte must lie in.
    char32_t codePoint = 0;
    unsigned needed = 0;
    unsigned seen = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xbf;
    std::array<unsigned char, 3> sequence {};

    // Runs one byte through the decoder; answers false on a fatal error. A byte that breaks a
    // sequence ends it with U+FFFD and is read again as the start of the next.
    auto step = [&](unsigned char byte) -> bool {
        for (;;) {
            if (needed == 0) {
                if (byte < 0x80) {
                    *out++ = byte;
                } else if (byte >= 0xc2 && byte <= 0xdf) {
                    needed = 1;
                    codePoint = byte & 0x1f;
                } else if (byte >= 0xe0 && byte <= 0xef) {
                    if (byte == 0xe0)
                        lower = 0xa0;
                    if (byte == 0xed)
                        upper = 0x9f;
                    needed = 2;
                    codePoint = byte & 0xf;
                } else if (byte >= 0xf0 && byte <= 0xf4) {
                    if (byte == 0xf0)
                        lower = 0x90;
                    if (byte == 0xf4)
                        upper = 0x8f;
                    needed = 3;
                    codePoint = byte & 0x7;
                } else {
                    if (fatal)
                        return false;
                    *out++ = replacement;
                    return true;
                }
                if (needed)
                    sequence[0] = byte;
                return true;
            }
            if (byte < lower || byte > upper) {
                codePoint = 0;
                needed = 0;
                seen = 0;
                lower = 0x80;
                upper = 0xbf;
                if (fatal)
                    return false;
                *out++ = replacement;
                continue; // read the byte again
            }
            lower = 0x80;
            upper = 0xbf;
            codePoint = (codePoint << 6) | (byte & 0x3f);
            if (++seen < needed) {
                sequence[seen] = byte;
                return true;
            }
            if (codePoint < 0x10000) {
                *out++ = static_cast<char16_t>(codePoint);
            } else {
                codePoint -= 0x10000;
                *out++ = static_cast<char16_t>(0xd800 + (codePoint >> 10));
                *out++ = static_cast<char16_t>(0xdc00 + (codePoint & 0x3ff));
            }
            codePoint = 0;
            needed = 0;
            seen = 0;
            return true;
        }
    };

    auto fail = [&] {
        pending.count = 0;
        return failed;
    };

    // The pending bytes are a valid start of a character: they only restore the state.
    for (std::size_t i = 0; i < pending.count; ++i) {
        if (!step(pending.bytes[i]))
            return fail();
    }
    pending.count = 0;

    unsigned char const* in = bytes.data();
    std::size_t const n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (needed == 0) {
            while (i + 8 <= n && eightAscii(in + i)) {
                for (int k = 0; k < 8; ++k)
                    out[k] = in[i + k];
                out += 8;
                i += 8;
            }
            while (i < n && in[i] < 0x80)
                *out++ = in[i++];
            if (i >= n)
                break;
        }
        if (!step(in[i++]))
            return fail();
    }

    if (needed != 0) {
        if (end == End::More) {
            pending.count = seen + 1;
            for (std::size_t k = 0; k < pending.count; ++k)
                pending.bytes[k] = sequence[k];
        } else {
            if (fatal)
                return fail();
            *out++ = replacement;
        }
    }
    return out - start;
}

}
