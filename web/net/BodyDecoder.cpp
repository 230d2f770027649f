#include "web/net/BodyDecoder.h"

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <QList>

#include <algorithm>
#include <limits>

namespace fernwick::host::net {

namespace {

    // Decoded bytes are made in steps of this size at most, so that `room` bounds what one call
    // adds whatever the decoder's appetite.
    constexpr qsizetype stepBytes = 64 << 10;

    // A zstd frame may ask for a window of up to 8 MiB, as browsers allow; a larger one is refused
    // rather than allocated.
    constexpr int zstdWindowLogMax = 23;

    // Adds up to `room` decoded bytes by calling `step(out, capacity)`, which answers how many it
    // wrote, -1 on corrupt data, and sets `more` false when it cannot go on without more input.
    template<typename Step> BodyDecoder::Outcome grow(QByteArray& output, qsizetype room, Step step)
    {
        while (room > 0) {
            auto capacity = std::min(room, stepBytes);
            auto start = output.size();
            output.resize(start + capacity);
            bool more = true;
            auto written = step(output.data() + start, capacity, more);
            if (written < 0) {
                output.resize(start);
                return BodyDecoder::Outcome::Corrupt;
            }
            output.resize(start + written);
            room -= written;
            if (!more)
                break;
        }
        return BodyDecoder::Outcome::Ok;
    }

    // gzip (one member or several in a row) and deflate (with the zlib wrapper, as the standard
    // says, or without it, as some servers send it).
    class ZlibDecoder final : public BodyDecoder {
    public:
        explicit ZlibDecoder(bool gzip)
            : m_gzip(gzip)
        {
        }
        ~ZlibDecoder() override
        {
            if (m_started)
                inflateEnd(&m_stream);
        }

        Outcome decode(std::string_view& input, QByteArray& output, qsizetype room) override
        {
            return grow(output, room, [&](char* out, qsizetype capacity, bool& more) -> qsizetype {
                if (m_ended && !input.empty() && m_gzip && static_cast<unsigned char>(input.front()) == 0x1f) {
                    // Another gzip member follows.
                    inflateReset(&m_stream);
                    m_ended = false;
                }
                if (m_ended) {
                    // Bytes after the end of the coded data are left unread, as browsers leave them.
                    input = {};
                    more = false;
                    return 0;
                }
                if (input.empty()) {
                    more = false;
                    return 0;
                }
                if (!m_started && !start(input))
                    return -1;
                m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
                m_stream.avail_in
                    = static_cast<uInt>(std::min<std::size_t>(input.size(), std::numeric_limits<uInt>::max()));
                m_stream.next_out = reinterpret_cast<Bytef*>(out);
                m_stream.avail_out = static_cast<uInt>(capacity);
                auto status = inflate(&m_stream, Z_NO_FLUSH);
                auto used = input.size() - m_stream.avail_in;
                input.remove_prefix(used);
                auto written = capacity - static_cast<qsizetype>(m_stream.avail_out);
                if (status == Z_STREAM_END) {
                    m_ended = true;
                } else if (status == Z_BUF_ERROR) {
                    more = false;
                } else if (status != Z_OK) {
                    return -1;
                }
                if (written == 0 && used == 0 && !m_ended)
                    more = false;
                return written;
            });
        }

        bool complete() const override { return m_ended; }
        char const* name() const override { return m_gzip ? "gzip" : "deflate"; }

    private:
        bool start(std::string_view input)
        {
            int windowBits = 15 + 16; // gzip
            if (!m_gzip) {
                // A zlib header is two bytes whose big-endian value is a multiple of 31, with the
                // deflate method in the first; anything else is a raw deflate stream.
                auto first = static_cast<unsigned char>(input[0]);
                bool wrapped = (first & 0x0f) == 8
                    && (input.size() < 2 || ((first << 8) | static_cast<unsigned char>(input[1])) % 31 == 0);
                windowBits = wrapped ? 15 : -15;
            }
            if (inflateInit2(&m_stream, windowBits) != Z_OK)
                return false;
            m_started = true;
            return true;
        }

        bool m_gzip;
        z_stream m_stream {};
        bool m_started = false;
        bool m_ended = false;
    };

    class BrotliBodyDecoder final : public BodyDecoder {
    public:
        BrotliBodyDecoder()
            : m_state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr))
        {
        }
        ~BrotliBodyDecoder() override { BrotliDecoderDestroyInstance(m_state); }

        Outcome decode(std::string_view& input, QByteArray& output, qsizetype room) override
        {
            if (!m_state)
                return Outcome::Corrupt;
            return grow(output, room, [&](char* out, qsizetype capacity, bool& more) -> qsizetype {
                if (m_ended) {
                    input = {};
                    more = false;
                    return 0;
                }
                auto availableIn = input.size();
                auto const* nextIn = reinterpret_cast<uint8_t const*>(input.data());
                auto availableOut = static_cast<std::size_t>(capacity);
                auto* nextOut = reinterpret_cast<uint8_t*>(out);
                auto result
                    = BrotliDecoderDecompressStream(m_state, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
                input.remove_prefix(input.size() - availableIn);
                auto written = capacity - static_cast<qsizetype>(availableOut);
                switch (result) {
                case BROTLI_DECODER_RESULT_ERROR:
                    return -1;
                case BROTLI_DECODER_RESULT_SUCCESS:
                    m_ended = true;
                    break;
                case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                    more = false;
                    break;
                case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                    break;
                }
                return written;
            });
        }

        bool complete() const override { return m_ended; }
        char const* name() const override { return "br"; }

    private:
        BrotliDecoderState* m_state;
        bool m_ended = false;
    };

    class ZstdDecoder final : public BodyDecoder {
    public:
        ZstdDecoder()
            : m_stream(ZSTD_createDStream())
        {
            if (m_stream)
                ZSTD_DCtx_setParameter(m_stream, ZSTD_d_windowLogMax, zstdWindowLogMax);
        }
        ~ZstdDecoder() override { ZSTD_freeDStream(m_stream); }

        Outcome decode(std::string_view& input, QByteArray& output, qsizetype room) override
        {
            if (!m_stream)
                return Outcome::Corrupt;
            return grow(output, room, [&](char* out, qsizetype capacity, bool& more) -> qsizetype {
                ZSTD_inBuffer in { input.data(), input.size(), 0 };
                ZSTD_outBuffer outBuffer { out, static_cast<std::size_t>(capacity), 0 };
                auto hint = ZSTD_decompressStream(m_stream, &outBuffer, &in);
                if (ZSTD_isError(hint))
                    return -1;
                input.remove_prefix(in.pos);
                // 0: a frame ended and everything it holds has been written.
                m_frameEnded = hint == 0;
                if (in.pos == 0 && outBuffer.pos == 0)
                    more = false;
                if (input.empty() && outBuffer.pos < outBuffer.size)
                    more = false;
                return static_cast<qsizetype>(outBuffer.pos);
            });
        }

        bool complete() const override { return m_frameEnded; }
        char const* name() const override { return "zstd"; }

    private:
        ZSTD_DStream* m_stream;
        bool m_frameEnded = false;
    };

    QByteArray lowerTrimmed(QByteArrayView text) { return text.trimmed().toByteArray().toLower(); }

}

BodyDecoder::Choice BodyDecoder::forEncoding(QByteArrayView contentEncoding)
{
    Choice choice;
    QByteArray coding;
    int codings = 0;
    for (auto part : QByteArray(contentEncoding.data(), contentEncoding.size()).split(',')) {
        auto name = lowerTrimmed(part);
        if (name.isEmpty() || name == "identity")
            continue;
        ++codings;
        coding = name;
    }
    if (codings > 1) {
        choice.refusal = "the body has several content codings (" + contentEncoding.toByteArray().trimmed()
            + "), which are not decoded";
        return choice;
    }
    if (coding == "gzip" || coding == "x-gzip")
        choice.decoder = std::make_unique<ZlibDecoder>(true);
    else if (coding == "deflate")
        choice.decoder = std::make_unique<ZlibDecoder>(false);
    else if (coding == "br")
        choice.decoder = std::make_unique<BrotliBodyDecoder>();
    else if (coding == "zstd")
        choice.decoder = std::make_unique<ZstdDecoder>();
    return choice;
}

}
