#pragma once

#include "platform/Log.h"

#include <string>

namespace fernwick::platform {

// Writes each line to standard error and, when the systemd journal is there, to the journal under
// `identifier` (SYSLOG_IDENTIFIER; AppIdentity::logIdentifier()).
class LogJournal final : public Log {
public:
    explicit LogJournal(std::string identifier);
    void write(std::string_view line) override;

private:
    std::string m_identifier;
};

}
