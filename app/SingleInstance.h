#pragma once

// One instance of an app per user, and never two processes on one app's data. The first process
// holds two locks: one in the user's runtime folder, beside a local socket it listens on, and one
// in the app's data folder, with the data. A later launch in the same session finds the first lock
// taken, asks the first process through the socket to show its window, waits until it has, and
// ends. A launch that finds only the data lock taken (another session, another runtime folder)
// cannot reach that window and ends without touching the data.

#include "platform/AppIdentity.h"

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
        // This process is the app: it keeps the locks and answers later launches.
        First,
        // Another process of this session is the app and has shown its window: this one ends.
        HandedOver,
        // Another process of this session holds the lock but did not answer in time.
        NoAnswer,
        // Another process, outside this session's runtime folder, holds the app's data.
        DataInUse,
    };

    struct Places {
        // The session's lock and the socket beside it; the runtime folder should be private to
        // the user (mode 700).
        std::filesystem::path lock;
        std::filesystem::path socket;
        // The lock that lives with the data: "fernwick.lock" in the app's data folder, which is
        // made when it is missing.
        std::filesystem::path dataFolder;
    };

    explicit SingleInstance(Places places);
    ~SingleInstance();
    SingleInstance(SingleInstance const&) = delete;
    SingleInstance& operator=(SingleInstance const&) = delete;

    // Takes the locks, or hands over to the process that holds them. With Launch::First,
    // `showRequested` runs on the main thread each time another launch asks. Needs the event loop
    // of a QCoreApplication to answer. A lock that cannot be made at all (a read-only folder) is
    // logged and does not stop the launch.
    Launch start(std::function<void()> showRequested);

    // After Launch::NoAnswer: the process that holds the lock and did not answer, when known.
    [[nodiscard]] std::optional<pid_t> silentProcess() const { return m_silent; }

    // The places of the app `identity` (its data folder is platform::libraryFolder()): in the
    // runtime folder "fernwick.lock" and "fernwick.socket" for the Fernwick app, "<id>.lock" and
    // "<id>.socket" for the others (a socket whose path would be too long for its address takes
    // the id's short hash instead).
    [[nodiscard]] static Places placesFor(platform::AppIdentity const& identity);

    // The user's runtime folder ($XDG_RUNTIME_DIR, else a private folder Qt makes).
    [[nodiscard]] static std::filesystem::path runtimeFolder();

    // The name of the lock file in the data folder.
    static constexpr char const* dataLockName = "fernwick.lock";

private:
    void answer();

    Places m_places;
    int m_lock = -1;
    int m_dataLock = -1;
    int m_listener = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_showRequested;
    std::optional<pid_t> m_silent;
};

}
