#include "platform/linux/MachineIdentifierSystemd.h"

#include "platform/AppIdentity.h"
#include "platform/Ports.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <systemd/sd-id128.h>

#include <algorithm>

namespace fernwick::platform {

std::array<std::uint8_t, 16> MachineIdentifierSystemd::applicationKey(std::string_view appId)
{
    if (appId == defaultAppId)
        return applicationId;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    HMAC(EVP_sha256(), applicationId.data(), static_cast<int>(applicationId.size()),
        reinterpret_cast<unsigned char const*>(appId.data()), appId.size(), digest.data(), &length);
    std::array<std::uint8_t, 16> key {};
    std::copy_n(digest.begin(), key.size(), key.begin());
    return key;
}

std::optional<std::string> MachineIdentifierSystemd::identifier() const
{
    auto const key = applicationKey(appIdentity().id);
    sd_id128_t app {};
    std::copy(key.begin(), key.end(), app.bytes);
    sd_id128_t derived {};
    // Fails with -ENOENT without /etc/machine-id and -ENOMEDIUM when it is empty or
    // "uninitialized" (a fresh image); either way the machine has no identity to offer.
    if (sd_id128_get_machine_app_specific(app, &derived) < 0)
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes {};
    std::copy(std::begin(derived.bytes), std::end(derived.bytes), bytes.begin());
    return formatUuid(bytes);
}

std::string MachineIdentifierSystemd::formatUuid(std::array<std::uint8_t, 16> const& bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0f]);
    }
    return text;
}

FERNWICK_PROVIDE_PORT(MachineIdentifier, MachineIdentifierSystemd)

}
