#pragma once

#include "platform/Log.h"

#include <string>

namespace fernwick::platform {

// Writes each line, when the systemd journal is there, to the journal under `identifier`
// (SYSLOG_IDENTIFIER; AppIdentity::logIdentifier()) at its level's priority, and to standard error
// when the terminal shows its level (showsOnTerminal).
class LogJournal final : public Log {
public:
    explicit LogJournal(std::string identifier);
    void write(std::string_view line) override;
    void write(LogLevel level, std::string_view line) override;

private:
    std::string m_identifier;
};

}
