/*
 * Holds one text under a mutex and hands it out from the front in bounded pieces. Between calls
 * the state is a flag, the text and an offset into it: replace and clear reset all three together,
 * while takePiece moves the offset and lets the text go once it is used up.
 */
#include "modules/upload/TransferBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace fernwick::modules {

TransferBuffer::Text TransferBuffer::Text::allocate(std::size_t size) { return { allocateLargeArray(size), size }; }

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
    // Declared ahead of the lock's scope, so that the memory of a used-up text is freed after the
    // mutex is released.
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
        // Engaged even when nothing is left, so the empty text answers "" and stays distinct from
        // no text.
        piece.emplace();
        if (count > 0)
            piece->assign(m_text.characters.get() + m_offset, count);
        m_offset += count;
        // A text of 25,000,000 characters leaves as 10,000,000, 10,000,000 and 5,000,000; the
        // third fetch lands here, and later ones get "".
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
