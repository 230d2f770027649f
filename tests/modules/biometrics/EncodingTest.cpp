// The device key's encodings without any store: the DER wrapper of the public key (every DER
// length form of its two lengths), the status texts, the key's cryptography and the machine
// description.

#include "modules/biometrics/DeviceCredential.h"
#include "modules/biometrics/DeviceDescription.h"
#include "modules/biometrics/PublicKeyInfo.h"
#include "modules/biometrics/RNBiometrics.h"
#include "modules/biometrics/RsaKey.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fernwick::modules {
namespace {

    using Bytes = std::vector<unsigned char>;

    Bytes prefix(Bytes const& bytes, std::size_t count)
    {
        return { bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes.size())) };
    }

    Bytes const algorithmIdentifier { 0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01,
        0x05, 0x00 };

    TEST(AddHeaderPublickey, WrapsEveryLengthCase)
    {
        // L: the input's length; the SEQUENCE length (of T) and the BIT STRING length (of L + 1) as
        // they must be written.
        struct Case {
            std::size_t inputLength;
            Bytes sequenceLength;
            Bytes bitStringLength;
        };
        Case const cases[] {
            { 0, { 0x12 }, { 0x01 } },
            { 109, { 0x7F }, { 0x6E } },
            { 110, { 0x81, 0x80 }, { 0x6F } },
            { 126, { 0x81, 0x90 }, { 0x7F } },
            { 127, { 0x81, 0x92 }, { 0x81, 0x80 } },
            { 236, { 0x81, 0xFF }, { 0x81, 0xED } },
            { 237, { 0x82, 0x01, 0x00 }, { 0x81, 0xEE } },
            { 254, { 0x82, 0x01, 0x11 }, { 0x81, 0xFF } },
            { 255, { 0x82, 0x01, 0x13 }, { 0x82, 0x01, 0x00 } },
            { 270, { 0x82, 0x01, 0x22 }, { 0x82, 0x01, 0x0F } },
            { 70000, { 0x83, 0x01, 0x11, 0x85 }, { 0x83, 0x01, 0x11, 0x71 } },
        };
        for (auto const& c : cases) {
            Bytes input(c.inputLength);
            for (std::size_t i = 0; i < input.size(); ++i)
                input[i] = static_cast<unsigned char>(i * 7 + 3);
            Bytes const before = input;

            Bytes expected { 0x30 };
            expected.insert(expected.end(), c.sequenceLength.begin(), c.sequenceLength.end());
            expected.insert(expected.end(), algorithmIdentifier.begin(), algorithmIdentifier.end());
            expected.push_back(0x03);
            expected.insert(expected.end(), c.bitStringLength.begin(), c.bitStringLength.end());
            expected.push_back(0x00);
            expected.insert(expected.end(), input.begin(), input.end());

            EXPECT_EQ(addHeaderPublickey(input), expected) << "input length " << c.inputLength;
            EXPECT_EQ(input, before) << "the input must stay as it was";
        }
    }

    TEST(AddHeaderPublickey, EmptyInputGivesTwentyBytes)
    {
        Bytes expected { 0x30, 0x12 };
        expected.insert(expected.end(), algorithmIdentifier.begin(), algorithmIdentifier.end());
        expected.insert(expected.end(), { 0x03, 0x01, 0x00 });
        EXPECT_EQ(RNBiometrics::addHeaderPublickey({}), expected);
    }

    TEST(KeychainErrorToString, NamesKnownStatusesAndPrintsOthers)
    {
        struct Case {
            platform::KeychainStatus status;
            char const* text;
        };
        Case const cases[] {
            { 0, "success" },
            { -25300, "error item not found" },
            { -25299, "error item already exists" },
            { -25293, "error item authentication failed" },
            { -128, "-128" },
            { 1, "1" },
            { -25291, "-25291" },
            { 2147483647, "2147483647" },
            { -2147483647 - 1, "-2147483648" },
        };
        for (auto const& c : cases)
            EXPECT_EQ(RNBiometrics::keychainErrorToString(c.status), c.text) << c.status;
    }

    TEST(BiometricKeyTag, IsTheBundleIdentifierWithoutNul)
    {
        std::string const text = "com.tovrel.Fernwick";
        EXPECT_EQ(RNBiometrics::getBiometricKeyTag(), Bytes(text.begin(), text.end()));
        EXPECT_EQ(RNBiometrics::getBiometricKeyTag(), RNBiometrics::getBiometricKeyTag());
    }

    // The OpenSSL public key that a SubjectPublicKeyInfo describes.
    EvpPkeyPtr parseSubjectPublicKeyInfo(Bytes const& der)
    {
        unsigned char const* cursor = der.data();
        EvpPkeyPtr key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der.size())));
        EXPECT_EQ(cursor, der.data() + der.size()) << "the wrapper must be exactly one element";
        return key;
    }

    bool verifies(EVP_PKEY* publicKey, Bytes const& signature, std::string const& message)
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, publicKey);
        return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                   reinterpret_cast<unsigned char const*>(message.data()), message.size())
            == 1;
    }

    TEST(DeviceKey, ExportsA2048BitKeyThatOpenSslReadsBack)
    {
        auto key = generateRsaKey();
        ASSERT_TRUE(key) << key.error;
        EXPECT_EQ(EVP_PKEY_get_bits(key.value->get()), 2048);
        BIGNUM* exponent = nullptr;
        ASSERT_EQ(EVP_PKEY_get_bn_param(key.value->get(), OSSL_PKEY_PARAM_RSA_E, &exponent), 1);
        EXPECT_EQ(BN_get_word(exponent), 65537u);
        BN_free(exponent);

        auto const pkcs1 = publicKeyPkcs1(key.value->get());
        ASSERT_TRUE(pkcs1) << pkcs1.error;
        ASSERT_EQ(pkcs1.value->size(), 270u);
        EXPECT_EQ(prefix(*pkcs1.value, 4), (Bytes { 0x30, 0x82, 0x01, 0x0A }));

        auto const info = addHeaderPublickey(*pkcs1.value);
        ASSERT_EQ(info.size(), 294u);
        auto const parsed = parseSubjectPublicKeyInfo(info);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(EVP_PKEY_eq(parsed.get(), key.value->get()), 1);
    }

    TEST(DeviceKey, PrivateKeyRoundTripsAndSignsDeterministically)
    {
        auto key = generateRsaKey();
        ASSERT_TRUE(key) << key.error;
        auto der = privateKeyDer(key.value->get());
        ASSERT_TRUE(der) << der.error;
        auto restored = privateKeyFromDer(*der.value);
        ASSERT_TRUE(restored) << restored.error;

        for (std::string const& message :
            { std::string(), std::string("challenge-42"), std::string("Grüße, 挑战 🔐") }) {
            auto const bytes = std::span(reinterpret_cast<unsigned char const*>(message.data()), message.size());
            auto const first = signSha256(restored.value->get(), bytes);
            auto const second = signSha256(key.value->get(), bytes);
            ASSERT_TRUE(first) << first.error;
            ASSERT_TRUE(second) << second.error;
            EXPECT_EQ(first.value->size(), 256u);
            EXPECT_EQ(*first.value, *second.value) << "PKCS #1 v1.5 signatures are deterministic";
            EXPECT_TRUE(verifies(key.value->get(), *first.value, message)) << message;
            EXPECT_FALSE(verifies(key.value->get(), *first.value, message + "x")) << message;
        }
    }

    TEST(DeviceKey, GarbageIsNoPrivateKey)
    {
        unsigned char const garbage[] { 0x30, 0x03, 0x02, 0x01 };
        auto const restored = privateKeyFromDer(platform::SecretBytes(garbage));
        EXPECT_FALSE(restored);
        EXPECT_FALSE(restored.error.empty());
    }

    TEST(EnvironmentFile, RemovesQuotingAndSkipsNoise)
    {
        auto const entries = parseEnvironmentFile("# comment\n"
                                                  "NAME=\"Debian GNU/Linux\"\n"
                                                  "VERSION_ID='12'\n"
                                                  "ID=debian\n"
                                                  "\n"
                                                  "  PRETTY_NAME=\"Debian \\\"Book\\\" 12\"  \n"
                                                  "broken line\n"
                                                  "=novalue\n"
                                                  "EMPTY=\n");
        std::map<std::string, std::string> const expected {
            { "NAME", "Debian GNU/Linux" },
            { "VERSION_ID", "12" },
            { "ID", "debian" },
            { "PRETTY_NAME", "Debian \"Book\" 12" },
            { "EMPTY", "" },
        };
        EXPECT_EQ(entries, expected);
    }

    class FakeRoot : public ::testing::Test {
    protected:
        void SetUp() override
        {
            m_root = std::filesystem::temp_directory_path()
                / ("fernwick-root-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-"
                    + ::testing::UnitTest::GetInstance()->current_test_info()->name());
            std::filesystem::create_directories(m_root / "etc");
            std::filesystem::create_directories(m_root / "usr/lib");
        }
        void TearDown() override { std::filesystem::remove_all(m_root); }
        void write(char const* file, std::string const& text) { std::ofstream(m_root / file) << text; }

        std::filesystem::path m_root;
    };

    TEST_F(FakeRoot, DeviceNamePrefersThePrettyHostName)
    {
        write("etc/machine-info", "PRETTY_HOSTNAME=\"Ada's Laptop\"\nCHASSIS=laptop\n");
        EXPECT_EQ(deviceName(m_root), "Ada's Laptop");
    }

    TEST_F(FakeRoot, DeviceNameFallsBackToTheHostName)
    {
        char host[256] {};
        ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
        EXPECT_EQ(deviceName(m_root), host) << "no machine-info";
        write("etc/machine-info", "PRETTY_HOSTNAME=\n");
        EXPECT_EQ(deviceName(m_root), host) << "an empty pretty name";
    }

    TEST_F(FakeRoot, OperatingSystemNamesDistributionAndKernel)
    {
        utsname system {};
        ASSERT_EQ(uname(&system), 0);
        std::string const kernel = std::string(system.sysname) + " " + system.release;

        write("usr/lib/os-release", "NAME=Fallback\nVERSION=\"1 (one)\"\n");
        EXPECT_EQ(operatingSystemVersion(m_root), "Fallback 1 (one), " + kernel);
        write("etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=Debian\n");
        EXPECT_EQ(operatingSystemVersion(m_root), "Debian GNU/Linux 12 (bookworm), " + kernel);
    }

    TEST_F(FakeRoot, OperatingSystemWithoutReleaseFileIsTheKernel)
    {
        utsname system {};
        ASSERT_EQ(uname(&system), 0);
        EXPECT_EQ(operatingSystemVersion(m_root), std::string(system.sysname) + " " + system.release);
    }

}
}
