#pragma once

// The system log: plain lines, without levels or prefixes. The application writes them to
// standard error and the journal; a test installs its own Log to read them.

#include <memory>
#include <string_view>

namespace fernwick::platform {

class Log {
public:
    virtual ~Log() = default;
    // Writes one line. Any thread; must not block for long.
    virtual void write(std::string_view line) = 0;
};

// Makes `log` the process's log and returns the one it replaces (null for the default, which
// writes to standard error).
std::shared_ptr<Log> installLog(std::shared_ptr<Log> log);

// Writes one line to the installed log. Any thread.
void log(std::string_view line);

}
