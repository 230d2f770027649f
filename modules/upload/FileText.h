#pragma once

// The Base64 text of a file's content, made while the file is read.

#include "modules/upload/TransferBuffer.h"

#include <cstddef>
#include <filesystem>
#include <optional>

namespace fernwick::modules {

// Bytes read and encoded per round: a multiple of three, so that the texts of whole rounds join
// without padding, and small enough to stay in the processor's cache between read and encoding.
inline constexpr std::size_t fileTextRoundBytes = std::size_t { 3 } << 20;

// The single-line Base64 text of the whole content of the regular file at `path`, or no value
// when it cannot be opened or read, or is not a regular file (a device or pipe may never end, a
// folder has no content). A file that grows or shrinks while it is read gives the text of what
// was read up to its end. `roundBytes` is rounded down to a multiple of three (at least three);
// tests pass small values to cross many round boundaries with small files.
[[nodiscard]] std::optional<TransferBuffer::Text> base64TextOfFile(
    std::filesystem::path const& path, std::size_t roundBytes = fileTextRoundBytes);

}
