#pragma once

#include "platform/MainLoop.h"

namespace fernwick::platform {

// The main loop of the Qt application on the GUI thread. Create it after QCoreApplication.
class MainLoopQt final : public MainLoop {
public:
    void post(std::function<void()> task) override;
    [[nodiscard]] bool isMainThread() const override;
};

}
