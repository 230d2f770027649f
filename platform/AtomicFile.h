#pragma once

// Durable replacement of a whole file. After a crash or a power loss at any moment the path holds
// either its old content (or nothing, when there was no file) or the complete new content, never
// a mixture: the content goes to a temporary file in the same folder, is flushed to disk, is
// renamed over the path, and the folder is flushed so that the rename itself survives.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

namespace fernwick::platform {

// Replaces the file at `path` with `content`. Any thread; blocks on the disk. A symbolic link at
// `path` is followed, so the file it names is replaced and the link stays. A file that is
// replaced keeps its permission bits; a new file gets 0666 less the umask.
// Returns an empty error_code on success, else the system error of the step that failed (the
// folder missing, no space, no permission, ...); on failure the old file is untouched and no
// temporary file is left behind.
[[nodiscard]] std::error_code writeFileAtomically(
    std::filesystem::path const& path, std::span<std::byte const> content);
[[nodiscard]] std::error_code writeFileAtomically(std::filesystem::path const& path, std::string_view content);

// Flushes a folder's entries (creations, renames, removals in it) to disk. Any thread.
[[nodiscard]] std::error_code syncFolder(std::filesystem::path const& folder);

}
