#include "modules/upload/FileText.h"

#include "host/Base64.h"
#include "modules/upload/LargeArray.h"
#include "platform/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <span>
#include <unistd.h>

namespace fernwick::modules {

std::optional<TransferBuffer::Text> base64TextOfFile(std::filesystem::path const& path, std::size_t roundBytes)
{
    auto opened = platform::openRegularFile(path);
    if (!opened)
        return std::nullopt;
    auto const& file = opened->descriptor;
    // The whole file is read from start to end once.
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    roundBytes = std::max<std::size_t>(3, roundBytes / 3 * 3);
    auto const roundArray = allocateLargeArray(roundBytes);
    auto* const round = reinterpret_cast<unsigned char*>(roundArray.get());

    // Sized for the length the file has now; the text is only ever written, never read back,
    // until it is complete.
    auto text = TransferBuffer::Text::allocate(host::base64EncodedLength(opened->size));
    std::size_t written = 0;
    for (;;) {
        auto const got = platform::readFully(file.get(), { round, roundBytes });
        if (!got)
            return std::nullopt;
        if (*got == 0)
            break;
        std::size_t const needed = written + host::base64EncodedLength(*got);
        if (needed > text.size) {
            // The file grew since it was measured (or reports no size, as files under /proc do).
            auto larger = TransferBuffer::Text::allocate(std::max(needed, text.size * 2));
            std::memcpy(larger.characters.get(), text.characters.get(), written);
            text = std::move(larger);
        }
        host::base64EncodeTo({ round, *got }, text.characters.get() + written);
        written = needed;
        // Only the last round may be short, and only it may end in padding.
        if (*got < roundBytes)
            break;
    }
    text.size = written;
    return text;
}

}
