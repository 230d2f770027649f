#include "modules/biometrics/DeviceCredential.h"

#include "host/Base64.h"
#include "modules/biometrics/DeviceDescription.h"
#include "modules/biometrics/PublicKeyInfo.h"
#include "modules/biometrics/RsaKey.h"
#include "platform/AppIdentity.h"

#include <mutex>
#include <string_view>

namespace fernwick::modules {

namespace {
    constexpr char const* rsaKeyType = "rsa";
    constexpr char const* storageError = "storage_error";
    constexpr char const* signatureError = "signature_error";

    platform::KeyQuery deviceKeyQuery(std::optional<std::string> label)
    {
        return { DeviceCredential::getBiometricKeyTag(), rsaKeyType, std::move(label) };
    }

    std::span<unsigned char const> utf8Bytes(std::string const& text)
    {
        return { reinterpret_cast<unsigned char const*>(text.data()), text.size() };
    }
}

DeviceCredential::DeviceCredential(std::shared_ptr<platform::KeyStore> keyStore,
    std::shared_ptr<platform::BiometricAuthenticator> authenticator,
    std::shared_ptr<platform::MachineIdentifier> machineIdentifier)
    : m_keyStore(std::move(keyStore))
    , m_authenticator(std::move(authenticator))
    , m_machineIdentifier(std::move(machineIdentifier))
{
}

std::vector<unsigned char> DeviceCredential::getBiometricKeyTag()
{
    auto const id = platform::appIdentity().id;
    return { id.begin(), id.end() };
}

std::string DeviceCredential::keychainErrorToString(platform::KeychainStatus status)
{
    switch (status) {
    case platform::keychainStatus::success:
        return "success";
    case platform::keychainStatus::itemNotFound:
        return "error item not found";
    case platform::keychainStatus::duplicateItem:
        return "error item already exists";
    case platform::keychainStatus::authFailed:
        return "error item authentication failed";
    default:
        return std::to_string(static_cast<long long>(status));
    }
}

platform::KeychainStatus DeviceCredential::deleteBiometricKey() const
{
    if (!m_keyStore)
        return platform::keychainStatus::notAvailable;
    return m_keyStore->remove(deviceKeyQuery(std::nullopt));
}

std::optional<std::string> DeviceCredential::getUUID() const
{
    if (!m_machineIdentifier)
        return std::nullopt;
    return m_machineIdentifier->identifier();
}

int DeviceCredential::deviceStatus() const { return m_authenticator && m_authenticator->isAvailable() ? 0 : 1; }

void DeviceCredential::enroll(std::optional<std::string> const& email, host::Promise const& promise) const
{
    // Both checks come before the store is touched: a record that the server cannot use must not
    // cost the person their existing key.
    if (!email) {
        promise.reject(storageError, "Key generation error: PersonEmail_Value is missing");
        return;
    }
    if (email->find('\0') != std::string::npos) {
        promise.reject(storageError, "Key generation error: PersonEmail_Value contains a NUL character");
        return;
    }
    auto const deviceId = getUUID();
    if (!deviceId) {
        promise.reject(storageError, "Key generation error: this machine has no device identifier");
        return;
    }

    // The key is protected by the store itself; when it cannot take a key now (unreachable,
    // locked), nothing is deleted.
    if (!m_keyStore) {
        promise.reject(storageError, "SecItemAdd can't create sacObject: no secret store is available");
        return;
    }
    if (auto const writable = m_keyStore->checkWritable(); !writable.ok()) {
        promise.reject(storageError, "SecItemAdd can't create sacObject: " + writable.description);
        return;
    }

    // The device holds one key whatever the label: enrolling someone else replaces it. Delete,
    // generate and store run as one step for the whole process: two enrolments that interleaved
    // could each delete before either stored, and leave two keys, or answer the first caller with
    // a key that the second has already replaced.
    static std::mutex enrolment;
    std::lock_guard const lock(enrolment);
    (void)deleteBiometricKey();

    auto const generationError
        = [&](std::string const& description) { promise.reject(storageError, "Key generation error: " + description); };
    auto key = generateRsaKey();
    if (!key)
        return generationError(key.error);
    // The public half is exported before the private one is stored, so that a stored key always
    // has a public key that someone received.
    auto const publicKey = publicKeyPkcs1(key.value->get());
    if (!publicKey)
        return generationError(publicKey.error);
    auto const privateKey = privateKeyDer(key.value->get());
    if (!privateKey)
        return generationError(privateKey.error);
    if (auto const stored = m_keyStore->store(deviceKeyQuery(*email), *privateKey.value); !stored.ok())
        return generationError(stored.description);

    promise.resolve(host::Object {
        { "PersonDeviceID", *deviceId },
        { "PersonDeviceName", deviceName() },
        { "PersonDeviceOS", operatingSystemVersion() },
        { "PersonDevicePublicKey", host::base64Encode(addHeaderPublickey(*publicKey.value)) },
    });
}

void DeviceCredential::signChallenge(std::optional<std::string> const& email,
    std::optional<std::string> const& challenge, host::Promise const& promise) const
{
    // Without a label the lookup would match any key of the application; refuse instead.
    if (!email) {
        promise.reject(storageError, "Key not found: PersonEmail_Value is missing");
        return;
    }
    // The keyring keeps labels as C strings: a NUL would cut the label, and "a@b\0x" would find
    // the key of "a@b".
    if (email->find('\0') != std::string::npos) {
        promise.reject(storageError, "Key not found: PersonEmail_Value contains a NUL character");
        return;
    }
    if (!challenge) {
        promise.reject(signatureError, "Signature error: Challenge_Value is missing");
        return;
    }
    if (!m_keyStore) {
        promise.reject(storageError, "Key not found: " + keychainErrorToString(platform::keychainStatus::notAvailable));
        return;
    }

    platform::SecretBytes stored;
    if (auto const found = m_keyStore->find(deviceKeyQuery(*email), stored); !found.ok()) {
        promise.reject(storageError, "Key not found: " + keychainErrorToString(found.status));
        return;
    }

    // Every use of the private key waits for the biometric check.
    if (!m_authenticator) {
        promise.reject(signatureError, "Signature error: biometric authentication is not available");
        return;
    }
    auto const check = m_authenticator->authenticate(biometricPrompt);
    if (check.outcome == platform::BiometricResult::Outcome::Cancelled) {
        promise.resolve(host::Object { { "success", false }, { "error", "User cancellation" } });
        return;
    }
    if (check.outcome != platform::BiometricResult::Outcome::Verified) {
        promise.reject(signatureError, "Signature error: " + check.description);
        return;
    }

    auto key = privateKeyFromDer(stored);
    stored.wipe();
    if (!key) {
        promise.reject(signatureError, "Signature error: " + key.error);
        return;
    }
    auto const signature = signSha256(key.value->get(), utf8Bytes(*challenge));
    if (!signature) {
        promise.reject(signatureError, "Signature error: " + signature.error);
        return;
    }
    promise.resolve(host::Object {
        { "Challenge", *challenge },
        { "ChallengeResponse", host::base64Encode(*signature.value) },
    });
}

}
