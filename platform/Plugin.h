#pragma once

// Plugins: libraries of the application that are loaded on first use instead of at start-up, so
// that start-up does not pay for the libraries they pull in (the picture decoder, printing).

#include <cstddef>
#include <string>

namespace fernwick::platform {

struct PluginSymbol {
    void* address = nullptr;
    std::string failure; // why `address` is null
};

// Loads the plugin file `library` and looks up `symbol` in it. The places searched are beside the
// executable (the build tree), ../lib/fernwick of an install prefix, and, for programs run from
// elsewhere in the build tree (tests, benchmarks), the build tree's own copy. The first place
// that holds the file decides: a file that is there but does not load (a library it needs is
// missing, the file is damaged) is a broken install, reported as such rather than passed over
// for another copy. A loaded plugin stays loaded for the life of the process. Any thread.
[[nodiscard]] PluginSymbol loadPluginSymbol(std::string const& library, char const* symbol);

// Writes one line to the application's log. A plugin's copy of the platform library is private to
// it (linked with --exclude-libs), so the application hands its entry point this function and the
// plugin points its own log at it.
using PluginLogLine = void (*)(int level, char const* text, std::size_t size);

// Application side: the function to hand a plugin's entry point.
[[nodiscard]] PluginLogLine applicationLogLine();
// Plugin side: sends this copy of the platform library's log to the application's (nothing
// changes when `line` is null).
void logToApplication(PluginLogLine line);

}
