#include "platform/linux/LogJournal.h"

#include <systemd/sd-journal.h>

#include <cstdio>
#include <string>

namespace fernwick::platform {

LogJournal::LogJournal(std::string identifier)
    : m_identifier(std::move(identifier))
{
}

void LogJournal::write(std::string_view line) { write(LogLevel::Notice, line); }

void LogJournal::write(LogLevel level, std::string_view line)
{
    std::string message(line);
    // The journal is optional: without it sd_journal_send fails quietly and stderr remains.
    sd_journal_send("MESSAGE=%s", message.c_str(), "PRIORITY=%d", journalPriority(level), "SYSLOG_IDENTIFIER=%s",
        m_identifier.c_str(), nullptr);
    if (!showsOnTerminal(level))
        return;
    auto text = terminalText(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}
