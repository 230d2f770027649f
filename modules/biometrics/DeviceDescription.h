#pragma once

// How the enrolment record names this machine: its name as shown to people and its operating
// system's version.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace fernwick::modules {

// The KEY=value lines of an os-release or machine-info file, with their shell-style quoting
// removed. Comments, blank lines and malformed lines are skipped.
[[nodiscard]] std::map<std::string, std::string> parseEnvironmentFile(std::string_view text);

// The machine's pretty host name ("PRETTY_HOSTNAME" of <root>/etc/machine-info), else its host
// name.
[[nodiscard]] std::string deviceName(std::filesystem::path const& root = "/");

// The distribution's name and version and the kernel release, e.g.
// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64". The distribution comes from
// <root>/etc/os-release, else <root>/usr/lib/os-release.
[[nodiscard]] std::string operatingSystemVersion(std::filesystem::path const& root = "/");

}
