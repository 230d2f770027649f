#include "modules/biometrics/DeviceDescription.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <optional>
#include <sstream>

namespace fernwick::modules {

namespace {
    std::optional<std::string> readFile(std::filesystem::path const& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Removes shell quoting: "..." with backslash escapes, '...' taken literally, or a bare word.
    std::string unquote(std::string_view value)
    {
        std::string out;
        char quote = 0;
        for (std::size_t i = 0; i < value.size(); ++i) {
            char const c = value[i];
            if (quote == 0 && (c == '"' || c == '\'')) {
                quote = c;
            } else if (quote != 0 && c == quote) {
                quote = 0;
            } else if (c == '\\' && quote != '\'' && i + 1 < value.size()) {
                out += value[++i];
            } else {
                out += c;
            }
        }
        return out;
    }

    std::string_view trim(std::string_view text)
    {
        auto const first = text.find_first_not_of(" \t\r");
        if (first == std::string_view::npos)
            return {};
        auto const last = text.find_last_not_of(" \t\r");
        return text.substr(first, last - first + 1);
    }
}

std::map<std::string, std::string> parseEnvironmentFile(std::string_view text)
{
    std::map<std::string, std::string> entries;
    while (!text.empty()) {
        auto const end = text.find('\n');
        auto const line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        auto const equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0)
            continue;
        entries[std::string(trim(line.substr(0, equals)))] = unquote(trim(line.substr(equals + 1)));
    }
    return entries;
}

std::string deviceName(std::filesystem::path const& root)
{
    if (auto const text = readFile(root / "etc/machine-info")) {
        auto const entries = parseEnvironmentFile(*text);
        if (auto const found = entries.find("PRETTY_HOSTNAME"); found != entries.end() && !found->second.empty())
            return found->second;
    }
    std::array<char, 256> name {};
    if (gethostname(name.data(), name.size() - 1) != 0)
        return {};
    return name.data();
}

std::string operatingSystemVersion(std::filesystem::path const& root)
{
    std::string distribution;
    for (auto const* file : { "etc/os-release", "usr/lib/os-release" }) {
        auto const text = readFile(root / file);
        if (!text)
            continue;
        auto const entries = parseEnvironmentFile(*text);
        if (auto const pretty = entries.find("PRETTY_NAME"); pretty != entries.end() && !pretty->second.empty()) {
            distribution = pretty->second;
        } else {
            auto const name = entries.find("NAME");
            auto const version = entries.find("VERSION");
            distribution = name != entries.end() ? name->second : "Linux";
            if (version != entries.end() && !version->second.empty())
                distribution += " " + version->second;
        }
        break;
    }

    utsname system {};
    std::string kernel;
    if (uname(&system) == 0)
        kernel = std::string(system.sysname) + " " + system.release;

    if (distribution.empty())
        return kernel;
    if (kernel.empty())
        return distribution;
    return distribution + ", " + kernel;
}

}
