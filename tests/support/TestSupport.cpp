#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

namespace fernwick::test {

bool pumpUntil(std::function<bool()> const& done, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void pumpFor(std::chrono::milliseconds duration)
{
    pumpUntil([] { return false; }, duration);
}

bool isLibraryLoaded(std::string const& library)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("/" + library) != std::string::npos)
            return true;
    }
    return false;
}

class LogCapture::Sink final : public platform::Log {
public:
    void write(std::string_view line) override { write(platform::LogLevel::Notice, line); }
    void write(platform::LogLevel level, std::string_view line) override
    {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
        levels.push_back(level);
    }
    mutable std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<platform::LogLevel> levels;
};

LogCapture::LogCapture()
    : m_sink(std::make_shared<Sink>())
{
    m_previous = platform::installLog(m_sink);
}

LogCapture::~LogCapture() { platform::installLog(m_previous); }

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard lock(m_sink->mutex);
    return m_sink->lines;
}

std::optional<platform::LogLevel> LogCapture::levelOf(std::string const& line) const
{
    std::lock_guard lock(m_sink->mutex);
    auto found = std::find(m_sink->lines.begin(), m_sink->lines.end(), line);
    if (found == m_sink->lines.end())
        return std::nullopt;
    return m_sink->levels[static_cast<std::size_t>(found - m_sink->lines.begin())];
}

bool LogCapture::contains(std::string const& line) const
{
    auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
}

TemporaryHome::TemporaryHome()
{
    std::random_device random;
    auto base = std::filesystem::current_path() / "test-homes";
    std::filesystem::create_directories(base);
    m_path = base / ("home-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(m_path);
    std::pair<char const*, std::filesystem::path> const variables[] = {
        { "HOME", m_path },
        { "XDG_DATA_HOME", m_path / ".local" / "share" },
        { "XDG_CONFIG_HOME", m_path / ".config" },
        { "XDG_DOCUMENTS_DIR", m_path / "Documents" },
    };
    for (auto const& [name, value] : variables) {
        char const* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
}

TemporaryHome::~TemporaryHome()
{
    for (auto const& [name, value] : m_saved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}
