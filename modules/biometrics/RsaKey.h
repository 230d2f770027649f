#pragma once

// The device key's cryptography: 2048-bit RSA keys with exponent 65537, their DER forms, and
// RSASSA-PKCS1-v1_5 signatures with SHA-256.

#include "platform/KeyStore.h"

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fernwick::modules {

struct EvpPkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

// A value, or the words that say why there is none.
template<typename T> struct CryptoResult {
    std::optional<T> value;
    std::string error;

    static CryptoResult failure(std::string error) { return { std::nullopt, std::move(error) }; }
    [[nodiscard]] explicit operator bool() const { return value.has_value(); }
};

inline constexpr int deviceKeyBits = 2048;

// A new RSA key pair of `bits` bits, public exponent 65537.
[[nodiscard]] CryptoResult<EvpPkeyPtr> generateRsaKey(int bits = deviceKeyBits);

// The private key's DER form (PKCS#1 RSAPrivateKey), in memory that is wiped after use.
[[nodiscard]] CryptoResult<platform::SecretBytes> privateKeyDer(EVP_PKEY* key);
// The key that privateKeyDer() wrote.
[[nodiscard]] CryptoResult<EvpPkeyPtr> privateKeyFromDer(platform::SecretBytes const& der);

// The public key as a PKCS#1 RSAPublicKey: SEQUENCE { modulus, publicExponent }.
[[nodiscard]] CryptoResult<std::vector<unsigned char>> publicKeyPkcs1(EVP_PKEY* key);

// The RSASSA-PKCS1-v1_5 signature with SHA-256 over `message`.
[[nodiscard]] CryptoResult<std::vector<unsigned char>> signSha256(
    EVP_PKEY* key, std::span<unsigned char const> message);

}
