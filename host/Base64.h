#pragma once

// Base64 text in the standard alphabet (RFC 4648) with its "=" padding, on one line.
//
// The encoder is the one every module uses for content handed to the script (uploaded files,
// keys, signatures); it picks a vectorised path on processors that have one. The decoder is
// strict: the whole text must be Base64 and nothing else.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fernwick::host {

// The number of characters that encoding `byteCount` bytes gives.
[[nodiscard]] constexpr std::size_t base64EncodedLength(std::size_t byteCount) { return (byteCount + 2) / 3 * 4; }

// Writes the text for `bytes` to `out`, which must hold base64EncodedLength(bytes.size())
// characters. No terminating NUL is written.
void base64EncodeTo(std::span<unsigned char const> bytes, char* out);

// The text for `bytes`, without line breaks.
[[nodiscard]] std::string base64Encode(std::span<unsigned char const> bytes);
[[nodiscard]] std::string base64Encode(std::string_view bytes);

// The bytes of `text`, or no value when `text` is not Base64: its length must be a multiple of
// four, every character must be of the alphabet, and "=" may only end it (once or twice, as the
// padding of the last group). A line break, a blank or any other character anywhere makes the
// whole text undecodable. The empty text decodes to no bytes.
[[nodiscard]] std::optional<std::vector<unsigned char>> base64DecodeStrict(std::string_view text);

}
