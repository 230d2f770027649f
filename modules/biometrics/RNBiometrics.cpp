#include "modules/biometrics/RNBiometrics.h"

#include "host/ModuleRegistry.h"
#include "host/Queues.h"
#include "modules/biometrics/PublicKeyInfo.h"
#include "platform/Ports.h"

namespace fernwick::modules {

RNBiometrics::RNBiometrics()
    : RNBiometrics(platform::port<platform::KeyStore>(), platform::port<platform::BiometricAuthenticator>(),
        platform::port<platform::MachineIdentifier>())
{
}

RNBiometrics::RNBiometrics(std::shared_ptr<platform::KeyStore> keyStore,
    std::shared_ptr<platform::BiometricAuthenticator> authenticator,
    std::shared_ptr<platform::MachineIdentifier> machineIdentifier)
    : m_credential(std::make_shared<DeviceCredential const>(
        std::move(keyStore), std::move(authenticator), std::move(machineIdentifier)))
{
}

std::vector<host::MethodRecord> RNBiometrics::methods()
{
    return {
        host::promiseMethod("DeviceStatus:(Resolve)resolve rejecter:(Reject)reject", this, &RNBiometrics::DeviceStatus),
        host::promiseMethod("Enroll: (String)PersonEmail_Value resolver:(Resolve)resolve rejecter:(Reject)reject", this,
            &RNBiometrics::Enroll),
        host::promiseMethod("SignChallenge:(String)PersonEmail_Value Challenge_Value:(String)Challenge_Value "
                            "resolve:(Resolve)resolve reject:(Reject)reject",
            this, &RNBiometrics::SignChallenge),
    };
}

void RNBiometrics::DeviceStatus(host::Arguments, host::Promise promise)
{
    // The check asks the reader's service over the system bus and shows nothing, so it runs here
    // on the module's queue: a service that hangs then holds up this module's calls, never the
    // window. The method still returns only once the answer is given.
    promise.resolve(m_credential->deviceStatus());
}

void RNBiometrics::Enroll(host::Arguments arguments, host::Promise promise)
{
    host::GlobalQueue::async([credential = m_credential, email = arguments[0].string(), promise = std::move(promise)] {
        credential->enroll(email, promise);
    });
}

void RNBiometrics::SignChallenge(host::Arguments arguments, host::Promise promise)
{
    host::GlobalQueue::async(
        [credential = m_credential, email = arguments[0].string(), challenge = arguments[1].string(),
            promise = std::move(promise)] { credential->signChallenge(email, challenge, promise); });
}

std::vector<unsigned char> RNBiometrics::getBiometricKeyTag() { return DeviceCredential::getBiometricKeyTag(); }

platform::KeychainStatus RNBiometrics::deleteBiometricKey() const { return m_credential->deleteBiometricKey(); }

std::string RNBiometrics::keychainErrorToString(platform::KeychainStatus status)
{
    return DeviceCredential::keychainErrorToString(status);
}

std::optional<std::string> RNBiometrics::getUUID() const { return m_credential->getUUID(); }

std::vector<unsigned char> RNBiometrics::addHeaderPublickey(std::span<unsigned char const> rsaPublicKey)
{
    return modules::addHeaderPublickey(rsaPublicKey);
}

}

using fernwick::modules::RNBiometrics;
FERNWICK_REGISTER_MODULE(RNBiometrics)
