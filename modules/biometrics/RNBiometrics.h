#pragma once

// RNBiometrics: the biometric device credential for the script. DeviceStatus tells whether the
// biometric check can be used, Enroll makes this machine a person's trusted device, SignChallenge
// signs a server's challenge after the biometric check.

#include "host/Module.h"
#include "modules/biometrics/DeviceCredential.h"

#include <memory>
#include <span>

namespace fernwick::modules {

class RNBiometrics final : public host::Module {
public:
    // Uses the platform's adapters of the key store, the biometric check and the machine
    // identifier.
    RNBiometrics();
    RNBiometrics(std::shared_ptr<platform::KeyStore> keyStore,
        std::shared_ptr<platform::BiometricAuthenticator> authenticator,
        std::shared_ptr<platform::MachineIdentifier> machineIdentifier);

    [[nodiscard]] std::vector<host::MethodRecord> methods() override;

    // Resolves with 0 (available) or 1; never rejects. Runs the check on the calling (module's)
    // queue, never the main thread, and returns once the answer is given.
    void DeviceStatus(host::Arguments arguments, host::Promise promise);
    // (PersonEmail_Value) → the device record, or "storage_error". Returns at once; the work
    // runs on the global queue.
    void Enroll(host::Arguments arguments, host::Promise promise);
    // (PersonEmail_Value, Challenge_Value) → the signature record or the cancellation record, or
    // "storage_error" / "signature_error". Returns at once; the work runs on the global queue.
    void SignChallenge(host::Arguments arguments, host::Promise promise);

    // The operations the script cannot call.
    [[nodiscard]] static std::vector<unsigned char> getBiometricKeyTag();
    [[nodiscard]] platform::KeychainStatus deleteBiometricKey() const;
    [[nodiscard]] static std::string keychainErrorToString(platform::KeychainStatus status);
    [[nodiscard]] std::optional<std::string> getUUID() const;
    [[nodiscard]] static std::vector<unsigned char> addHeaderPublickey(std::span<unsigned char const> rsaPublicKey);

private:
    std::shared_ptr<DeviceCredential const> m_credential;
};

}
