#include "modules/kv/TextFile.h"

#include "host/Utf8.h"
#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fernwick::storage::kv {

namespace {

    using platform::FileDescriptor;

    std::error_code lastError() { return { errno, std::system_category() }; }

    bool startsWith(std::string_view bytes, std::string_view prefix)
    {
        return bytes.substr(0, prefix.size()) == prefix;
    }

}

std::size_t utf16Length(std::string_view utf8)
{
    std::size_t units = 0;
    for (char c : utf8) {
        auto byte = static_cast<unsigned char>(c);
        // Every lead byte starts one unit; a four-byte sequence needs a surrogate pair.
        if ((byte & 0xc0) != 0x80)
            units += byte >= 0xf0 ? 2 : 1;
    }
    return units;
}

TextFileResult readTextFile(std::filesystem::path const& path)
{
    TextFileResult result;
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return result;
        result.status = TextFileResult::Status::ReadFailed;
        result.error = lastError();
        return result;
    }
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0) {
        result.status = TextFileResult::Status::ReadFailed;
        result.error = lastError();
        return result;
    }
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() + 4096); // the file grew, or reports no size
        auto* const rest = reinterpret_cast<unsigned char*>(bytes.data()) + filled;
        auto const got = platform::readFully(fd.get(), { rest, bytes.size() - filled });
        if (!got) {
            result.status = TextFileResult::Status::ReadFailed;
            result.error = lastError();
            return result;
        }
        filled += *got;
        if (filled < bytes.size())
            break; // the end of the file
    }
    bytes.resize(filled);

    struct Mark {
        std::string_view bytes;
        TextEncoding encoding;
    };
    // UTF-32 little-endian first: its mark begins with UTF-16 little-endian's.
    static constexpr Mark marks[] = {
        { std::string_view("\xff\xfe\x00\x00", 4), TextEncoding::Utf32LittleEndian },
        { std::string_view("\x00\x00\xfe\xff", 4), TextEncoding::Utf32BigEndian },
        { "\xfe\xff", TextEncoding::Utf16BigEndian },
        { "\xff\xfe", TextEncoding::Utf16LittleEndian },
    };
    for (auto const& mark : marks) {
        if (startsWith(bytes, mark.bytes)) {
            result.status = TextFileResult::Status::WrongEncoding;
            result.encoding = mark.encoding;
            return result;
        }
    }
    std::size_t skip = startsWith(bytes, "\xef\xbb\xbf") ? 3 : 0;
    if (!host::isValidUtf8(std::string_view(bytes).substr(skip))) {
        result.status = TextFileResult::Status::WrongEncoding;
        result.encoding = TextEncoding::Latin1;
        return result;
    }
    bytes.erase(0, skip);
    result.status = TextFileResult::Status::Text;
    result.text = std::move(bytes);
    return result;
}

}
