#include "modules/biometrics/PublicKeyInfo.h"

#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

namespace fernwick::modules {

std::vector<unsigned char> addHeaderPublickey(std::span<unsigned char const> rsaPublicKey)
{
    std::unique_ptr<X509_PUBKEY, decltype(&X509_PUBKEY_free)> info(X509_PUBKEY_new(), &X509_PUBKEY_free);
    // The wrapper takes the key bytes over and frees them with OPENSSL_free.
    auto* const bytes = static_cast<unsigned char*>(OPENSSL_malloc(rsaPublicKey.empty() ? 1 : rsaPublicKey.size()));
    if (!info || !bytes) {
        OPENSSL_free(bytes);
        return {};
    }
    if (!rsaPublicKey.empty())
        std::memcpy(bytes, rsaPublicKey.data(), rsaPublicKey.size());
    if (X509_PUBKEY_set0_param(info.get(), OBJ_nid2obj(NID_rsaEncryption), V_ASN1_NULL, nullptr, bytes,
            static_cast<int>(rsaPublicKey.size()))
        != 1) {
        OPENSSL_free(bytes);
        return {};
    }
    int const size = i2d_X509_PUBKEY(info.get(), nullptr);
    if (size <= 0)
        return {};
    std::vector<unsigned char> out(static_cast<std::size_t>(size));
    unsigned char* cursor = out.data();
    if (i2d_X509_PUBKEY(info.get(), &cursor) != size)
        return {};
    return out;
}

}
