#pragma once

// The machine's biometric check: whether it can be used now, and the check itself, in which the
// person confirms their presence with an enrolled finger while a dialog shows a prompt and a
// Cancel button.

#include <string>

namespace fernwick::platform {

struct BiometricResult {
    enum class Outcome {
        // An enrolled finger matched.
        Verified,
        // The person cancelled: the dialog's Cancel button, closing the dialog, or the reader's
        // service saying the user cancelled.
        Cancelled,
        // Anything else: no reader, the reader vanished, too many fingers that did not match.
        Failed,
    };
    Outcome outcome = Outcome::Failed;
    // What went wrong, in words; empty when verified.
    std::string description;
};

class BiometricAuthenticator {
public:
    virtual ~BiometricAuthenticator() = default;

    // True when a biometric check can be made now: a reader exists and the user has enrolled at
    // least one finger. Shows nothing and asks anew on every call; any failure to find out counts
    // as not available. Any thread; blocks briefly on the system bus.
    [[nodiscard]] virtual bool isAvailable() = 0;

    // Runs the check, showing `prompt` in a dialog on the main thread, and returns its outcome.
    // Blocks the calling thread until the person has answered: call it from a worker thread,
    // never from the main thread. Never throws; every failure is a Failed result.
    [[nodiscard]] virtual BiometricResult authenticate(std::string const& prompt) = 0;
};

}
