#pragma once

#include <functional>

namespace fernwick::platform {

// The application's main (GUI) thread and its event loop.
class MainLoop {
public:
    virtual ~MainLoop() = default;

    // Queues `task` to run on the main thread in a later turn of its event loop. Any thread.
    virtual void post(std::function<void()> task) = 0;
    // True when called on the main thread.
    [[nodiscard]] virtual bool isMainThread() const = 0;
};

}
