#include "modules/upload/TransferBuffer.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <utility>

namespace fernwick::modules {

namespace {

// From this size on a text gets a mapping of its own. Below it the allocator's pages are touched
// anyway and a mapping would only cost a system call.
constexpr std::size_t mappingThreshold = std::size_t { 2 } << 20;

}

void detail::TextRelease::operator()(char* characters) const
{
    if (mappedLength > 0)
        ::munmap(characters, mappedLength);
    else
        std::default_delete<char[]>()(characters);
}

TransferBuffer::Text TransferBuffer::Text::allocate(std::size_t size)
{
    if (size >= mappingThreshold) {
        void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            // Only a hint: without transparent huge pages the mapping works with small ones.
            ::madvise(mapped, size, MADV_HUGEPAGE);
            return { std::unique_ptr<char[], Release>(static_cast<char*>(mapped), Release { size }), size };
        }
        // No mapping to be had: the allocator below fails the same way or finds room elsewhere.
    }
    return { std::unique_ptr<char[], Release>(std::make_unique_for_overwrite<char[]>(size).release()), size };
}

TransferBuffer::Text TransferBuffer::Text::copyOf(std::string_view text)
{
    Text copy = allocate(text.size());
    std::memcpy(copy.characters.get(), text.data(), text.size());
    return copy;
}

TransferBuffer& TransferBuffer::shared()
{
    static TransferBuffer buffer;
    return buffer;
}

void TransferBuffer::replace(Text text)
{
    Text old;
    {
        std::lock_guard lock(m_mutex);
        old = std::exchange(m_text, std::move(text));
        m_hasText = true;
        m_offset = 0;
    }
    // The old text, possibly hundreds of megabytes, is freed outside the lock.
}

void TransferBuffer::clear()
{
    Text old;
    {
        std::lock_guard lock(m_mutex);
        old = std::exchange(m_text, {});
        m_hasText = false;
        m_offset = 0;
    }
}

std::optional<std::string> TransferBuffer::takePiece()
{
    Text finished;
    std::optional<std::string> piece;
    {
        std::lock_guard lock(m_mutex);
        if (!m_hasText) {
            m_hasText = true;
            return std::nullopt;
        }
        std::size_t const left = m_text.size - m_offset;
        std::size_t const count = std::min(left, pieceSize);
        piece.emplace();
        if (count > 0)
            piece->assign(m_text.characters.get() + m_offset, count);
        m_offset += count;
        if (m_offset == m_text.size) {
            finished = std::exchange(m_text, {});
            m_offset = 0;
        }
    }
    return piece;
}

std::optional<std::size_t> TransferBuffer::length() const
{
    std::lock_guard lock(m_mutex);
    if (!m_hasText)
        return std::nullopt;
    return m_text.size - m_offset;
}

}
