#pragma once

// The process-wide text that carries the Base64 content of the last uploaded file to the script,
// which fetches it piece by piece. It has three states: no text at all (from process start, and
// after an upload of a file that could not be read), the empty text, and a text.

#include "modules/upload/LargeArray.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace fernwick::modules {

class TransferBuffer {
public:
    // The longest piece one fetch hands out: ten million characters.
    static constexpr std::size_t pieceSize = 10'000'000;

    // Characters that are written once and then only read; allocated without being cleared first,
    // because the encoder overwrites every one of them.
    struct Text {
        LargeArray characters;
        // The number of characters of the text; the allocation may be larger.
        std::size_t size = 0;

        // Room for `size` characters, with `size` set to it.
        [[nodiscard]] static Text allocate(std::size_t size);
        [[nodiscard]] static Text copyOf(std::string_view text);
        [[nodiscard]] std::string_view view() const { return { characters.get(), size }; }
    };

    // The one buffer of the process.
    [[nodiscard]] static TransferBuffer& shared();

    TransferBuffer() = default;
    TransferBuffer(TransferBuffer const&) = delete;
    TransferBuffer& operator=(TransferBuffer const&) = delete;

    // Replaces the whole content with `text`, dropping whatever was left of the last one.
    void replace(Text text);
    // Leaves the buffer holding no text.
    void clear();

    // Removes and returns the next piece: the first pieceSize characters, or all that is left,
    // after which the buffer holds the empty text. No value when the buffer held no text; it then
    // holds the empty text too.
    [[nodiscard]] std::optional<std::string> takePiece();

    // The number of characters left, or no value when the buffer holds no text.
    [[nodiscard]] std::optional<std::size_t> length() const;

private:
    // Every access takes the lock. The module's serial queue already orders uploads before the
    // fetches that follow them; the lock keeps a fetch on the main thread and an upload on the
    // module queue from meeting half way.
    mutable std::mutex m_mutex;
    bool m_hasText = false;
    Text m_text;
    // Fetched pieces are not cut off the front; the offset of the next one moves instead, so that
    // a fetch copies only its own piece.
    std::size_t m_offset = 0;
};

}
