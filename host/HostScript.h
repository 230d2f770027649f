#pragma once

#include <span>
#include <string_view>

namespace fernwick::host {

// The host's script library, run by every runtime before the bundle (built from js/host/ by
// js/tools/build-host-script.mjs). Its text and the parts' texts are string literals: each is
// followed by a NUL, so that the engine can read it in place.
extern std::string_view const hostScript;

// Pieces of the library that are read only when the library first asks for them by name.
struct HostScriptPart {
    char const* name;
    std::string_view text;
    // JSON data rather than a script whose value is a package's exports.
    bool json;
};
extern std::span<HostScriptPart const> const hostScriptParts;

// The source address the host's script library runs under.
inline constexpr char const* hostScriptUrl = "fernwick:host";

}
