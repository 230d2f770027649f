#include "platform/AtomicFile.h"

#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace fernwick::platform {

namespace {

    std::error_code lastError() { return { errno, std::system_category() }; }

    // Removes the temporary file unless it was renamed into place.
    class TemporaryName {
    public:
        explicit TemporaryName(std::string path)
            : m_path(std::move(path))
        {
        }
        ~TemporaryName()
        {
            if (!m_kept)
                ::unlink(m_path.c_str());
        }
        TemporaryName(TemporaryName const&) = delete;
        TemporaryName& operator=(TemporaryName const&) = delete;

        [[nodiscard]] char const* c_str() const { return m_path.c_str(); }
        void keep() { m_kept = true; }

    private:
        std::string m_path;
        bool m_kept = false;
    };

    std::error_code writeAll(int fd, std::span<std::byte const> content)
    {
        while (!content.empty()) {
            auto written = ::write(fd, content.data(), content.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return lastError();
            }
            content = content.subspan(static_cast<std::size_t>(written));
        }
        return {};
    }

    // Creates a new, hidden file beside `path` with a random name and opens it for writing. The
    // kernel applies the umask (and a default ACL of the folder) to `mode` as it does for any new
    // file, so the process umask is never read by setting it: changing it, even for a moment, would
    // race with every other thread that creates files.
    FileDescriptor createTemporary(std::filesystem::path const& folder, std::string const& name, mode_t mode,
        std::string& temporaryPath, std::error_code& error)
    {
        static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string suffix(6, '\0');
            for (auto& c : suffix)
                c = alphabet[::arc4random_uniform(sizeof alphabet - 1)];
            temporaryPath = (folder / ("." + name + "." + suffix)).string();
            FileDescriptor fd(::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            if (fd.valid())
                return fd;
            if (errno != EEXIST) {
                error = lastError();
                return {};
            }
        }
        error = std::make_error_code(std::errc::file_exists);
        return {};
    }

}

std::error_code syncFolder(std::filesystem::path const& folder)
{
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return lastError();
    if (::fsync(fd.get()) != 0)
        return lastError();
    return fd.close();
}

std::error_code writeFileAtomically(std::filesystem::path const& requested, std::span<std::byte const> content)
{
    std::filesystem::path path = requested;
    std::error_code error;
    if (std::filesystem::is_symlink(requested, error)) {
        auto target = std::filesystem::weakly_canonical(requested, error);
        if (error)
            return error;
        path = target;
    }

    auto folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    // A replaced file keeps its permission bits; a new one gets what any new file would.
    struct stat existing { };
    bool const replacing = ::stat(path.c_str(), &existing) == 0;
    mode_t const mode = replacing ? (existing.st_mode & 07777) : 0666;

    // A hidden name in the same folder, so that the rename stays on one file system.
    std::string temporaryPath;
    FileDescriptor fd
        = createTemporary(folder, path.filename().string(), replacing ? (mode & 0777) : mode, temporaryPath, error);
    if (!fd.valid())
        return error;
    TemporaryName owned(temporaryPath);
    // The umask may have taken bits that the replaced file had; set them exactly.
    if (replacing && ::fchmod(fd.get(), mode) != 0)
        return lastError();
    if (auto failed = writeAll(fd.get(), content))
        return failed;
    if (::fsync(fd.get()) != 0)
        return lastError();
    if (auto failed = fd.close())
        return failed;
    if (::rename(owned.c_str(), path.c_str()) != 0)
        return lastError();
    owned.keep();
    return syncFolder(folder);
}

std::error_code writeFileAtomically(std::filesystem::path const& path, std::string_view content)
{
    return writeFileAtomically(path, std::as_bytes(std::span(content.data(), content.size())));
}

}
