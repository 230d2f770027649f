#include "platform/Plugin.h"

#include "platform/Log.h"

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace fernwick::platform {

namespace {

    std::vector<std::filesystem::path> pluginCandidates(std::string const& library)
    {
        std::vector<std::filesystem::path> candidates;
        std::error_code error;
        auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error) {
            candidates.push_back(executable.parent_path() / library);
            candidates.push_back(executable.parent_path().parent_path() / "lib" / "fernwick" / library);
        }
        candidates.push_back(std::filesystem::path(FERNWICK_BUILD_DIR) / library);
        return candidates;
    }

    class ApplicationLog final : public Log {
    public:
        explicit ApplicationLog(PluginLogLine line)
            : m_line(line)
        {
        }
        void write(std::string_view line) override { write(LogLevel::Notice, line); }
        void write(LogLevel level, std::string_view line) override
        {
            m_line(static_cast<int>(level), line.data(), line.size());
        }

    private:
        PluginLogLine m_line;
    };

}

PluginSymbol loadPluginSymbol(std::string const& library, char const* symbol)
{
    for (auto const& candidate : pluginCandidates(library)) {
        std::error_code error;
        if (!std::filesystem::exists(candidate, error))
            continue;
        void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return { nullptr, ::dlerror() };
        if (void* address = ::dlsym(handle, symbol))
            return { address, {} };
        return { nullptr, candidate.string() + " has no " + symbol };
    }
    return { nullptr, library + " is not installed" };
}

PluginLogLine applicationLogLine()
{
    return [](int level, char const* text, std::size_t size) {
        auto known = level >= static_cast<int>(LogLevel::Trace) && level <= static_cast<int>(LogLevel::Error);
        log(known ? static_cast<LogLevel>(level) : LogLevel::Notice, std::string_view(text, size));
    };
}

void logToApplication(PluginLogLine line)
{
    if (line)
        installLog(std::make_shared<ApplicationLog>(line));
}

}
