#pragma once

// The launch that the application's entry points share: the process-wide set-up, the Qt
// application, the main window's delegate and the event loop, and the order in which they stop.

#include "app/AppDelegate.h"

#include <functional>
#include <memory>
#include <optional>

namespace fernwick::app {

// An entry point's own part of a session. Made once the Qt application and the delegate exist,
// destroyed before them. Main thread.
class EntryPart {
public:
    virtual ~EntryPart() = default;
    // Before the event loop starts: an exit status ends the launch there, before anything runs.
    [[nodiscard]] virtual std::optional<int> prepare() { return std::nullopt; }
    // In the event loop's first turn, once the delegate has finished launching.
    virtual void launched() { }
};

using MakeEntryPart = std::function<std::unique_ptr<EntryPart>(AppDelegate&)>;

// Runs the application until it quits and answers its exit status. `argc` and `argv` go to Qt.
int runApplication(int& argc, char** argv, MakeEntryPart const& makePart);

}
