#pragma once

// fprintd with libfprint's virtual reader, on the private system bus of with-fprintd.sh. The test
// is the person at the reader: it enrols prints and places fingers through the reader's socket.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace fernwick::test {

class VirtualReader {
public:
    enum class Reader { Present, Absent };

    // Starts fprintd with a fresh state folder (no enrolled prints) and waits until it owns its
    // bus name.
    explicit VirtualReader(Reader reader = Reader::Present);
    // Stops fprintd and waits until its bus name is free again.
    ~VirtualReader();
    VirtualReader(VirtualReader const&) = delete;
    VirtualReader& operator=(VirtualReader const&) = delete;

    // Enrols the right index finger with the print `printId` (five scans).
    void enroll(std::string const& printId);
    // One command to the reader: "SCAN <print-id>", "RETRY 0", "UNPLUG".
    void send(std::string const& command);
    // Ends fprintd now, as a crash would.
    void kill();

private:
    std::filesystem::path m_folder;
    pid_t m_pid = -1;
};

// Fails the test unless the program runs on the private system bus of with-fprintd.sh.
void requirePrivateSystemBus();

}
