#pragma once

#include "platform/WindowSystem.h"

namespace fernwick::platform {

// Screens and windows through QGuiApplication: the focus window's screen, else the primary
// screen; the first entry of the top-level window list.
class WindowSystemQt final : public WindowSystem {
public:
    [[nodiscard]] std::optional<ScreenFrame> mainScreenFrame() const override;
    bool resizeFirstWindow(double width, double height) override;
    bool centreFirstWindow() override;
};

}
