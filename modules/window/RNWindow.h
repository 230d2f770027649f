#pragma once

#include "host/Module.h"
#include "platform/WindowSystem.h"

#include <cstdint>
#include <memory>

namespace fernwick::modules {

// Screen-derived numbers and the resizing of the application's window. All calls arrive on the
// main queue; every answer and every window change comes in a later turn of it. Nothing rejects.
class RNWindow final : public host::Module {
public:
    RNWindow();
    explicit RNWindow(std::shared_ptr<platform::WindowSystem> windows);

    [[nodiscard]] std::vector<host::MethodRecord> methods() override;
    [[nodiscard]] host::MethodQueue methodQueue() const override { return host::MethodQueue::Main; }

    // Resolve with a random whole number below the main screen's width (height), 0 when the
    // extent is below 2 or there is no screen. The screen is read now, the number drawn later.
    void width(host::Arguments arguments, host::Promise promise);
    void height(host::Arguments arguments, host::Promise promise);
    // Gives the first window an outer frame of width × height, then centres it.
    void Resize(host::Arguments arguments);

private:
    void answerWithRandomBelow(double extent, host::Promise promise);

    std::shared_ptr<platform::WindowSystem> m_windows;
};

namespace detail {
    // The bound for a screen extent: the fraction cut off toward zero, then the low 32 bits of that
    // signed 64-bit integer taken as unsigned. Extents that have no 64-bit integer value (not a
    // number, infinite, beyond the range) give 0.
    [[nodiscard]] std::uint32_t boundFromExtent(double extent);
    // A uniformly distributed integer from 0 to bound - 1; 0 for the bounds 0 and 1.
    [[nodiscard]] std::uint32_t randomBelow(std::uint32_t bound);
    // A size argument of Resize as the script's integer: fraction cut toward zero, clamped to the
    // 64-bit range; no value when the argument is not a number.
    [[nodiscard]] std::optional<double> sizeArgument(host::Value const& value);
}

}
