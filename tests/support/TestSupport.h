#pragma once

// Helpers shared by the test areas.

#include "platform/Log.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fernwick::test {

// Runs the Qt event loop of the test's main thread until `done` is true or the time is up.
// Returns the last value of `done`.
bool pumpUntil(std::function<bool()> const& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Runs the event loop for a while.
void pumpFor(std::chrono::milliseconds duration);

// Whether a library whose file name starts with `library` ("libQt6Network.so") is mapped into
// this process.
bool isLibraryLoaded(std::string const& library);

// Collects the log's lines while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    [[nodiscard]] std::vector<std::string> lines() const;
    [[nodiscard]] bool contains(std::string const& line) const;
    // The level of the first line equal to `line`, if there is one.
    [[nodiscard]] std::optional<platform::LogLevel> levelOf(std::string const& line) const;

private:
    class Sink;
    std::shared_ptr<Sink> m_sink;
    std::shared_ptr<platform::Log> m_previous;
};

// A fresh temporary home: HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_DOCUMENTS_DIR point into
// a new folder under the build tree (whose file system keeps user extended attributes) until it
// is destroyed; the old values come back then.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(TemporaryHome const&) = delete;
    TemporaryHome& operator=(TemporaryHome const&) = delete;

    [[nodiscard]] std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}
