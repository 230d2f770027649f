#pragma once

// The loopback servers of tests/web/net/servers.py, started for a test suite and stopped after it.

#include "support/TestSupport.h"

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace fernwick::test {

class NetServers {
public:
    // Starts the servers with their files in `work` and waits until they listen.
    explicit NetServers(std::filesystem::path const& work);
    ~NetServers();
    NetServers(NetServers const&) = delete;
    NetServers& operator=(NetServers const&) = delete;

    int http = 0;
    int https = 0;
    int untrusted = 0;
    int ws = 0;
    int wss = 0;
    std::string authorityFile; // PEM of the authority that signed the "https" and "wss" certificates
    // nginx with HTTP/2 over TLS, and its access log ("<protocol> <status> <path>" a line); 0 and
    // empty when nginx is not installed.
    int http2 = 0;
    std::string http2Log;

    // Script statements that define HTTP, HTTPS, UNTRUSTED, WS, WSS and HTTP2 (base addresses).
    [[nodiscard]] std::string scriptPrelude() const;

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
};

// What a suite of network tests shares: a temporary home, the servers with their files in it, and
// the servers' test authority trusted by this process while it lives (the network thread reads
// FERNWICK_EXTRA_CA_FILE when it makes its TLS settings), beside the system's authorities.
class TrustedNetServers {
public:
    TrustedNetServers();
    ~TrustedNetServers();
    TrustedNetServers(TrustedNetServers const&) = delete;
    TrustedNetServers& operator=(TrustedNetServers const&) = delete;

    TemporaryHome home;
    NetServers servers { home.path() / "servers" };
};

// A loopback port where nothing listens.
int closedPort();

}
