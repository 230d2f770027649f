#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <thread>

namespace fernwick::host {

// Sets up the engine's process-wide state (its options, allocators and code tables) and compiles
// the host's script library on a thread of its own, so that the first runtime's thread finds both
// done: an application starts it first thing, and the work then runs beside the window system's.
// The first runtime made afterwards waits for the warm-up if it is still running, and takes over
// its engine group and with it the compiled library. Destroying the object waits for the warm-up
// to end.
class EngineWarmUp {
public:
    EngineWarmUp();
    ~EngineWarmUp();
    EngineWarmUp(EngineWarmUp const&) = delete;
    EngineWarmUp& operator=(EngineWarmUp const&) = delete;

private:
    std::thread m_thread;
};

namespace detail {
    // The warm-up's group, once the warm-up has finished with it (it is then this caller's to
    // release); null when no warm-up ran or another runtime took its group. Waits for a warm-up
    // that is still running.
    [[nodiscard]] JSContextGroupRef takeWarmGroup();
}

}
