#include "host/Base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define FERNWICK_BASE64_AVX2 1
#endif

namespace fernwick::host {

namespace detail {

    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    // Two output characters for every 12-bit value, so that three input bytes take two look-ups.
    struct PairTable {
        std::array<std::uint16_t, 4096> pairs {};
        constexpr PairTable()
        {
            for (unsigned i = 0; i < 4096; ++i) {
                auto first = static_cast<unsigned char>(alphabet[i >> 6]);
                auto second = static_cast<unsigned char>(alphabet[i & 63]);
                // Stored in memory order: the first character at the lower address.
                pairs[i] = static_cast<std::uint16_t>(first | (second << 8));
            }
        }
    };
    constexpr PairTable pairTable;

    // 0..63 for characters of the alphabet, 0xff for every other byte ("=" included).
    struct DecodeTable {
        std::array<unsigned char, 256> values {};
        constexpr DecodeTable()
        {
            for (auto& v : values)
                v = 0xff;
            for (unsigned i = 0; i < 64; ++i)
                values[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
        }
    };
    constexpr DecodeTable decodeTable;

    // Encodes whole groups of three bytes; returns how many input bytes were consumed.
    std::size_t encodeScalar(unsigned char const* in, std::size_t count, char* out)
    {
        std::size_t const groups = count / 3;
        for (std::size_t g = 0; g < groups; ++g) {
            std::uint32_t const v = (std::uint32_t { in[0] } << 16) | (std::uint32_t { in[1] } << 8) | in[2];
            std::uint16_t const hi = pairTable.pairs[v >> 12];
            std::uint16_t const lo = pairTable.pairs[v & 0xfff];
            std::memcpy(out, &hi, 2);
            std::memcpy(out + 2, &lo, 2);
            in += 3;
            out += 4;
        }
        return groups * 3;
    }

#ifdef FERNWICK_BASE64_AVX2
    // 24 input bytes give 32 characters per round: each 128-bit lane takes 12 bytes, spreads every
    // three bytes over four byte-sized 6-bit indices with one shuffle and two multiplies, and maps
    // the indices to characters with a 16-entry offset table. Reads 4 bytes past each round's
    // input, so the caller leaves at least that much behind.
    __attribute__((target("avx2"))) std::size_t encodeAvx2(unsigned char const* in, std::size_t count, char* out)
    {
        std::size_t done = 0;
        __m256i const spread = _mm256_setr_epi8(
            1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
        __m256i const maskHigh = _mm256_set1_epi32(0x0fc0fc00);
        __m256i const shiftHigh = _mm256_set1_epi32(0x04000040);
        __m256i const maskLow = _mm256_set1_epi32(0x003f03f0);
        __m256i const shiftLow = _mm256_set1_epi32(0x01000010);
        __m256i const fiftyOne = _mm256_set1_epi8(51);
        __m256i const twentyFive = _mm256_set1_epi8(25);
        // Offsets from an index to its character, by class: A-Z, a-z, 0-9 (ten entries), '+', '/'.
        __m256i const offsets = _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0, 65, 71,
            -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);

        while (count - done >= 28) {
            __m128i const low = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in + done));
            __m128i const high = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in + done + 12));
            __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
            v = _mm256_shuffle_epi8(v, spread);
            __m256i const a = _mm256_mulhi_epu16(_mm256_and_si256(v, maskHigh), shiftHigh);
            __m256i const b = _mm256_mullo_epi16(_mm256_and_si256(v, maskLow), shiftLow);
            __m256i const indices = _mm256_or_si256(a, b);
            __m256i classes = _mm256_subs_epu8(indices, fiftyOne);
            classes = _mm256_sub_epi8(classes, _mm256_cmpgt_epi8(indices, twentyFive));
            __m256i const chars = _mm256_add_epi8(indices, _mm256_shuffle_epi8(offsets, classes));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), chars);
            done += 24;
            out += 32;
        }
        return done;
    }

    bool hasAvx2()
    {
        static bool const has = __builtin_cpu_supports("avx2");
        return has;
    }
#endif

}

void base64EncodeTo(std::span<unsigned char const> bytes, char* out)
{
    unsigned char const* in = bytes.data();
    std::size_t count = bytes.size();

#ifdef FERNWICK_BASE64_AVX2
    if (detail::hasAvx2()) {
        std::size_t const done = detail::encodeAvx2(in, count, out);
        in += done;
        out += done / 3 * 4;
        count -= done;
    }
#endif
    std::size_t const done = detail::encodeScalar(in, count, out);
    in += done;
    out += done / 3 * 4;
    count -= done;

    if (count == 0)
        return;
    // The last one or two bytes, padded with "=".
    std::uint32_t const v = (std::uint32_t { in[0] } << 16) | (count == 2 ? std::uint32_t { in[1] } << 8 : 0);
    out[0] = detail::alphabet[(v >> 18) & 63];
    out[1] = detail::alphabet[(v >> 12) & 63];
    out[2] = count == 2 ? detail::alphabet[(v >> 6) & 63] : '=';
    out[3] = '=';
}

std::string base64Encode(std::span<unsigned char const> bytes)
{
    std::string text(base64EncodedLength(bytes.size()), '\0');
    base64EncodeTo(bytes, text.data());
    return text;
}

std::string base64Encode(std::string_view bytes)
{
    return base64Encode(std::span(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<unsigned char>> base64DecodeStrict(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<unsigned char> bytes;
    if (text.empty())
        return bytes;

    std::size_t padding = 0;
    if (text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    bytes.resize(text.size() / 4 * 3 - padding);

    auto const* in = reinterpret_cast<unsigned char const*>(text.data());
    unsigned char* out = bytes.data();
    std::size_t const fullGroups = text.size() / 4 - (padding ? 1 : 0);
    auto const& table = detail::decodeTable.values;
    for (std::size_t g = 0; g < fullGroups; ++g, in += 4, out += 3) {
        unsigned const a = table[in[0]], b = table[in[1]], c = table[in[2]], d = table[in[3]];
        // Any foreign character has the top bit set in its table entry.
        if ((a | b | c | d) & 0x80)
            return std::nullopt;
        std::uint32_t const v = (a << 18) | (b << 12) | (c << 6) | d;
        out[0] = static_cast<unsigned char>(v >> 16);
        out[1] = static_cast<unsigned char>(v >> 8);
        out[2] = static_cast<unsigned char>(v);
    }
    if (padding) {
        unsigned const a = table[in[0]], b = table[in[1]];
        unsigned const c = padding == 1 ? table[in[2]] : 0;
        if ((a | b | c) & 0x80)
            return std::nullopt;
        std::uint32_t const v = (a << 18) | (b << 12) | (c << 6);
        out[0] = static_cast<unsigned char>(v >> 16);
        if (padding == 1)
            out[1] = static_cast<unsigned char>(v >> 8);
    }
    return bytes;
}

}
