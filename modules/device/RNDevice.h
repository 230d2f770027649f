#pragma once

#include "host/Module.h"
#include "platform/MachineIdentifier.h"

#include <memory>

namespace fernwick::modules {

// The script's view of the machine identifier. DeviceID resolves with the identifier, or with no
// value when the machine has none; it never rejects.
class RNDevice final : public host::Module {
public:
    RNDevice();
    explicit RNDevice(std::shared_ptr<platform::MachineIdentifier> identifier);

    [[nodiscard]] std::vector<host::MethodRecord> methods() override;

    // Arrives on the module's queue and looks the identifier up on the main thread, with the
    // queue waiting for it.
    void DeviceID(host::Arguments arguments, host::Promise promise);

private:
    std::shared_ptr<platform::MachineIdentifier> m_identifier;
};

}
