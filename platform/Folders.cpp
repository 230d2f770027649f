#include "platform/Folders.h"

#include "platform/AppIdentity.h"

#include <nlohmann/json.hpp>

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace fernwick::platform {

namespace {

    constexpr char const* backupAttribute = "user.xdg.robots.backup";

    std::optional<std::string> environment(char const* name)
    {
        char const* value = std::getenv(name);
        if (!value || !*value)
            return std::nullopt;
        return std::string(value);
    }

    std::mutex& overrideMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::filesystem::path& resourceOverride()
    {
        static std::filesystem::path folder;
        return folder;
    }

    // The value of XDG_DOCUMENTS_DIR in user-dirs.dirs, with $HOME expanded.
    std::optional<std::filesystem::path> userDirsDocuments()
    {
        auto config = environment("XDG_CONFIG_HOME").value_or((homeFolder() / ".config").string());
        std::ifstream file(std::filesystem::path(config) / "user-dirs.dirs");
        std::string line;
        constexpr std::string_view prefix = "XDG_DOCUMENTS_DIR=\"";
        while (std::getline(file, line)) {
            if (!line.starts_with(prefix) || line.size() <= prefix.size() || line.back() != '"')
                continue;
            auto value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
            if (value.starts_with("$HOME"))
                return homeFolder() / std::filesystem::path(value.substr(5)).relative_path();
            if (value.starts_with("/"))
                return std::filesystem::path(value);
        }
        return std::nullopt;
    }

    std::optional<nlohmann::json> infoEntry(std::string const& key)
    {
        std::ifstream file(resourceFolder() / infoFileName);
        if (!file)
            return std::nullopt;
        auto info = nlohmann::json::parse(file, nullptr, false);
        if (info.is_discarded() || !info.is_object() || !info.contains(key))
            return std::nullopt;
        return info[key];
    }

}

std::filesystem::path homeFolder() { return std::filesystem::path(environment("HOME").value_or("/")); }

std::filesystem::path applicationSupportFolder()
{
    if (auto data = environment("XDG_DATA_HOME"); data && data->starts_with("/"))
        return std::filesystem::path(*data);
    return homeFolder() / ".local" / "share";
}

std::filesystem::path libraryFolder() { return applicationSupportFolder() / appIdentity().id; }

std::filesystem::path documentsFolder()
{
    if (auto documents = environment("XDG_DOCUMENTS_DIR"); documents && documents->starts_with("/"))
        return std::filesystem::path(*documents);
    if (auto documents = userDirsDocuments())
        return *documents;
    return homeFolder() / "Documents";
}

std::optional<std::filesystem::path> sharedFolder()
{
    auto group = infoString("AppGroupName");
    if (!group || group->empty())
        return std::nullopt;
    return applicationSupportFolder() / *group;
}

std::filesystem::path resourceFolder()
{
    {
        std::lock_guard lock(overrideMutex());
        if (!resourceOverride().empty())
            return resourceOverride();
    }
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    auto folder = executable.parent_path();
    auto beside = folder / "Resources";
    if (std::filesystem::is_directory(beside, error))
        return beside;
    return (folder.parent_path() / "share" / "fernwick").lexically_normal();
}

void overrideResourceFolder(std::filesystem::path folder)
{
    std::lock_guard lock(overrideMutex());
    resourceOverride() = std::move(folder);
}

std::optional<bool> infoBool(std::string const& key)
{
    auto entry = infoEntry(key);
    if (!entry || !entry->is_boolean())
        return std::nullopt;
    return entry->get<bool>();
}

std::optional<std::string> infoString(std::string const& key)
{
    auto entry = infoEntry(key);
    if (!entry || !entry->is_string())
        return std::nullopt;
    return entry->get<std::string>();
}

std::optional<double> infoNumber(std::string const& key)
{
    auto entry = infoEntry(key);
    if (!entry || !entry->is_number())
        return std::nullopt;
    return entry->get<double>();
}

bool setBackupAttribute(std::filesystem::path const& path, Backup backup)
{
    if (backup == Backup::Exclude) {
        constexpr std::string_view value = "false";
        return setxattr(path.c_str(), backupAttribute, value.data(), value.size(), 0) == 0;
    }
    return removexattr(path.c_str(), backupAttribute) == 0 || errno == ENODATA;
}

bool isExcludedFromBackup(std::filesystem::path const& path)
{
    char value[16] = {};
    auto size = getxattr(path.c_str(), backupAttribute, value, sizeof value);
    return size == 5 && std::string_view(value, 5) == "false";
}

}
