#include "app/SingleInstance.h"

#include "platform/Folders.h"
#include "platform/Log.h"

#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fernwick::app {

namespace {

    // How long a later launch waits for the first process: it may itself be starting up (the lock
    // is taken before the socket listens).
    constexpr auto answerTimeout = std::chrono::seconds(5);

    bool fitsSocketAddress(std::filesystem::path const& path)
    {
        return path.native().size() < sizeof(sockaddr_un::sun_path);
    }

    bool socketAddress(std::filesystem::path const& path, sockaddr_un& address)
    {
        std::memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        auto const text = path.string();
        if (!fitsSocketAddress(path))
            return false;
        std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
        return true;
    }

    // Connects to the first process, which answers one byte once its window is shown. `peer`
    // receives the process that listens, when the system names one of this user's.
    bool askToShow(std::filesystem::path const& path, std::optional<pid_t>& peer)
    {
        sockaddr_un address {};
        if (!socketAddress(path, address))
            return false;
        auto const deadline = std::chrono::steady_clock::now() + answerTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return false;
            timeval wait { static_cast<time_t>(answerTimeout.count()), 0 };
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            if (::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address) == 0) {
                ucred credentials {};
                socklen_t size = sizeof credentials;
                if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.pid > 0
                    && credentials.uid == ::getuid())
                    peer = credentials.pid;
                char reply = 0;
                ssize_t got;
                do {
                    got = ::recv(fd, &reply, 1, 0);
                } while (got < 0 && errno == EINTR);
                ::close(fd);
                return got == 1;
            }
            ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Opens and locks `path`: the descriptor, -1 when another process holds the lock, or -2 when
    // the file cannot be opened or locked at all (logged).
    int takeLock(std::filesystem::path const& path, std::string_view consequence)
    {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            platform::log(
                "Cannot open " + path.string() + " (" + std::strerror(errno) + "): " + std::string(consequence));
            return -2;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        int const error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return -1;
        platform::log("Cannot lock " + path.string() + " (" + std::strerror(error) + "): " + std::string(consequence));
        return -2;
    }

}

SingleInstance::SingleInstance(Places places)
    : m_places(std::move(places))
{
}

SingleInstance::~SingleInstance()
{
    m_notifier.reset();
    if (m_listener >= 0) {
        ::close(m_listener);
        std::error_code ignored;
        std::filesystem::remove(m_places.socket, ignored);
    }
    // The locks go with their descriptors (and with the process, however it ends).
    if (m_dataLock >= 0)
        ::close(m_dataLock);
    if (m_lock >= 0)
        ::close(m_lock);
}

std::filesystem::path SingleInstance::runtimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
}

SingleInstance::Places SingleInstance::placesFor(platform::AppIdentity const& identity)
{
    auto const runtime = runtimeFolder();
    // The Fernwick app keeps the names it had, so that a launch finds a running older build.
    std::string const stem = identity.isDefault() ? std::string("fernwick") : identity.id;
    Places places { runtime / (stem + ".lock"), runtime / (stem + ".socket"), platform::libraryFolder() };
    if (!fitsSocketAddress(places.socket))
        places.socket = runtime / (platform::shortHash(identity.id) + ".socket");
    return places;
}

SingleInstance::Launch SingleInstance::start(std::function<void()> showRequested)
{
    m_showRequested = std::move(showRequested);
    auto const& socketPath = m_places.socket;
    m_lock = takeLock(m_places.lock, "another launch in this session will not find this window");
    if (m_lock == -1) {
        m_silent.reset();
        return askToShow(socketPath, m_silent) ? Launch::HandedOver : Launch::NoAnswer;
    }

    // The lock with the data keeps out a process of another session, or one started with another
    // runtime folder, which the session's lock cannot see.
    std::error_code error;
    std::filesystem::create_directories(m_places.dataFolder, error);
    m_dataLock
        = takeLock(m_places.dataFolder / dataLockName, "another process may open this app's data at the same time");
    if (m_dataLock == -1) {
        if (m_lock >= 0)
            ::close(std::exchange(m_lock, -1));
        return Launch::DataInUse;
    }
    if (m_lock < 0)
        return Launch::First; // no session lock: no socket either, as nothing would look for it

    // A socket left by a process that ended without removing it is replaced.
    ::unlink(socketPath.c_str());
    sockaddr_un address {};
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listener < 0 || !socketAddress(socketPath, address)
        || ::bind(m_listener, reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0
        || ::listen(m_listener, 8) != 0) {
        platform::log("Cannot listen on " + socketPath.string() + " (" + std::strerror(errno)
            + "): another launch will not find this window");
        if (m_listener >= 0)
            ::close(std::exchange(m_listener, -1));
        return Launch::First;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_listener, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { answer(); });
    return Launch::First;
}

void SingleInstance::answer()
{
    for (;;) {
        int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return; // nothing more waiting (EAGAIN) or a connection that gave up
        if (m_showRequested)
            m_showRequested();
        char const shown = '1';
        ::send(connection, &shown, 1, MSG_NOSIGNAL);
        ::close(connection);
    }
}

}
