#include "modules/db/DatabaseLocations.h"

#include "platform/Folders.h"
#include "platform/Log.h"

#include <cerrno>
#include <system_error>

namespace fernwick::storage {

namespace {

    std::filesystem::path makeNoSyncFolder(std::filesystem::path const& library)
    {
        auto folder = library / "LocalDatabase";
        std::error_code error;
        if (std::filesystem::is_directory(folder, error))
            return folder;

        // The library folder always exists where the service came from; here it is created on first
        // use, so that the one-level creation below has its parent.
        std::filesystem::create_directories(library, error);
        error.clear();
        if (!std::filesystem::create_directory(folder, error)) {
            platform::log(platform::LogLevel::Info,
                "WARNING: error adding LocalDatabase directory: "
                    + (error ? error.message() : std::string("a file of that name is in the way")));
            return library;
        }
        if (!platform::setBackupAttribute(folder, platform::Backup::Exclude)) {
            int const reason = errno;
            platform::log(platform::LogLevel::Info,
                "IGNORED: error setting nobackup flag in LocalDatabase directory: "
                    + std::error_code(reason, std::generic_category()).message());
        }
        return folder;
    }

}

DatabaseLocations DatabaseLocations::fromSystem()
{
    DatabaseLocations locations;
    locations.documents = platform::documentsFolder();
    locations.library = platform::libraryFolder();
    locations.noSync = makeNoSyncFolder(locations.library);
    locations.shared = platform::sharedFolder();
    locations.resources = platform::resourceFolder();
    return locations;
}

std::optional<std::filesystem::path> DatabaseLocations::folder(std::string_view location) const
{
    if (location == "docs")
        return documents;
    if (location == "libs")
        return library;
    if (location == "nosync")
        return noSync;
    if (location == "shared")
        return shared;
    return std::nullopt;
}

bool isSafeFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

std::optional<std::filesystem::path> pathInside(std::filesystem::path const& folder, std::string_view relative)
{
    if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::filesystem::path path(relative);
    for (auto const& component : path) {
        if (component == "..")
            return std::nullopt;
    }
    return folder / path;
}

AssetChoice assetFor(DatabaseLocations const& locations, std::optional<std::string> const& assetFilename,
    std::string const& databaseName)
{
    if (!assetFilename)
        return {};
    auto const& text = *assetFilename;
    if (text.empty())
        return { AssetPath::Empty, {} };

    std::optional<std::filesystem::path> file;
    if (text == "1") {
        file = pathInside(locations.resources / "www", databaseName);
    } else if (text.front() == '~') {
        // "~/seed/app.db" and "~seed/app.db" both name seed/app.db in the resource folder: the
        // text after the "~" is appended as a path, as a home-relative spelling suggests.
        std::string_view rest(text);
        rest.remove_prefix(1);
        if (!rest.empty() && rest.front() == '/')
            rest.remove_prefix(1);
        file = pathInside(locations.resources, rest);
    } else {
        file = pathInside(locations.documents, text);
    }
    if (!file)
        return { AssetPath::Refused, {} };
    return { AssetPath::File, std::move(*file) };
}

}
