#pragma once

// The device credential behind RNBiometrics: the one RSA device key in the key store, made by
// enrolment and used, after a biometric check, to sign a server's challenge.
//
// The object holds only its ports, so a call that runs on a worker thread after the module has
// gone still has what it needs (the tasks share ownership of it).

#include "host/Promise.h"
#include "platform/BiometricAuthenticator.h"
#include "platform/KeyStore.h"
#include "platform/MachineIdentifier.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fernwick::modules {

// The prompt the biometric dialog shows while it waits for a finger.
inline constexpr char const* biometricPrompt = "Verifying Account";

class DeviceCredential {
public:
    DeviceCredential(std::shared_ptr<platform::KeyStore> keyStore,
        std::shared_ptr<platform::BiometricAuthenticator> authenticator,
        std::shared_ptr<platform::MachineIdentifier> machineIdentifier);

    // The application tag of the device key: the UTF-8 bytes of the app's id, no NUL;
    // "com.tovrel.Fernwick" for the Fernwick app. One app never finds another app's key.
    [[nodiscard]] static std::vector<unsigned char> getBiometricKeyTag();
    // The text for a key-store status.
    [[nodiscard]] static std::string keychainErrorToString(platform::KeychainStatus status);

    // Removes every RSA device key of the application, whatever its label; the store's status.
    [[nodiscard]] platform::KeychainStatus deleteBiometricKey() const;
    // The machine identifier, or no value when the machine has none.
    [[nodiscard]] std::optional<std::string> getUUID() const;

    // 0 when a biometric check can be made now, 1 otherwise. Any thread.
    [[nodiscard]] int deviceStatus() const;
    // Replaces the device key with a new one labelled `email` and answers with the device record.
    // Blocks on the key store: call it from a worker thread.
    void enroll(std::optional<std::string> const& email, host::Promise const& promise) const;
    // Finds the key labelled `email`, asks for the biometric check and answers with the
    // signature of `challenge`. Blocks until the person has answered: worker thread.
    void signChallenge(std::optional<std::string> const& email, std::optional<std::string> const& challenge,
        host::Promise const& promise) const;

private:
    std::shared_ptr<platform::KeyStore> m_keyStore;
    std::shared_ptr<platform::BiometricAuthenticator> m_authenticator;
    std::shared_ptr<platform::MachineIdentifier> m_machineIdentifier;
};

}
