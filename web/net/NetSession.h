#pragma once

// One runtime's share of the network thread: its HTTP exchanges and WebSockets, named by ids the
// script chooses, and the events they produce on their way to the script. Requests arrive from
// the JS thread and run on the network thread; events are gathered there and handed to the JS
// thread in batches (one task for all that arrived meanwhile).
//
// A response body flows with back-pressure: chunks of at most `chunkLimit` bytes go to the script
// while it holds less than `windowLimit` bytes it has not read yet (pull() says how many it has
// read); beyond that the socket is not read, so a body of any size needs bounded memory. While
// the script still has something to read, small pieces wait until `coalesceLimit` bytes are
// there, so that the script gets few large chunks.

#include "host/JsPoster.h"
#include "web/net/HttpTransfer.h"
#include "web/net/NetPlugin.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace fernwick::host::net {

class NetworkThread;
class HttpExchange;
class SocketExchange;

inline constexpr qint64 chunkLimit = 512 << 10;
inline constexpr qint64 windowLimit = 2 << 20;
inline constexpr qint64 coalesceLimit = 256 << 10;
// The largest WebSocket message a script is given (100 MiB); a larger one fails the connection.
inline constexpr quint64 maxSocketMessageBytes = 100ull << 20;

class NetSession final : public NetConnection, public std::enable_shared_from_this<NetSession> {
public:
    // `deliver` runs on the JS thread (through `poster`) with every event that arrived since the
    // last time. `network` must outlive every task the session posts to it.
    NetSession(NetworkThread& network, JsPoster poster, std::function<void(std::vector<NetEvent>)> deliver);
    ~NetSession() override;

    // Any thread: each posts its work to the network thread.
    void fetch(FetchRequest request) override;
    void pull(double id, qint64 consumed) override;
    void sendBody(double id, std::optional<QByteArray> piece) override;
    void abort(double id) override;
    void openSocket(double id, QByteArray url, QList<QByteArray> protocols) override;
    void sendText(double id, QString text) override;
    void sendBinary(double id, QByteArray bytes) override;
    void closeSocket(double id, int code, QString reason) override;
    void shutdown() override;

    // Network thread.
    void emitEvent(NetEvent event);
    void finishExchange(double id);
    void finishSocket(double id);
    [[nodiscard]] NetworkThread& network() { return m_network; }

private:
    void deliverPending();

    NetworkThread& m_network;
    JsPoster m_poster;
    std::function<void(std::vector<NetEvent>)> m_deliver;

    std::mutex m_mutex;
    std::vector<NetEvent> m_pending;
    bool m_scheduled = false;
    bool m_stopped = false;

    // Network thread only.
    std::unordered_map<double, std::unique_ptr<HttpExchange>> m_exchanges;
    std::unordered_map<double, std::unique_ptr<SocketExchange, void (*)(SocketExchange*)>> m_sockets;
};

}
