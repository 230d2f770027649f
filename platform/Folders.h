#pragma once

// The folders and settings the application uses, on the XDG layout:
//   application support  $XDG_DATA_HOME (default ~/.local/share)
//   library              <application support>/<app id>: the app's data folder (AppIdentity.h),
//                        <application support>/com.tovrel.Fernwick for the Fernwick app
//   documents            the XDG documents folder (default ~/Documents)
//   shared (app group)   <application support>/<AppGroupName>
//   resources            Resources/ beside the executable, else ../share/fernwick of its prefix
// Every call reads the environment anew, so a test may point HOME and XDG_* elsewhere.

#include <filesystem>
#include <optional>
#include <string>

namespace fernwick::platform {

// The file in the resource folder that holds the app's settings and identity.
inline constexpr char const* infoFileName = "Info.json";

[[nodiscard]] std::filesystem::path homeFolder();
[[nodiscard]] std::filesystem::path applicationSupportFolder();
// The running app's own folder (appIdentity()'s id): its key-value store, its Library, its cookie
// jar and its single-instance lock. Not created here.
[[nodiscard]] std::filesystem::path libraryFolder();
[[nodiscard]] std::filesystem::path documentsFolder();
// No value when "AppGroupName" is not set in Info.json.
[[nodiscard]] std::optional<std::filesystem::path> sharedFolder();

// The application's resource folder, found from the executable's own location.
[[nodiscard]] std::filesystem::path resourceFolder();
// Points resourceFolder() at `folder` (empty to go back to the executable's). For tests.
void overrideResourceFolder(std::filesystem::path folder);

// Values of Info.json in the resource folder; no value when the file, the key or the type is
// missing.
[[nodiscard]] std::optional<bool> infoBool(std::string const& key);
[[nodiscard]] std::optional<std::string> infoString(std::string const& key);
[[nodiscard]] std::optional<double> infoNumber(std::string const& key);

enum class Backup { Include, Exclude };
// Sets the freedesktop backup attribute (user.xdg.robots.backup) of `path`: "false" to exclude
// it, removed to include it. Returns false when the file system refuses.
bool setBackupAttribute(std::filesystem::path const& path, Backup backup);
// True when `path` carries the exclude-from-backup attribute.
[[nodiscard]] bool isExcludedFromBackup(std::filesystem::path const& path);

}
