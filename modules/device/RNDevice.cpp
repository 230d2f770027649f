#include "modules/device/RNDevice.h"

#include "host/ModuleRegistry.h"
#include "host/Queues.h"
#include "platform/Ports.h"

namespace fernwick::modules {

RNDevice::RNDevice()
    : RNDevice(platform::port<platform::MachineIdentifier>())
{
}

RNDevice::RNDevice(std::shared_ptr<platform::MachineIdentifier> identifier)
    : m_identifier(std::move(identifier))
{
}

std::vector<host::MethodRecord> RNDevice::methods()
{
    return { host::promiseMethod("DeviceID:(Resolve)resolve rejecter:(Reject)reject", this, &RNDevice::DeviceID) };
}

void RNDevice::DeviceID(host::Arguments, host::Promise promise)
{
    host::MainQueue::sync([&] {
        // Read anew on every call; an absent identifier is an answer without a value, not an error.
        auto identifier = m_identifier ? m_identifier->identifier() : std::nullopt;
        if (identifier)
            promise.resolve(std::move(*identifier));
        else
            promise.resolve();
    });
}

FERNWICK_REGISTER_MODULE(RNDevice)

}
