#include "modules/kv/Migration.h"

#include "platform/AppIdentity.h"
#include "platform/FileDescriptor.h"
#include "platform/Folders.h"
#include "platform/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace fernwick::storage::kv {

namespace fs = std::filesystem;

namespace {

    enum class Replacing { Off, On };

    using Date = std::optional<fs::file_time_type>;

    void warn(std::string_view reason, std::error_code const& error)
    {
        std::string line(reason);
        line += ": ";
        if (error)
            line += error.message();
        platform::log(line);
    }

    bool isDirectory(fs::path const& path)
    {
        std::error_code ignored;
        return fs::is_directory(path, ignored);
    }

    bool existsAsAnything(fs::path const& path)
    {
        std::error_code ignored;
        return fs::exists(fs::symlink_status(path, ignored));
    }

    // A store folder's date: when its manifest last changed; none without a manifest.
    Date folderDate(fs::path const& folder)
    {
        std::error_code error;
        auto time = fs::last_write_time(folder / "manifest.json", error);
        if (error)
            return std::nullopt;
        return time;
    }

    // A dated folder counts as later than one without a manifest, so the one that holds data wins.
    bool isLater(Date const& first, Date const& second) { return first && (!second || *first > *second); }

    std::error_code removeTree(fs::path const& path)
    {
        std::error_code error;
        fs::remove_all(path, error);
        return error;
    }

    // Copies the folder and flushes the file system that holds the copy, so that deleting the source
    // afterwards cannot lose the data to a power cut.
    std::error_code copyTree(fs::path const& from, fs::path const& to)
    {
        std::error_code error;
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        if (error)
            return error;
        platform::FileDescriptor folder(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid() || ::syncfs(folder.get()) != 0)
            return { errno, std::system_category() };
        return {};
    }

    class Migration {
    public:
        explicit Migration(StoreLocations const& locations)
            : m_locations(locations)
        {
        }

        void run()
        {
            auto const& a = m_locations.legacyA;
            auto const& b = m_locations.legacyB;
            std::optional<fs::path> taken;
            if (isDirectory(a) && isDirectory(b)) {
                if (isLater(folderDate(a), folderDate(b))) {
                    (void)removeTree(b);
                    taken = a;
                } else {
                    (void)removeTree(a);
                    taken = b;
                }
            } else if (isDirectory(a)) {
                taken = a;
            } else if (isDirectory(b)) {
                taken = b;
            }
            if (taken)
                moveCheck(*taken, m_locations.interim, Replacing::On);
            moveCheck(m_locations.interim, m_locations.storage, Replacing::Off);
        }

    private:
        void moveCheck(fs::path const& from, fs::path const& to, Replacing replacing)
        {
            if (!isDirectory(from))
                return;
            if (!existsAsAnything(to)) {
                copy(from, to, replacing, Retry::Allowed);
                return;
            }
            if (isLater(folderDate(to), folderDate(from))) {
                if (replacing == Replacing::On)
                    (void)removeTree(from);
                return;
            }
            if (replacing == Replacing::Off)
                return;
            if (auto error = removeTree(to)) {
                warn("Failed to remove new storage directory during migration", error);
                return;
            }
            copy(from, to, replacing, Retry::Allowed);
        }

        enum class Retry { Allowed, Used };

        void copy(fs::path const& from, fs::path const& to, Replacing replacing, Retry retry)
        {
            auto error = copyTree(from, to);
            if (!error) {
                if (replacing == Replacing::On) {
                    if (auto removeError = removeTree(from))
                        warn("Failed to remove old storage directory during migration", removeError);
                }
                return;
            }
            if (error == std::errc::no_such_file_or_directory && to == m_locations.storage && retry == Retry::Allowed) {
                std::error_code createError;
                fs::create_directories(m_locations.storageParent, createError);
                if (createError) {
                    warn("Failed to create storage directory during migration.", createError);
                    return;
                }
                copy(from, to, replacing, Retry::Used);
                return;
            }
            warn("Failed to copy old storage directory to new storage directory location during migration", error);
        }

        StoreLocations const& m_locations;
    };

}

StoreLocations StoreLocations::standard()
{
    auto parent = platform::libraryFolder();
    StoreLocations locations {
        .storage = parent / "RCTAsyncLocalStorage_V1",
        .storageParent = parent,
    };
    // The Documents folders are where builds of the Fernwick app kept its store before there were
    // app ids. They are no other app's: an app with an id of its own never takes them.
    if (platform::appIdentity().isDefault()) {
        auto documents = platform::documentsFolder();
        locations.interim = documents / "RCTAsyncLocalStorage_V1";
        locations.legacyA = documents / "RNCAsyncLocalStorage_V1";
        locations.legacyB = documents / "RCTAsyncLocalStorage";
    }
    return locations;
}

void migrateStore(StoreLocations const& locations) { Migration(locations).run(); }

}
