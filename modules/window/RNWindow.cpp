#include "modules/window/RNWindow.h"

#include "host/ModuleRegistry.h"
#include "host/Queues.h"
#include "platform/Ports.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace fernwick::modules {

namespace detail {

    // 2^63 as a double: the first value above the signed 64-bit range.
    constexpr double twoToThe63 = 9223372036854775808.0;

    std::uint32_t boundFromExtent(double extent)
    {
        if (!std::isfinite(extent) || extent >= twoToThe63 || extent < -twoToThe63)
            return 0;
        auto integer = static_cast<std::int64_t>(extent);
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(integer) & 0xffffffffu);
    }

    std::uint32_t randomBelow(std::uint32_t bound)
    {
        if (bound < 2)
            return 0;
        return arc4random_uniform(bound);
    }

    std::optional<double> sizeArgument(host::Value const& value)
    {
        auto number = value.number();
        if (!number || std::isnan(*number))
            return std::nullopt;
        double truncated = std::trunc(*number);
        // The script's integer is 64 bits wide; larger numbers saturate rather than wrap.
        if (truncated >= twoToThe63)
            return static_cast<double>(std::numeric_limits<std::int64_t>::max());
        if (truncated < -twoToThe63)
            return static_cast<double>(std::numeric_limits<std::int64_t>::min());
        return truncated;
    }

}

RNWindow::RNWindow()
    : RNWindow(platform::port<platform::WindowSystem>())
{
}

RNWindow::RNWindow(std::shared_ptr<platform::WindowSystem> windows)
    : m_windows(std::move(windows))
{
}

std::vector<host::MethodRecord> RNWindow::methods()
{
    return {
        host::promiseMethod("width:(Resolve)resolve rejecter:(Reject)reject", this, &RNWindow::width),
        host::promiseMethod("height:(Resolve)resolve rejecter:(Reject)reject", this, &RNWindow::height),
        host::voidMethod("Resize:(int64_t)width height:(int64_t)height", this, &RNWindow::Resize),
    };
}

void RNWindow::width(host::Arguments, host::Promise promise)
{
    auto frame = m_windows ? m_windows->mainScreenFrame() : std::nullopt;
    answerWithRandomBelow(frame.value_or(platform::ScreenFrame {}).width, std::move(promise));
}

void RNWindow::height(host::Arguments, host::Promise promise)
{
    auto frame = m_windows ? m_windows->mainScreenFrame() : std::nullopt;
    answerWithRandomBelow(frame.value_or(platform::ScreenFrame {}).height, std::move(promise));
}

void RNWindow::answerWithRandomBelow(double extent, host::Promise promise)
{
    // The extent was read during the call; a screen change before the later turn does not
    // move the bound.
    host::MainQueue::async([extent, promise = std::move(promise)] {
        auto number = detail::randomBelow(detail::boundFromExtent(extent));
        promise.resolve(host::Value(static_cast<std::int64_t>(number)));
    });
}

void RNWindow::Resize(host::Arguments arguments)
{
    auto width = detail::sizeArgument(arguments[0]);
    auto height = detail::sizeArgument(arguments[1]);
    // A size that is not a number has no integer form; the call then changes nothing.
    if (!width || !height || !m_windows)
        return;
    host::MainQueue::async([windows = m_windows, width = *width, height = *height] {
        // The window list is read anew for each step, as another window may have come first
        // in between.
        if (windows->resizeFirstWindow(width, height))
            windows->centreFirstWindow();
    });
}

FERNWICK_REGISTER_MODULE(RNWindow)

}
