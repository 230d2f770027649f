#pragma once

// The content coding of a response body (Content-Encoding: gzip, deflate, br or zstd), undone a
// piece at a time so that a body of any size, and a small body that inflates without end, needs
// bounded memory: the caller says how many decoded bytes it takes now. A body whose coded data
// is corrupt, or that ends before its coded data does (a gzip stream cut short, a brotli stream
// without its last block), is an error rather than a shorter body.

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <string_view>

namespace fernwick::host::net {

// The codings the network asks for, as its Accept-Encoding header.
inline constexpr char const* acceptedEncodings = "gzip, deflate, br, zstd";

class BodyDecoder {
public:
    enum class Outcome {
        Ok, // went on: `input` consumed as far as `room` allowed
        Corrupt, // the coded data is not what its coding says
    };

    // How a body with this Content-Encoding value is read: `decoder` undoes its coding, or is
    // null for identity (or no value) and for a coding this network does not know, which passes
    // as it came, as browsers pass it; `refusal` says why a body cannot be read (several codings).
    struct Choice;
    [[nodiscard]] static Choice forEncoding(QByteArrayView contentEncoding);

    virtual ~BodyDecoder() = default;

    // Decodes from the front of `input` (which it advances) onto the end of `output`, adding at
    // most `room` bytes.
    [[nodiscard]] virtual Outcome decode(std::string_view& input, QByteArray& output, qsizetype room) = 0;
    // Whether the coded data seen so far ends where a complete body ends.
    [[nodiscard]] virtual bool complete() const = 0;
    // The coding's name, for messages.
    [[nodiscard]] virtual char const* name() const = 0;
};

struct BodyDecoder::Choice {
    std::unique_ptr<BodyDecoder> decoder;
    QByteArray refusal;
};

}
