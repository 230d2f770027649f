#include "modules/biometrics/PublicKeyInfo.h"

#include <array>

namespace fernwick::modules {

namespace {
// SEQUENCE { OBJECT IDENTIFIER 1.2.840.113549.1.1.1 (rsaEncryption), NULL }.
constexpr std::array<unsigned char, 15> rsaAlgorithmIdentifier {
    0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00
};
constexpr unsigned char sequenceTag = 0x30;
constexpr unsigned char bitStringTag = 0x03;

void appendLength(std::vector<unsigned char>& out, std::uint64_t length)
{
    std::array<unsigned char, maxDERLengthSize> place {};
    auto const size = encodeDERLength(place.data(), length);
    out.insert(out.end(), place.begin(), place.begin() + static_cast<std::ptrdiff_t>(size));
}

std::size_t derLengthSize(std::uint64_t length)
{
    std::array<unsigned char, maxDERLengthSize> place {};
    return encodeDERLength(place.data(), length);
}
}

std::size_t encodeDERLength(unsigned char* place, std::uint64_t length)
{
    if (length < 0x80) {
        place[0] = static_cast<unsigned char>(length);
        return 1;
    }
    std::size_t byteCount = 0;
    for (auto rest = length; rest != 0; rest >>= 8)
        ++byteCount;
    place[0] = static_cast<unsigned char>(0x80 + byteCount);
    for (std::size_t i = 0; i < byteCount; ++i)
        place[1 + i] = static_cast<unsigned char>(length >> (8 * (byteCount - 1 - i)));
    return 1 + byteCount;
}

std::vector<unsigned char> addHeaderPublickey(std::span<unsigned char const> rsaPublicKey)
{
    // The BIT STRING's content is the unused-bits byte followed by the key.
    std::uint64_t const bitStringLength = rsaPublicKey.size() + 1;
    std::uint64_t const sequenceLength
        = rsaAlgorithmIdentifier.size() + 1 + derLengthSize(bitStringLength) + bitStringLength;

    std::vector<unsigned char> out;
    out.reserve(1 + derLengthSize(sequenceLength) + sequenceLength);
    out.push_back(sequenceTag);
    appendLength(out, sequenceLength);
    out.insert(out.end(), rsaAlgorithmIdentifier.begin(), rsaAlgorithmIdentifier.end());
    out.push_back(bitStringTag);
    appendLength(out, bitStringLength);
    out.push_back(0x00);
    out.insert(out.end(), rsaPublicKey.begin(), rsaPublicKey.end());
    return out;
}

}
