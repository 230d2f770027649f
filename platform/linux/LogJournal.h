#pragma once

#include "platform/Log.h"

namespace fernwick::platform {

// Writes each line to standard error and, when the systemd journal is there, to the journal.
class LogJournal final : public Log {
public:
    void write(std::string_view line) override;
};

}
