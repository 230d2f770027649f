#pragma once

// The machine's identifier for the running app: derived from the machine-id with a key fixed for
// the app's id, so two apps cannot match a person by it and the raw machine-id never leaves the
// process. Formatted as an upper-case
// UUID ("8-4-4-4-12" hexadecimal digits). Read anew on every call; no value when the machine
// has no machine-id. Any thread.

#include <optional>
#include <string>

namespace fernwick::platform {

class MachineIdentifier {
public:
    virtual ~MachineIdentifier() = default;
    [[nodiscard]] virtual std::optional<std::string> identifier() const = 0;
};

}
