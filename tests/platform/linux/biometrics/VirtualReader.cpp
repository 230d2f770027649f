/*
 * Runs an fprintd process with libfprint's virtual device for the tests to drive. The constructor
 * prepares a folder and an environment, spawns the service and waits for its name on the system
 * bus; kill, which the destructor also calls, ends the process and waits until the name is free,
 * so that one reader can follow another. send passes one command to the device's socket, and
 * enroll uses it for the scans while it leads the service through an enrolment over D-Bus. Both
 * need a reader built as Present, because only then is the socket configured.
 */
#include "VirtualReader.h"

#include "platform/linux/GLibHandles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

extern char** environ;

namespace fernwick::test {

using platform::detail::ErrorSlot;
using platform::detail::GObjectPtr;
using platform::detail::GVariantPtr;

namespace {

    constexpr char const* service = "net.reactivated.Fprint";
    constexpr auto startTimeout = std::chrono::seconds(10);

    // An empty path means that the variable is not set, which requirePrivateSystemBus turns into a
    // failed test.
    std::filesystem::path runFolder()
    {
        char const* run = std::getenv("FERNWICK_TEST_FPRINT_RUN");
        return run ? std::filesystem::path(run) : std::filesystem::path();
    }

    // g_bus_get_sync hands out the connection shared by the whole process, so dropping this
    // reference does not end a claim made on it. enroll opens its own for that reason.
    GObjectPtr<GDBusConnection> systemBus()
    {
        ErrorSlot error;
        GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, error.out()));
        EXPECT_TRUE(bus) << error.message();
        return bus;
    }

    // Asks the bus itself, which can answer even when nobody owns the name. A failed call leaves
    // owned at FALSE and so counts as not running.
    bool serviceRunning(GDBusConnection* bus)
    {
        ErrorSlot error;
        GVariantPtr reply(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", service), G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error.out()));
        gboolean owned = FALSE;
        if (reply)
            g_variant_get(reply.get(), "(b)", &owned);
        return owned;
    }

    // Tries the predicate before looking at the deadline, so a condition that already holds
    // succeeds without a sleep. The steady clock keeps the limit independent of changes to the
    // system time.
    template<typename Predicate> bool waitFor(Predicate done)
    {
        auto const deadline = std::chrono::steady_clock::now() + startTimeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Records a failed call under the method's name and returns a null reply. The call takes over
    // a floating parameters value, so callers pass g_variant_new directly and free nothing.
    GVariantPtr callDevice(GDBusConnection* bus, char const* path, char const* method, GVariant* parameters)
    {
        ErrorSlot error;
        GVariantPtr reply(g_dbus_connection_call_sync(bus, service, path, "net.reactivated.Fprint.Device", method,
            parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, error.out()));
        EXPECT_TRUE(reply) << method << ": " << error.message();
        return reply;
    }

}

void requirePrivateSystemBus()
{
    ASSERT_FALSE(runFolder().empty())
        << "run this test through tests/platform/linux/biometrics/with-fprintd.sh (ctest does)";
}

VirtualReader::VirtualReader(Reader reader)
{
    // The count gives each reader of the process its own folder, reader-1, reader-2 and so on, so
    // state, socket and log are not shared.
    static std::atomic<int> instances { 0 };
    m_folder = runFolder() / ("reader-" + std::to_string(++instances));
    std::filesystem::create_directories(m_folder / "state");

    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view const text(*entry);
        // Inherited values are left out so that the names do not occur twice, and so that an
        // Absent reader gets no device from the caller's environment.
        if (!text.starts_with("FP_VIRTUAL_DEVICE=") && !text.starts_with("STATE_DIRECTORY="))
            environment.emplace_back(text);
    }
    environment.push_back("FP_DRIVERS_WHITELIST=virtual_device");
    environment.push_back("STATE_DIRECTORY=" + (m_folder / "state").string());
    if (reader == Reader::Present)
        environment.push_back("FP_VIRTUAL_DEVICE=" + (m_folder / "vdev.sock").string());
    // envp only points into the strings, so it is filled after the last push_back; growing
    // environment later could move them and leave the pointers dangling.
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    auto const log = (m_folder / "fprintd.log").string();
    // The order matters: descriptor 1 opens the log first, then 2 becomes a copy of it, so both
    // streams share one file.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char program[] = "/usr/libexec/fprintd";
    char noTimeout[] = "--no-timeout";
    char* argv[] = { program, noTimeout, nullptr };
    // posix_spawn returns the error number instead of setting errno, hence strerror(spawned)
    // below.
    int const spawned = posix_spawn(&m_pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        ADD_FAILURE() << "cannot start fprintd: " << std::strerror(spawned);
        return;
    }
    auto const bus = systemBus();
    // A started process does not answer calls yet; only the name on the bus shows that the service
    // is there.
    EXPECT_TRUE(waitFor([&] { return serviceRunning(bus.get()); })) << "fprintd did not start; see " << log;
}

VirtualReader::~VirtualReader() { kill(); }

void VirtualReader::kill()
{
    // Makes a second call do nothing. It also keeps 0 and -1 away from ::kill, where they would
    // address a process group or every process that may be signalled.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // Waits for the end of the process and collects its status, so no zombie stays.
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    // The next reader must not mistake this one's name for its own.
    auto const bus = systemBus();
    EXPECT_TRUE(waitFor([&] { return !serviceRunning(bus.get()); }));
}

// Opens a connection for each command and reads nothing back. Success means that the bytes were
// handed over, not that the reader has acted, so callers wait for the effect.
void VirtualReader::send(std::string const& command)
{
    auto const socketPath = (m_folder / "vdev.sock").string();
    int const fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The structure is zeroed and its last path byte is left alone, so the path stays terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    bool const connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    std::string const line = command + "\n";
    bool const written = connected && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // Closed before the assertion, which returns from the function when it fails.
    close(fd);
    ASSERT_TRUE(written) << "cannot reach the virtual reader at " << socketPath;
}

// Enrols printId as the right index finger: claims the default device, starts the enrolment and
// repeats the same scan until the service reports the end. It blocks the caller and handles the
// signals itself.
void VirtualReader::enroll(std::string const& printId)
{
    // Its own main context and connection: the enrolment's signals arrive here, and the claim
    // ends with the connection.
    GMainContext* context = g_main_context_new();
    // GDBus delivers signals to the context that is the thread's default when the subscription is
    // made, so this has to come first.
    g_main_context_push_thread_default(context);
    {
        ErrorSlot error;
        platform::detail::GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, error.out()));
        GObjectPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(address.get(),
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, error.out()));
        ASSERT_TRUE(bus) << error.message();
        GVariantPtr device(g_dbus_connection_call_sync(bus.get(), service, "/net/reactivated/Fprint/Manager",
            "net.reactivated.Fprint.Manager", "GetDefaultDevice", nullptr, G_VARIANT_TYPE("(o)"),
            G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, error.out()));
        ASSERT_TRUE(device) << error.message();
        char const* path = nullptr;
        // "&o" borrows the path from the reply, so device must live as long as path is used.
        g_variant_get(device.get(), "(&o)", &path);

        // Filled by the signal handler and empty until a report arrives. The handler runs inside
        // the iteration below, on this same thread, so no lock is needed.
        std::optional<std::pair<std::string, bool>> status;
        guint const subscription = g_dbus_connection_signal_subscribe(
            bus.get(), service, "net.reactivated.Fprint.Device", "EnrollStatus", path, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, char const*, char const*, char const*, char const*, GVariant* parameters,
                gpointer data) {
                // "&s" borrows from parameters, so the text is copied into a std::string before
                // the handler returns.
                char const* result = nullptr;
                gboolean done = FALSE;
                g_variant_get(parameters, "(&sb)", &result, &done);
                *static_cast<std::optional<std::pair<std::string, bool>>*>(data)
                    = std::make_pair(std::string(result), done != FALSE);
            },
            &status, nullptr);

        callDevice(bus.get(), path, "Claim", g_variant_new("(s)", ""));
        callDevice(bus.get(), path, "EnrollStart", g_variant_new("(s)", "right-index-finger"));
        std::string last;
        for (int scan = 0; scan < 20; ++scan) {
            // Reset before the scan, so that the wait below ends with a new report and not with
            // the one before.
            status.reset();
            send("SCAN " + printId);
            while (!status)
                g_main_context_iteration(context, TRUE);
            last = status->first;
            if (status->second)
                break;
        }
        // The loop also ends when the service reports a final error or after 20 scans, so the last
        // result decides.
        EXPECT_EQ(last, "enroll-completed");
        callDevice(bus.get(), path, "EnrollStop", nullptr);
        callDevice(bus.get(), path, "Release", nullptr);
        g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
        g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    }
    // Dispatches what the closed connection left queued, without blocking, before the context is
    // popped and released.
    while (g_main_context_iteration(context, FALSE)) { }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

}
