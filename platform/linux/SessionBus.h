#pragma once

// The session bus, settled before anything in the process looks for it. Without an address in
// the environment, the D-Bus libraries start a bus of their own ("autolaunch"): they fork from
// whichever thread first asks, and the child can hang before it execs, leaving processes behind
// that nobody waits for. The application never does that: it uses the session's bus when there
// is one and otherwise goes without, and the features that need the bus say so.

#include <optional>
#include <string>

namespace fernwick::platform {

// Gives DBUS_SESSION_BUS_ADDRESS a value when it has none: the session's bus socket
// ($XDG_RUNTIME_DIR/bus) when it exists, else an address that no connection can reach, so that
// every attempt fails at once instead of starting a bus. Answers the line to log when there is no
// bus (the caller logs it once its log is installed), nothing when there is one. Call it on the
// main thread before any other thread starts or any library connects.
std::optional<std::string> settleSessionBus();

// The address given when there is no bus: a path below a file, which can never exist.
inline constexpr char const* unreachableBusAddress = "unix:path=/dev/null/no-session-bus";

}
