#pragma once

// The export form of the device's public key: a PKCS#1 RSAPublicKey wrapped into an X.509
// SubjectPublicKeyInfo by OpenSSL's encoder (the key bytes are neither parsed nor changed).

#include <span>
#include <vector>

namespace fernwick::modules {

// The SubjectPublicKeyInfo (rsaEncryption, NULL parameters) around `rsaPublicKey`. The empty input
// gives a well-formed wrapper around nothing; only when memory runs out is the answer empty.
[[nodiscard]] std::vector<unsigned char> addHeaderPublickey(std::span<unsigned char const> rsaPublicKey);

}
