#include "platform/Log.h"

#include <cstdio>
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

void log(std::string_view line)
{
    std::shared_ptr<Log> target;
    {
        std::lock_guard lock(logMutex());
        target = installed();
    }
    if (target) {
        target->write(line);
        return;
    }
    std::string text(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}
