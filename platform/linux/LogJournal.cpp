#include "platform/linux/LogJournal.h"

#include <systemd/sd-journal.h>

#include <cstdio>
#include <string>

namespace fernwick::platform {

LogJournal::LogJournal(std::string identifier)
    : m_identifier(std::move(identifier))
{
}

void LogJournal::write(std::string_view line)
{
    std::string text(line);
    // The journal is optional: without it sd_journal_send fails quietly and stderr remains.
    sd_journal_send("MESSAGE=%s", text.c_str(), "SYSLOG_IDENTIFIER=%s", m_identifier.c_str(), nullptr);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}
