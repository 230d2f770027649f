#include "platform/Log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace fernwick::platform {

namespace {

    std::mutex& logMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::shared_ptr<Log>& installed()
    {
        static std::shared_ptr<Log> log;
        return log;
    }

}

std::shared_ptr<Log> installLog(std::shared_ptr<Log> log)
{
    std::lock_guard lock(logMutex());
    std::swap(installed(), log);
    return log;
}

void log(std::string_view line) { log(LogLevel::Notice, line); }

void log(LogLevel level, std::string_view line)
{
    std::shared_ptr<Log> target;
    {
        std::lock_guard lock(logMutex());
        target = installed();
    }
    if (target) {
        target->write(level, line);
        return;
    }
    if (!showsOnTerminal(level))
        return;
    auto text = terminalText(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
}

bool verboseLog()
{
    char const* value = std::getenv("FERNWICK_VERBOSE");
    return value && *value && std::string_view(value) != "0";
}

bool showsOnTerminal(LogLevel level) { return level >= LogLevel::Notice || verboseLog(); }

std::string terminalText(std::string_view line)
{
    std::string text;
    text.reserve(line.size());
    std::size_t start = 0;
    while (start <= line.size()) {
        auto end = line.find('\n', start);
        if (end == std::string_view::npos)
            end = line.size();
        auto part = line.substr(start, end - start);
        if (!part.empty()) {
            if (!text.empty())
                text.push_back('\n');
            text.append(part);
        }
        start = end + 1;
    }
    return text;
}

int journalPriority(LogLevel level)
{
    switch (level) {
    case LogLevel::Trace:
        return 7; // LOG_DEBUG
    case LogLevel::Info:
        return 6; // LOG_INFO
    case LogLevel::Notice:
        return 5; // LOG_NOTICE
    case LogLevel::Warning:
        return 4; // LOG_WARNING
    case LogLevel::Error:
        return 3; // LOG_ERR
    }
    return 5;
}

}
