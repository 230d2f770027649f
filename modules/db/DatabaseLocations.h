#pragma once

// Where the script's databases live: the location names the script uses ("docs", "libs",
// "nosync", "shared") and the folders they stand for, the resource folder that pre-populated
// databases ship in, and the rules that keep a name or a relative path inside its folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fernwick::storage {

inline constexpr char const* defaultDatabaseLocation = "nosync";

struct DatabaseLocations {
    std::filesystem::path documents;
    std::filesystem::path library;
    // The "LocalDatabase" folder in the library folder, or the library folder itself when that
    // folder could not be created.
    std::filesystem::path noSync;
    // Only when Info.json names an application group.
    std::optional<std::filesystem::path> shared;
    // The application's resource folder, where pre-populated databases ship.
    std::filesystem::path resources;

    // Builds the table from the user's folders. Creates the library folder and its
    // "LocalDatabase" folder (excluded from backup) when they are missing; failures are logged
    // and leave "nosync" standing for the library folder. Any thread.
    static DatabaseLocations fromSystem();

    // The folder of a location name; no value for a name the table does not have.
    [[nodiscard]] std::optional<std::filesystem::path> folder(std::string_view location) const;
};

enum class AssetPath { None, Empty, File, Refused };

// What the script's "assetFilename" option names for the database `name`: a file path, no asset
// (the option is absent), the empty path (the empty string, which names no file), or a path that
// would leave its folder and is refused.
struct AssetChoice {
    AssetPath kind = AssetPath::None;
    std::filesystem::path file;

    [[nodiscard]] bool isFile() const { return kind == AssetPath::File; }
};

[[nodiscard]] AssetChoice assetFor(
    DatabaseLocations const&, std::optional<std::string> const& assetFilename, std::string const& databaseName);

// True when `name` can be one path component inside a folder: not empty, no "/", not "." or
// "..", no NUL.
[[nodiscard]] bool isSafeFileName(std::string_view name);

// `relative` below `folder`, when every component of it stays inside: not absolute, no ".."
// component, no NUL, not empty. No value otherwise.
[[nodiscard]] std::optional<std::filesystem::path> pathInside(
    std::filesystem::path const& folder, std::string_view relative);

}
