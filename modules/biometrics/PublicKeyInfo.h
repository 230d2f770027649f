#pragma once

// The export form of the device's public key: a PKCS#1 RSAPublicKey wrapped into an X.509
// SubjectPublicKeyInfo, written from fixed bytes and DER lengths (no ASN.1 library involved, and
// the key bytes are neither parsed nor changed).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fernwick::modules {

// The most bytes encodeDERLength writes: the 0x80 + k byte and up to eight length bytes.
inline constexpr std::size_t maxDERLengthSize = 9;

// Writes the DER definite-form length of `length` at `place` (which holds at least
// maxDERLengthSize bytes) and returns the count of bytes written: 1 below 128, else 1 + k with
// k the fewest big-endian bytes that hold the length.
std::size_t encodeDERLength(unsigned char* place, std::uint64_t length);

// The SubjectPublicKeyInfo (rsaEncryption, NULL parameters) around `rsaPublicKey`. Never fails;
// the empty input gives a well-formed wrapper around nothing.
[[nodiscard]] std::vector<unsigned char> addHeaderPublickey(std::span<unsigned char const> rsaPublicKey);

}
