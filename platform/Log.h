#pragma once

// The system log: plain lines, each at a level. The application writes them to the journal at
// that level's priority, and to standard error from notice up (every level when the person asks
// for verbose output); a test installs its own Log to read them.

#include <memory>
#include <string>
#include <string_view>

namespace fernwick::platform {

// From the least to the most pressing; the journal's priorities are those of syslog.
enum class LogLevel { Trace, Info, Notice, Warning, Error };

class Log {
public:
    virtual ~Log() = default;
    // Writes one line. Any thread; must not block for long.
    virtual void write(std::string_view line) = 0;
    // Writes one line at `level`; a log that keeps no levels writes it as any other.
    virtual void write(LogLevel, std::string_view line) { write(line); }
};

// Makes `log` the process's log and returns the one it replaces (null for the default, which
// writes to standard error what a terminal shows).
std::shared_ptr<Log> installLog(std::shared_ptr<Log> log);

// Writes one line to the installed log at notice level. Any thread.
void log(std::string_view line);
// Writes one line to the installed log at `level`. Any thread.
void log(LogLevel level, std::string_view line);

// Whether the person asked for every level on the terminal (FERNWICK_VERBOSE set and not "0").
[[nodiscard]] bool verboseLog();
// Whether a line at `level` goes to the terminal.
[[nodiscard]] bool showsOnTerminal(LogLevel level);
// A line as the terminal shows it: the lines of a message without the empty ones between them.
[[nodiscard]] std::string terminalText(std::string_view line);
// The journal's (syslog's) priority of a level.
[[nodiscard]] int journalPriority(LogLevel level);

}
