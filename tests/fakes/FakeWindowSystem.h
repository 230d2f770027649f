#pragma once

#include "platform/WindowSystem.h"

#include <optional>
#include <utility>
#include <vector>

namespace fernwick::test {

// A desktop with a screen of the test's choosing (or none) and a record of the window changes
// asked for, in order.
class FakeWindowSystem final : public platform::WindowSystem {
public:
    struct Step {
        enum class Kind { Resize, Centre } kind;
        double width = 0;
        double height = 0;
        bool operator==(Step const&) const = default;
    };

    std::optional<platform::ScreenFrame> screen;
    bool hasWindow = true;
    std::vector<Step> steps;
    mutable int screenReads = 0;

    [[nodiscard]] std::optional<platform::ScreenFrame> mainScreenFrame() const override
    {
        ++screenReads;
        return screen;
    }
    bool resizeFirstWindow(double width, double height) override
    {
        if (!hasWindow)
            return false;
        steps.push_back({ Step::Kind::Resize, width, height });
        return true;
    }
    bool centreFirstWindow() override
    {
        if (!hasWindow)
            return false;
        steps.push_back({ Step::Kind::Centre });
        return true;
    }
};

}
