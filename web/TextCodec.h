#pragma once

// UTF-8 encoding and decoding as the WHATWG Encoding standard defines them for TextEncoder and
// TextDecoder: unpaired surrogates encode as U+FFFD; a malformed byte sequence decodes to one
// U+FFFD per maximal invalid subpart, or is an error in fatal mode.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace fernwick::host::web {

// The most UTF-8 bytes that `units` UTF-16 code units can give.
[[nodiscard]] constexpr std::size_t utf8CapacityFor(std::size_t units) { return units * 3; }

// Writes the UTF-8 form of `text` to `out` (at least utf8CapacityFor(text.size()) bytes);
// answers the number of bytes written.
std::size_t encodeUtf8(std::u16string_view text, unsigned char* out);

struct EncodeIntoResult {
    std::size_t read = 0; // UTF-16 code units consumed
    std::size_t written = 0; // bytes written
};

// Encodes as much of `text` as fits in `out`, whole characters only.
EncodeIntoResult encodeUtf8Into(std::u16string_view text, std::span<unsigned char> out);

// A UTF-8 decoder that may be fed in pieces: the bytes of a character cut by a piece's end are
// kept until the next piece.
class Utf8Decoder {
public:
    enum class ErrorMode { Replace, Fatal };
    enum class End { More, Last };

    // The bytes of an unfinished character, to keep between calls (at most three).
    struct Pending {
        std::array<unsigned char, 3> bytes {};
        std::size_t count = 0;
    };

    // Decodes `bytes` after `pending`, writing UTF-16 to `out`, which must hold
    // bytes.size() + pending.count + 1 units. Answers the number of units written, or no value
    // for a malformed sequence in fatal mode (then `pending` is emptied). With End::Last an
    // unfinished character at the end is malformed; with End::More it stays in `pending`.
    [[nodiscard]] static std::ptrdiff_t decode(
        std::span<unsigned char const> bytes, Pending& pending, ErrorMode, End, char16_t* out);
    static constexpr std::ptrdiff_t failed = -1;
};

}
