#include "support/NetServers.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace fernwick::test {

NetServers::NetServers(std::filesystem::path const& work)
{
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    auto script = std::string(FERNWICK_SOURCE_DIR) + "/tests/web/net/servers.py";
    m_pid = fork();
    if (m_pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        // Debian's python3-websockets is installed for the system's interpreter.
        execl("/usr/bin/python3", "python3", script.c_str(), work.c_str(), nullptr);
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    m_stdin = toChild[1];
    std::string line;
    char c;
    while (read(fromChild[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(fromChild[0]);
    auto ports = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    if (ports.isEmpty())
        throw std::runtime_error("the test servers did not start");
    http = ports["http"].toInt();
    https = ports["https"].toInt();
    untrusted = ports["untrusted"].toInt();
    ws = ports["ws"].toInt();
    wss = ports["wss"].toInt();
    authorityFile = ports["ca"].toString().toStdString();
    http2 = ports["h2"].toInt();
    http2Log = ports["h2log"].toString().toStdString();
}

NetServers::~NetServers()
{
    if (m_stdin >= 0)
        close(m_stdin);
    if (m_pid > 0) {
        // Closing stdin ends the servers; a server thread sleeping in a slow reply is not waited for.
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

std::string NetServers::scriptPrelude() const
{
    auto base
        = [](char const* scheme, int port) { return std::string(scheme) + "://127.0.0.1:" + std::to_string(port); };
    return "globalThis.HTTP = '" + base("http", http) + "'; globalThis.HTTPS = '" + "https://localhost:"
        + std::to_string(https) + "'; globalThis.UNTRUSTED = '" + "https://localhost:" + std::to_string(untrusted)
        + "'; globalThis.WS = '" + base("ws", ws) + "'; globalThis.WSS = 'wss://localhost:" + std::to_string(wss)
        + "'; globalThis.HTTP2 = '" + "https://localhost:" + std::to_string(http2) + "';";
}

int closedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

TrustedNetServers::TrustedNetServers() { setenv("FERNWICK_EXTRA_CA_FILE", servers.authorityFile.c_str(), 1); }

TrustedNetServers::~TrustedNetServers() { unsetenv("FERNWICK_EXTRA_CA_FILE"); }

}
