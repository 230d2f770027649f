#pragma once

#include "platform/MachineIdentifier.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fernwick::platform {

// The machine identifier from systemd: the machine-id hashed with the running app's own key
// (sd_id128_get_machine_app_specific), so that two apps on one machine see unrelated values and
// the machine-id itself is never handed out.
class MachineIdentifierSystemd final : public MachineIdentifier {
public:
    // The Fernwick app's key. Changing it changes every identifier that servers have stored for
    // enrolled machines, so it must stay as it is.
    static constexpr std::array<std::uint8_t, 16> applicationId { 0x3f, 0x45, 0x1d, 0x99, 0x59, 0x0b, 0x4c, 0x6c, 0x9c,
        0x20, 0x65, 0xc5, 0xa9, 0xe2, 0x74, 0x12 };

    // Any thread. No value when the machine has no (or an empty) machine-id.
    [[nodiscard]] std::optional<std::string> identifier() const override;

    // The key of the app `appId`: applicationId for the Fernwick app, else the first 16 bytes of
    // HMAC-SHA256 keyed with applicationId over the id's bytes. Fixed for an id, like
    // applicationId itself, and unrelated between ids.
    [[nodiscard]] static std::array<std::uint8_t, 16> applicationKey(std::string_view appId);

    // Sixteen bytes as an upper-case UUID, "8-4-4-4-12" hexadecimal digits.
    [[nodiscard]] static std::string formatUuid(std::array<std::uint8_t, 16> const& bytes);
};

}
