#include "modules/biometrics/RsaKey.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/params.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <array>

namespace fernwick::modules {

namespace {
    struct EvpPkeyCtxFree {
        void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
    };
    struct EvpMdCtxFree {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };

    // The newest OpenSSL error in words, prefixed with what we were doing. Clears the error queue so
    // that a later failure is not blamed on this one.
    std::string openSslError(char const* doing)
    {
        std::string text = doing;
        if (auto const code = ERR_peek_last_error(); code != 0) {
            std::array<char, 256> buffer {};
            ERR_error_string_n(code, buffer.data(), buffer.size());
            text += ": ";
            text += buffer.data();
        }
        ERR_clear_error();
        return text;
    }
}

CryptoResult<EvpPkeyPtr> generateRsaKey(int bits)
{
    std::unique_ptr<EVP_PKEY_CTX, EvpPkeyCtxFree> context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!context || EVP_PKEY_keygen_init(context.get()) <= 0)
        return CryptoResult<EvpPkeyPtr>::failure(openSslError("cannot set up RSA key generation"));

    unsigned int bitCount = static_cast<unsigned int>(bits);
    unsigned int exponent = 65537;
    std::array params {
        OSSL_PARAM_construct_uint(OSSL_PKEY_PARAM_RSA_BITS, &bitCount),
        OSSL_PARAM_construct_uint(OSSL_PKEY_PARAM_RSA_E, &exponent),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_PKEY_CTX_set_params(context.get(), params.data()) <= 0)
        return CryptoResult<EvpPkeyPtr>::failure(openSslError("cannot set the RSA key size"));

    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_generate(context.get(), &key) <= 0)
        return CryptoResult<EvpPkeyPtr>::failure(openSslError("RSA key generation failed"));
    return { EvpPkeyPtr(key), {} };
}

CryptoResult<platform::SecretBytes> privateKeyDer(EVP_PKEY* key)
{
    int const size = i2d_PrivateKey(key, nullptr);
    if (size <= 0)
        return CryptoResult<platform::SecretBytes>::failure(openSslError("cannot encode the private key"));
    platform::SecretBytes der;
    der.resize(static_cast<std::size_t>(size));
    unsigned char* cursor = der.data();
    if (i2d_PrivateKey(key, &cursor) != size)
        return CryptoResult<platform::SecretBytes>::failure(openSslError("cannot encode the private key"));
    return { std::move(der), {} };
}

CryptoResult<EvpPkeyPtr> privateKeyFromDer(platform::SecretBytes const& der)
{
    unsigned char const* cursor = der.data();
    EvpPkeyPtr key(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &cursor, static_cast<long>(der.size())));
    if (!key)
        return CryptoResult<EvpPkeyPtr>::failure(openSslError("the stored private key cannot be read"));
    return { std::move(key), {} };
}

CryptoResult<std::vector<unsigned char>> publicKeyPkcs1(EVP_PKEY* key)
{
    // For an RSA key, i2d_PublicKey writes the bare RSAPublicKey, without an algorithm identifier.
    int const size = i2d_PublicKey(key, nullptr);
    if (size <= 0)
        return CryptoResult<std::vector<unsigned char>>::failure(openSslError("cannot export the public key"));
    std::vector<unsigned char> der(static_cast<std::size_t>(size));
    unsigned char* cursor = der.data();
    if (i2d_PublicKey(key, &cursor) != size)
        return CryptoResult<std::vector<unsigned char>>::failure(openSslError("cannot export the public key"));
    return { std::move(der), {} };
}

CryptoResult<std::vector<unsigned char>> signSha256(EVP_PKEY* key, std::span<unsigned char const> message)
{
    using Result = CryptoResult<std::vector<unsigned char>>;
    std::unique_ptr<EVP_MD_CTX, EvpMdCtxFree> context(EVP_MD_CTX_new());
    EVP_PKEY_CTX* keyContext = nullptr;
    if (!context || EVP_DigestSignInit(context.get(), &keyContext, EVP_sha256(), nullptr, key) <= 0)
        return Result::failure(openSslError("cannot set up the signature"));
    if (EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) <= 0)
        return Result::failure(openSslError("cannot select PKCS #1 v1.5 padding"));

    std::size_t size = 0;
    if (EVP_DigestSign(context.get(), nullptr, &size, message.data(), message.size()) <= 0)
        return Result::failure(openSslError("signing failed"));
    std::vector<unsigned char> signature(size);
    if (EVP_DigestSign(context.get(), signature.data(), &size, message.data(), message.size()) <= 0)
        return Result::failure(openSslError("signing failed"));
    signature.resize(size);
    return { std::move(signature), {} };
}

}
