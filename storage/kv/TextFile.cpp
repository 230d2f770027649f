/*
 * Reads a whole file into memory and accepts it only as UTF-8, with or without a byte order mark.
 * The reader rules out UTF-16 and UTF-32 by their marks first, then has the validator walk the
 * rest, and hands over the bytes without the mark. An absent file leaves the result at its
 * defaults; a failing system call gives ReadFailed with the system's error; other content gives
 * WrongEncoding. The UTF-16 count is separate from reading and takes text that is already valid
 * UTF-8.
 */
#include "storage/kv/TextFile.h"

#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fernwick::storage::kv {

namespace {

using platform::FileDescriptor;

// Has to be called straight after the failing call, because a later library or system call may
// overwrite errno.
std::error_code lastError()
{
    return { errno, std::system_category() };
}

bool startsWith(std::string_view bytes, std::string_view prefix)
{
    // substr stops at the end of the bytes, so a file shorter than the prefix compares unequal.
    return bytes.substr(0, prefix.size()) == prefix;
}

}

bool isValidUtf8(std::string_view bytes)
{
    auto const* p = reinterpret_cast<unsigned char const*>(bytes.data());
    auto const* end = p + bytes.size();
    while (p < end) {
        // Runs of ASCII, eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            // A set top bit in any of the eight bytes means non-ASCII; the single-byte steps below
            // then walk up to it.
            if (chunk & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == end)
            break;
        unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length;
        // Bounds for the second byte only, narrowed for four lead bytes: e0 80 80 would spell
        // U+0000 in three bytes, so after e0 the second byte starts at a0.
        unsigned char low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0)
                low = 0xa0; // overlong
            else if (lead == 0xed)
                high = 0x9f; // surrogates
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0)
                low = 0x90; // overlong
            else if (lead == 0xf4)
                high = 0x8f; // past U+10FFFF
        } else {
            // 80 to bf cannot lead, c0 and c1 could only begin overlong forms, and f5 upwards lies
            // past U+10FFFF.
            return false;
        }
        // Has to precede the reads of p[1] and beyond: a sequence cut off by the end of the text
        // is invalid.
        if (end - p < length)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                return false;
        }
        p += length;
    }
    return true;
}

std::size_t utf16Length(std::string_view utf8)
{
    // Counts by lead byte without checking, so the text must be valid: one ASCII letter, one
    // three-byte and one four-byte character give 1 + 1 + 2 = 4 units from 8 bytes.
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
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        result.status = TextFileResult::Status::ReadFailed;
        result.error = lastError();
        return result;
    }
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    for (;;) {
        // A read into no space returns 0, just like the end of the file, so there must be room
        // before each read. A 10-byte file is read in full, the buffer grows to 4106, the next
        // read returns 0 and the buffer is cut back to 10.
        if (filled == bytes.size())
            bytes.resize(bytes.size() + 4096); // the file grew, or reports no size
        auto got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.status = TextFileResult::Status::ReadFailed;
            result.error = lastError();
            return result;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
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
    if (!isValidUtf8(std::string_view(bytes).substr(skip))) {
        result.status = TextFileResult::Status::WrongEncoding;
        // Latin-1 is the fallback answer, since any byte sequence can be read as Latin-1.
        result.encoding = TextEncoding::Latin1;
        return result;
    }
    bytes.erase(0, skip);
    result.status = TextFileResult::Status::Text;
    result.text = std::move(bytes);
    return result;
}

}
