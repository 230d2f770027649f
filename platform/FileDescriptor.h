#pragma once

// Owns a POSIX file descriptor and closes it when it goes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

namespace fernwick::platform {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }

    // Closes now and reports the error, which on some file systems is the first sign of a failed
    // write.
    std::error_code close()
    {
        int fd = std::exchange(m_fd, -1);
        if (fd < 0 || ::close(fd) == 0)
            return {};
        return { errno, std::system_category() };
    }

private:
    int m_fd = -1;
};

struct RegularFile {
    FileDescriptor descriptor;
    // The size when it was opened; another program may still change it.
    std::size_t size = 0;
};

// Opens `path` for reading when it is a regular file; no value otherwise, also for devices and
// pipes (which may never end) and folders (which have no content). The open itself does not
// wait: opening a named pipe blocks until a writer comes, so the file is opened non-blocking,
// checked, and only a regular file is switched back to ordinary reads.
[[nodiscard]] inline std::optional<RegularFile> openRegularFile(std::filesystem::path const& path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.valid())
        return std::nullopt;
    struct stat info { };
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    int const flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::nullopt;
    return RegularFile { std::move(file), static_cast<std::size_t>(info.st_size) };
}

// Reads from `fd` until `buffer` is full or the file ends, retrying interrupted reads. The
// number of bytes read (less than the buffer only at the end of the file), or no value on a read
// error, with errno telling which.
[[nodiscard]] inline std::optional<std::size_t> readFully(int fd, std::span<unsigned char> buffer)
{
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        auto const got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

}
