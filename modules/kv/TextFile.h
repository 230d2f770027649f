#pragma once

// Reading a store file (the manifest or a value file) as text. The store writes UTF-8 without a
// byte-order mark; a file in another encoding is reported, not converted.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace fernwick::storage::kv {

// How a file's encoding is told: a byte-order mark names UTF-8, UTF-16 or UTF-32; without one,
// text that is valid UTF-8 is UTF-8 and anything else is taken as ISO-8859-1, which every byte
// sequence is. The numbers are the IANA character-set MIBenum values.
enum class TextEncoding : int {
    Utf8 = 106,
    Latin1 = 4,
    Utf16BigEndian = 1013,
    Utf16LittleEndian = 1014,
    Utf32BigEndian = 1018,
    Utf32LittleEndian = 1019,
};

struct TextFileResult {
    enum class Status { Text, Missing, ReadFailed, WrongEncoding };
    Status status = Status::Missing;
    // The UTF-8 text without a byte-order mark, for Status::Text.
    std::string text;
    // The system error, for Status::ReadFailed.
    std::error_code error;
    // The detected encoding, for Status::WrongEncoding.
    TextEncoding encoding = TextEncoding::Utf8;
};

// Reads the whole file at `path`. A missing file is Status::Missing, not an error.
[[nodiscard]] TextFileResult readTextFile(std::filesystem::path const& path);

// The length of well-formed UTF-8 text in UTF-16 code units: characters outside the Basic
// Multilingual Plane count two.
[[nodiscard]] std::size_t utf16Length(std::string_view utf8);

}
