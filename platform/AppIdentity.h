#pragma once

// The running app's identity: its reverse-DNS id, display name and icon, read from the keys
// "AppId", "AppName" and "AppIcon" of Info.json, which `fernwick build` writes from package.json.
// Everything that belongs to one app follows the id: its data folder (<application support>/<id>,
// which holds the key-value store, the databases' Library folder, the cookie jar and the
// single-instance lock), the single-instance socket, the keyring items, the device identifier and
// the journal identifier; the window's title, class, icon and menu follow the name. An app that
// declares no id is the Fernwick app, "com.tovrel.Fernwick" named "Fernwick", with exactly the
// places it always had.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fernwick::platform {

inline constexpr std::string_view defaultAppId = "com.tovrel.Fernwick";
inline constexpr std::string_view defaultAppName = "Fernwick";
// The longest id and name, in bytes.
inline constexpr std::size_t appIdMaxLength = 255;
inline constexpr std::size_t appNameMaxLength = 255;

struct AppIdentity {
    std::string id { defaultAppId };
    std::string name { defaultAppName };
    // The icon's file in the resource folder; none for the Fernwick app.
    std::optional<std::filesystem::path> icon;
    // The app's version as its package.json gives it ("AppVersion"), shown in its About box; empty
    // when it gives none.
    std::string version;

    // True for the Fernwick app, which keeps the names and places it had before apps had ids.
    [[nodiscard]] bool isDefault() const { return id == defaultAppId; }
    // The identifier of the app's lines in the journal: "fernwick" for the Fernwick app, else its id.
    [[nodiscard]] std::string logIdentifier() const;
};

// Why `id` cannot be an app's id, or no value when it can: two or more elements joined by ".",
// each made of ASCII letters, digits, "_" and "-" and starting with a letter or "_"; at most 255
// bytes in all. So no id holds "/", "..", NUL or white space, and every id is a plain folder name.
[[nodiscard]] std::optional<std::string> appIdProblem(std::string_view id);
// Why `name` cannot be an app's display name (empty, over 255 bytes, a control character), or no
// value when it can.
[[nodiscard]] std::optional<std::string> appNameProblem(std::string_view name);
// Why `icon` cannot name an app's icon (not a plain .png or .svg file name), or no value.
[[nodiscard]] std::optional<std::string> appIconProblem(std::string_view icon);

// The id that stands in for an id the host refuses: "refused.0x" and sixteen hexadecimal digits
// of a hash of what was written. An element that starts with a digit is never valid, so no app
// can declare this id, and two apps whose ids are refused for different texts get different ones.
[[nodiscard]] std::string refusedAppId(std::string_view written);

// Sixteen hexadecimal digits of a hash of `text`, the same on every machine and in every build:
// a short stand-in for an id where the id itself would be too long.
[[nodiscard]] std::string shortHash(std::string_view text);

struct IdentityReading {
    AppIdentity identity;
    // One line for each value refused, saying what was written, why, and what stands in for it.
    std::vector<std::string> problems;
};

// The identity that Info.json's text declares. No "AppId": the Fernwick app. A bad id, or a text
// that is not a JSON object, gives the refused id (above); a bad or missing name gives the id's
// last element (the Fernwick app's name for a refused id); a bad icon gives none.
[[nodiscard]] IdentityReading identityFromInfo(std::string_view infoText);
// The identity in Info.json of the resource folder (folder given, else resourceFolder()). No file:
// the Fernwick app. The icon, when there is one, as a path in that folder.
[[nodiscard]] IdentityReading readAppIdentity(std::optional<std::filesystem::path> const& folder = std::nullopt);

// The identity of this process: the one installed at launch, else the Fernwick app's. Any thread.
[[nodiscard]] AppIdentity appIdentity();
// Makes `identity` this process's identity. Called once at launch, before any thread starts that
// reads it; tests call it to play another app (and with a default AppIdentity to go back).
void installAppIdentity(AppIdentity identity);

}
