#pragma once

// The biometric check on the fingerprint daemon (fprintd) of the system bus. Available means a
// default reader exists and the user has enrolled fingers. The check claims the reader, verifies
// any enrolled finger and releases it, all on one private bus connection (a claim belongs to the
// connection and ends with it), while a dialog on the main thread shows the prompt, the reader's
// hints and a Cancel button.

#include "platform/BiometricAuthenticator.h"

#include <mutex>

namespace fernwick::platform {

class BiometricAuthenticatorFprintd final : public BiometricAuthenticator {
public:
    // How many fingers that do not match the check accepts before it fails.
    static constexpr int maxAttempts = 3;

    [[nodiscard]] bool isAvailable() override;
    [[nodiscard]] BiometricResult authenticate(std::string const& prompt) override;

private:
    // The reader takes one claim at a time; a second check waits for the first.
    std::mutex m_checkMutex;
};

}
