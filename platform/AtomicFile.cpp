#include "platform/AtomicFile.h"

#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace fernwick::platform {

namespace {

std::error_code lastError()
{
    return { errno, std::system_category() };
}

// Removes the temporary file unless it was renamed into place.
class TemporaryName {
public:
    explicit TemporaryName(std::string path) : m_path(std::move(path)) { }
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

mode_t currentUmask()
{
    // umask can only be read by setting it; put the old value straight back.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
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
    // A hidden name in the same folder, so that the rename stays on one file system.
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.valid())
        return lastError();
    TemporaryName owned(pattern);

    struct stat existing {};
    mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(fd.get(), mode) != 0)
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
