#pragma once

// One application per user session. The first process holds a lock in the user's runtime folder
// and listens on a local socket beside it; a later launch finds the lock taken, asks the first
// process through the socket to show its window, waits until it has, and ends.

#include <QSocketNotifier>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

namespace fernwick::app {

class SingleInstance {
public:
    enum class Launch {
        // This process is the application: it keeps the lock and answers later launches.
        First,
        // Another process is the application and has shown its window: this one ends.
        HandedOver,
        // Another process holds the lock but did not answer in time.
        NoAnswer,
    };

    // `folder` holds the lock and the socket; it should be private to the user (the runtime
    // folder, mode 700).
    explicit SingleInstance(std::filesystem::path folder);
    ~SingleInstance();
    SingleInstance(SingleInstance const&) = delete;
    SingleInstance& operator=(SingleInstance const&) = delete;

    // Takes the lock, or hands over to the process that holds it. With Launch::First,
    // `showRequested` runs on the main thread each time another launch asks. Needs the event loop
    // of a QCoreApplication to answer.
    Launch start(std::function<void()> showRequested);

    // After Launch::NoAnswer: the process that holds the lock and did not answer, when known.
    [[nodiscard]] std::optional<pid_t> silentProcess() const { return m_silent; }

    // The user's runtime folder ($XDG_RUNTIME_DIR, else a private folder Qt makes).
    [[nodiscard]] static std::filesystem::path defaultFolder();

private:
    void answer();

    std::filesystem::path m_folder;
    int m_lock = -1;
    int m_listener = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_showRequested;
    std::optional<pid_t> m_silent;
};

}
