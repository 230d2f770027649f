// RNBiometrics against the real keyring on a private session bus (with-keyring.sh). The person at
// the fingerprint reader and the machine identifier are fakes.

#include "modules/biometrics/RNBiometrics.h"
#include "modules/biometrics/DeviceDescription.h"

#include "fakes/AnswerRecorder.h"
#include "fakes/FakeBiometricAuthenticator.h"
#include "fakes/FakeMachineIdentifier.h"
#include "host/Base64.h"
#include "host/Queues.h"
#include "platform/Ports.h"
#include "platform/linux/KeyStoreLibsecret.h"
#include "platform/linux/biometrics/PrivateKeyring.h"
#include "support/ScriptHarness.h"
#include "support/TestSupport.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fernwick::modules {
namespace {

    using Bytes = std::vector<unsigned char>;
    using platform::BiometricResult;

    constexpr char const* machineId = "6F0C3A2E-4B1D-4C8E-9A7F-2D5E8B1C0F93";

    host::Answer waitForAnswer(test::AnswerRecorder const& recorder)
    {
        EXPECT_TRUE(test::pumpUntil([&] { return recorder.count() > 0; }, std::chrono::seconds(30)));
        EXPECT_EQ(recorder.count(), 1u) << "a promise is settled once";
        return recorder.answers().at(0);
    }

    host::Object resolvedObject(host::Answer const& answer)
    {
        if (auto const* rejection = std::get_if<host::Rejection>(&answer)) {
            ADD_FAILURE() << "rejected: " << rejection->code << ": " << rejection->message;
            return {};
        }
        auto const& value = std::get<host::Value>(answer);
        EXPECT_TRUE(value.isObject());
        return value.isObject() ? value.asObject() : host::Object {};
    }

    std::string text(host::Object const& object, char const* key)
    {
        auto const* value = object.find(key);
        EXPECT_TRUE(value && value->isString()) << key;
        return value && value->isString() ? value->asString() : std::string();
    }

    void expectRejection(host::Answer const& answer, std::string const& code, std::string const& message)
    {
        auto const* rejection = std::get_if<host::Rejection>(&answer);
        ASSERT_NE(rejection, nullptr) << "expected a rejection";
        EXPECT_EQ(rejection->code, code);
        EXPECT_EQ(rejection->message, message);
    }

    struct PkeyFree {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };

    std::unique_ptr<EVP_PKEY, PkeyFree> publicKeyFrom(std::string const& base64)
    {
        auto const der = host::base64DecodeStrict(base64);
        EXPECT_TRUE(der);
        if (!der)
            return nullptr;
        unsigned char const* cursor = der->data();
        return std::unique_ptr<EVP_PKEY, PkeyFree>(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der->size())));
    }

    bool verifies(std::string const& publicKeyBase64, std::string const& message, std::string const& signatureBase64)
    {
        auto const key = publicKeyFrom(publicKeyBase64);
        auto const signature = host::base64DecodeStrict(signatureBase64);
        if (!key || !signature)
            return false;
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get());
        return EVP_DigestVerify(context.get(), signature->data(), signature->size(),
                   reinterpret_cast<unsigned char const*>(message.data()), message.size())
            == 1;
    }

    class RNBiometricsTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            test::requirePrivateKeyring();
            // Each test starts without a device key.
            (void)m_module.deleteBiometricKey();
        }

        host::Answer enroll(host::Value email)
        {
            test::AnswerRecorder recorder;
            m_module.Enroll(host::Arguments({ std::move(email) }), recorder.promise());
            return waitForAnswer(recorder);
        }
        host::Answer sign(host::Value email, host::Value challenge)
        {
            test::AnswerRecorder recorder;
            m_module.SignChallenge(host::Arguments({ std::move(email), std::move(challenge) }), recorder.promise());
            return waitForAnswer(recorder);
        }
        // Enrols and gives the public key's Base64 text.
        std::string enrolledKey(std::string const& email)
        {
            auto const record = resolvedObject(enroll(email));
            return text(record, "PersonDevicePublicKey");
        }

        std::shared_ptr<platform::KeyStoreLibsecret> m_keyStore = std::make_shared<platform::KeyStoreLibsecret>();
        std::shared_ptr<test::FakeBiometricAuthenticator> m_person
            = std::make_shared<test::FakeBiometricAuthenticator>();
        std::shared_ptr<test::FakeMachineIdentifier> m_machine
            = std::make_shared<test::FakeMachineIdentifier>(machineId);
        RNBiometrics m_module { m_keyStore, m_person, m_machine };
    };

    TEST_F(RNBiometricsTest, ScriptSeesThreePromiseMethods)
    {
        std::vector<std::string> names;
        for (auto const& record : m_module.methods()) {
            names.push_back(host::methodScriptName(record));
            EXPECT_TRUE(std::holds_alternative<host::PromiseMethod>(record.invoke));
            EXPECT_FALSE(record.isSynchronous);
        }
        EXPECT_EQ(names, (std::vector<std::string> { "DeviceStatus", "Enroll", "SignChallenge" }));
        EXPECT_EQ(m_module.methodQueue(), host::MethodQueue::OwnSerial);
        EXPECT_EQ(m_module.moduleName(), "");
    }

    TEST_F(RNBiometricsTest, DeviceStatusIsANumberAskedOffTheMainThread)
    {
        host::SerialQueue moduleQueue("RNBiometrics");
        for (auto const& [available, expected] : { std::pair { true, 0 }, std::pair { false, 1 } }) {
            m_person->setAvailable(available);
            test::AnswerRecorder recorder;
            moduleQueue.async([&] { m_module.DeviceStatus({}, recorder.promise()); });
            auto const answer = waitForAnswer(recorder);
            ASSERT_TRUE(std::holds_alternative<host::Value>(answer));
            auto const& value = std::get<host::Value>(answer);
            EXPECT_TRUE(value.isInteger()) << "a number, not a boolean";
            EXPECT_EQ(value, host::Value(expected));
            // A reader service that hangs must not freeze the window.
            EXPECT_FALSE(m_person->availabilityOnMainThread());
        }
        EXPECT_EQ(m_person->availabilityChecks(), 2) << "asked anew on every call";
        EXPECT_EQ(m_person->checks(), 0) << "no dialog";
    }

    TEST_F(RNBiometricsTest, EnrolmentRecordDescribesTheMachineAndKey)
    {
        auto const record = resolvedObject(enroll("ada@example.com"));
        EXPECT_EQ(record.size(), 4u);
        EXPECT_EQ(text(record, "PersonDeviceID"), machineId);
        EXPECT_EQ(text(record, "PersonDeviceName"), deviceName());
        EXPECT_EQ(text(record, "PersonDeviceOS"), operatingSystemVersion());
        EXPECT_FALSE(text(record, "PersonDeviceName").empty());

        auto const publicKey = text(record, "PersonDevicePublicKey");
        EXPECT_EQ(publicKey.size(), 392u);
        auto const der = host::base64DecodeStrict(publicKey);
        ASSERT_TRUE(der);
        ASSERT_EQ(der->size(), 294u);
        Bytes const head { 0x30, 0x82, 0x01, 0x22, 0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01,
            0x01, 0x01, 0x05, 0x00, 0x03, 0x82, 0x01, 0x0F, 0x00 };
        EXPECT_EQ(Bytes(der->begin(), der->begin() + 24), head);
        auto const key = publicKeyFrom(publicKey);
        ASSERT_TRUE(key);
        EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 2048);
        EXPECT_EQ(m_person->checks(), 0) << "enrolment asks for no finger";
    }

    TEST_F(RNBiometricsTest, SignaturesVerifyWithTheEnrolledPublicKey)
    {
        auto const publicKey = enrolledKey("ada@example.com");
        for (std::string const& challenge :
            { std::string(), std::string("nonce-1f2e3d"), std::string("Grüße aus Köln, 挑战 🔐") }) {
            auto const first = resolvedObject(sign("ada@example.com", challenge));
            EXPECT_EQ(first.size(), 2u);
            EXPECT_EQ(text(first, "Challenge"), challenge);
            auto const response = text(first, "ChallengeResponse");
            EXPECT_EQ(response.size(), 344u);
            EXPECT_TRUE(verifies(publicKey, challenge, response)) << challenge;
            EXPECT_FALSE(verifies(publicKey, challenge + ".", response)) << challenge;

            auto const second = resolvedObject(sign("ada@example.com", challenge));
            EXPECT_EQ(text(second, "ChallengeResponse"), response) << "the same challenge gives the same signature";
        }
        EXPECT_EQ(m_person->lastPrompt(), "Verifying Account");
        EXPECT_EQ(m_person->checks(), 6) << "every signature waits for the biometric check";
    }

    TEST_F(RNBiometricsTest, OpensslCommandLineVerifiesTheSignature)
    {
        auto const publicKey = enrolledKey("ada@example.com");
        std::string const challenge = "server-challenge/äöü";
        auto const response = text(resolvedObject(sign("ada@example.com", challenge)), "ChallengeResponse");

        test::TemporaryHome folder;
        auto const path = [&](char const* name) { return (folder.path() / name).string(); };
        auto const writeFile = [&](char const* name, auto const& bytes) {
            std::ofstream(path(name), std::ios::binary)
                .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        };
        writeFile("key.der", *host::base64DecodeStrict(publicKey));
        writeFile("signature.bin", *host::base64DecodeStrict(response));
        writeFile("message.txt", challenge);
        auto const command = "openssl dgst -sha256 -keyform DER -verify " + path("key.der") + " -signature "
            + path("signature.bin") + " " + path("message.txt") + " 2>&1";
        std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
        ASSERT_TRUE(pipe);
        std::string output;
        char buffer[256];
        while (auto const n = fread(buffer, 1, sizeof buffer, pipe.get()))
            output.append(buffer, n);
        EXPECT_EQ(pclose(pipe.release()), 0) << output;
        EXPECT_EQ(output, "Verified OK\n");
    }

    TEST_F(RNBiometricsTest, EnrollingAgainReplacesTheKey)
    {
        auto const first = enrolledKey("ada@example.com");
        auto const second = enrolledKey("ada@example.com");
        EXPECT_NE(first, second);
        auto const response = text(resolvedObject(sign("ada@example.com", "x")), "ChallengeResponse");
        EXPECT_TRUE(verifies(second, "x", response));
        EXPECT_FALSE(verifies(first, "x", response));
    }

    TEST_F(RNBiometricsTest, EnrollingSomeoneElseRemovesTheFirstKey)
    {
        (void)enrolledKey("ada@example.com");
        auto const grace = enrolledKey("grace@example.com");
        expectRejection(sign("ada@example.com", "x"), "storage_error", "Key not found: error item not found");
        EXPECT_TRUE(verifies(grace, "x", text(resolvedObject(sign("grace@example.com", "x")), "ChallengeResponse")));
        EXPECT_EQ(m_module.deleteBiometricKey(), platform::keychainStatus::success);
        EXPECT_EQ(m_module.deleteBiometricKey(), platform::keychainStatus::itemNotFound) << "one key was left";
    }

    TEST_F(RNBiometricsTest, LookupIsByTheExactAddress)
    {
        (void)enrolledKey("Ada@Example.com");
        for (auto const* other : { "ada@example.com", "Ada@Example.com ", "" })
            expectRejection(sign(other, "x"), "storage_error", "Key not found: error item not found");
        EXPECT_EQ(m_person->checks(), 0) << "no dialog without a key";
    }

    TEST_F(RNBiometricsTest, AnAddressWithANulIsRefused)
    {
        // The keyring would cut the label at the NUL and so take it for the shorter address.
        auto const publicKey = enrolledKey("a@b");
        std::string const withNul("a@b\0x", 5);
        expectRejection(
            sign(withNul, "x"), "storage_error", "Key not found: PersonEmail_Value contains a NUL character");
        expectRejection(
            enroll(withNul), "storage_error", "Key generation error: PersonEmail_Value contains a NUL character");
        EXPECT_EQ(m_person->checks(), 0);
        EXPECT_TRUE(verifies(publicKey, "x", text(resolvedObject(sign("a@b", "x")), "ChallengeResponse")))
            << "the key of a@b is still there";
    }

    TEST_F(RNBiometricsTest, ConcurrentEnrolmentsLeaveOneKeyThatTheLastAnswerHolds)
    {
        // Several enrolments at once, each for another address: afterwards exactly one address has a
        // key, and it is the key that this address's enrolment answered with.
        std::vector<std::string> const emails { "a@example.com", "b@example.com", "c@example.com", "d@example.com" };
        std::vector<std::unique_ptr<test::AnswerRecorder>> recorders;
        for (auto const& email : emails) {
            recorders.push_back(std::make_unique<test::AnswerRecorder>());
            m_module.Enroll(host::Arguments({ host::Value(email) }), recorders.back()->promise());
        }
        std::vector<std::string> publicKeys;
        for (auto const& recorder : recorders)
            publicKeys.push_back(text(resolvedObject(waitForAnswer(*recorder)), "PersonDevicePublicKey"));

        int keys = 0;
        for (std::size_t i = 0; i < emails.size(); ++i) {
            platform::SecretBytes key;
            auto const query = platform::KeyQuery { RNBiometrics::getBiometricKeyTag(), "rsa", emails[i] };
            if (!m_keyStore->find(query, key).ok())
                continue;
            ++keys;
            SCOPED_TRACE(emails[i]);
            EXPECT_TRUE(verifies(publicKeys[i], "x", text(resolvedObject(sign(emails[i], "x")), "ChallengeResponse")))
                << "the stored key is the one whose public key was answered";
        }
        EXPECT_EQ(keys, 1);
    }

    TEST_F(RNBiometricsTest, SigningWithoutAnyKeyIsRejected)
    {
        EXPECT_EQ(m_module.deleteBiometricKey(), platform::keychainStatus::itemNotFound);
        expectRejection(sign("ada@example.com", "x"), "storage_error", "Key not found: error item not found");
    }

    TEST_F(RNBiometricsTest, CancelledCheckResolvesAndKeepsTheKey)
    {
        auto const publicKey = enrolledKey("ada@example.com");
        m_person->setResult({ BiometricResult::Outcome::Cancelled, "the person cancelled" });
        auto const answer = sign("ada@example.com", "x");
        ASSERT_TRUE(std::holds_alternative<host::Value>(answer));
        EXPECT_EQ(std::get<host::Value>(answer),
            host::Value(host::Object { { "success", false }, { "error", "User cancellation" } }));

        m_person->setResult({ BiometricResult::Outcome::Verified, {} });
        EXPECT_TRUE(verifies(publicKey, "x", text(resolvedObject(sign("ada@example.com", "x")), "ChallengeResponse")));
    }

    TEST_F(RNBiometricsTest, FailedCheckIsASignatureError)
    {
        (void)enrolledKey("ada@example.com");
        m_person->setResult({ BiometricResult::Outcome::Failed, "the finger was not recognised" });
        expectRejection(
            sign("ada@example.com", "x"), "signature_error", "Signature error: the finger was not recognised");
    }

    TEST_F(RNBiometricsTest, MissingArgumentsAreRejectedWithoutTouchingTheKey)
    {
        auto const publicKey = enrolledKey("ada@example.com");
        expectRejection(enroll(host::Value()), "storage_error", "Key generation error: PersonEmail_Value is missing");
        expectRejection(enroll(host::Null {}), "storage_error", "Key generation error: PersonEmail_Value is missing");
        expectRejection(sign(host::Value(), "x"), "storage_error", "Key not found: PersonEmail_Value is missing");
        expectRejection(
            sign("ada@example.com", host::Value()), "signature_error", "Signature error: Challenge_Value is missing");
        EXPECT_EQ(m_person->checks(), 0);
        EXPECT_TRUE(verifies(publicKey, "x", text(resolvedObject(sign("ada@example.com", "x")), "ChallengeResponse")));
    }

    TEST_F(RNBiometricsTest, NoMachineIdentifierIsRejectedBeforeTheKeyIsReplaced)
    {
        auto const publicKey = enrolledKey("ada@example.com");
        m_machine->setValue(std::nullopt);
        expectRejection(enroll("grace@example.com"), "storage_error",
            "Key generation error: this machine has no device identifier");
        EXPECT_TRUE(verifies(publicKey, "x", text(resolvedObject(sign("ada@example.com", "x")), "ChallengeResponse")));
        EXPECT_EQ(m_module.getUUID(), std::nullopt);
        m_machine->setValue(machineId);
        EXPECT_EQ(m_module.getUUID(), machineId);
    }

    TEST_F(RNBiometricsTest, SigningReturnsAtOnceAndWaitsOnAWorker)
    {
        (void)enrolledKey("ada@example.com");
        m_person->hold();
        test::AnswerRecorder recorder;
        m_module.SignChallenge(
            host::Arguments({ host::Value("ada@example.com"), host::Value("x") }), recorder.promise());
        // The call has returned while the person has not answered yet.
        m_person->waitForCheck(1);
        EXPECT_EQ(recorder.count(), 0u);
        // Enrolment is not held up by a check that waits.
        auto const record = resolvedObject(enroll("ada@example.com"));
        EXPECT_EQ(record.size(), 4u);
        m_person->release();
        (void)waitForAnswer(recorder);
    }

    TEST_F(RNBiometricsTest, AnswersTheScript)
    {
        // The module class as the application makes it: with the installed ports.
        platform::installPort<platform::KeyStore>(m_keyStore);
        platform::installPort<platform::BiometricAuthenticator>(m_person);
        platform::installPort<platform::MachineIdentifier>(m_machine);
        {
            test::ScriptHarness harness { { test::moduleClass<RNBiometrics>("RNBiometrics") } };
            auto const status = harness.await("modules.RNBiometrics.DeviceStatus()");
            EXPECT_EQ(status.value, host::Value(0));

            auto const record = harness.await("modules.RNBiometrics.Enroll('ada@example.com')"
                                              ".then(r => [r.PersonDeviceID, r.PersonDevicePublicKey.length])");
            ASSERT_FALSE(record.rejected);
            EXPECT_EQ(record.value, host::Value(host::Array { host::Value(machineId), host::Value(392) }));

            auto const signature = harness.await("modules.RNBiometrics.SignChallenge('ada@example.com', 'nonce')"
                                                 ".then(r => [r.Challenge, r.ChallengeResponse.length])");
            ASSERT_FALSE(signature.rejected);
            EXPECT_EQ(signature.value, host::Value(host::Array { host::Value("nonce"), host::Value(344) }));

            m_person->setResult({ BiometricResult::Outcome::Cancelled, "cancelled" });
            auto const cancelled = harness.await("modules.RNBiometrics.SignChallenge('ada@example.com', 'nonce')");
            EXPECT_EQ(
                cancelled.value, host::Value(host::Object { { "success", false }, { "error", "User cancellation" } }));

            auto const missing = harness.await("modules.RNBiometrics.SignChallenge('grace@example.com', 'nonce')");
            ASSERT_TRUE(missing.rejected);
            EXPECT_EQ(*missing.error.find("code"), host::Value("storage_error"));
            EXPECT_EQ(*missing.error.find("message"), host::Value("Key not found: error item not found"));
        }
        platform::installPort<platform::KeyStore>(nullptr);
        platform::installPort<platform::BiometricAuthenticator>(nullptr);
        platform::installPort<platform::MachineIdentifier>(nullptr);
    }

    // Runs in a program of its own (see CMakeLists.txt): the keyring stays locked afterwards.
    TEST(LockedRNBiometrics, LockedKeyringKeepsTheKeyAndSaysSo)
    {
        test::requirePrivateKeyring();
        auto person = std::make_shared<test::FakeBiometricAuthenticator>();
        RNBiometrics module(std::make_shared<platform::KeyStoreLibsecret>(), person,
            std::make_shared<test::FakeMachineIdentifier>(machineId));
        auto const call = [](auto method, std::vector<host::Value> arguments) {
            test::AnswerRecorder recorder;
            method(host::Arguments(std::move(arguments)), recorder.promise());
            return waitForAnswer(recorder);
        };
        auto const enroll = [&](char const* email) {
            return call([&](auto a, auto p) { module.Enroll(std::move(a), std::move(p)); }, { host::Value(email) });
        };
        auto const sign = [&](char const* email) {
            return call([&](auto a, auto p) { module.SignChallenge(std::move(a), std::move(p)); },
                { host::Value(email), host::Value("x") });
        };

        ASSERT_FALSE(text(resolvedObject(enroll("ada@example.com")), "PersonDevicePublicKey").empty());
        test::lockDefaultKeyring();

        expectRejection(
            enroll("grace@example.com"), "storage_error", "SecItemAdd can't create sacObject: the keyring is locked");
        expectRejection(sign("ada@example.com"), "storage_error", "Key not found: error item authentication failed");
        EXPECT_EQ(module.deleteBiometricKey(), platform::keychainStatus::authFailed);
        EXPECT_EQ(person->checks(), 0);
    }

}
}
