#pragma once

// The network plugin (libfernwick_net.so): the network thread, Qt Network, Qt WebSockets and the
// libraries they bring (TLS, proxies, Kerberos, compression) are loaded on the first use of the
// network (a fetch, an XMLHttpRequest, a WebSocket, an Image with an http(s): source) instead of
// at start-up. This is its face, shared by the plugin and the application.

#include "host/JsPoster.h"
#include "platform/AppIdentity.h"
#include "platform/Plugin.h"
#include "web/net/NetEvents.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fernwick::host::net {

// One runtime's HTTP exchanges and WebSockets, named by ids the script chooses (NetSession in
// the plugin). Every method may be called from any thread and posts its work to the network
// thread; the events come back through the runtime's poster.
class NetConnection {
public:
    virtual ~NetConnection() = default;
    virtual void fetch(FetchRequest request) = 0;
    // The script has read `consumed` more bytes of exchange `id`'s body.
    virtual void pull(double id, qint64 consumed) = 0;
    // The next piece of exchange `id`'s streamed request body, sent when the exchange asked for
    // more (its "more" event); none ends the body.
    virtual void sendBody(double id, std::optional<QByteArray> piece) = 0;
    // Ends an exchange or a WebSocket without further events.
    virtual void abort(double id) = 0;
    virtual void openSocket(double id, QByteArray url, QList<QByteArray> protocols) = 0;
    virtual void sendText(double id, QString text) = 0;
    virtual void sendBinary(double id, QByteArray bytes) = 0;
    virtual void closeSocket(double id, int code, QString reason) = 0;
    // Stops everything; no event reaches the script afterwards.
    virtual void shutdown() = 0;
};

// A download on its way; destroying it cancels it.
class DownloadJob {
public:
    virtual ~DownloadJob() = default;
};

class NetPlugin {
public:
    // Any thread: a connection for one runtime. `deliver` runs on the runtime's JS thread (through
    // `poster`) with every event that arrived since the last time. The connection holds the
    // network thread; the thread stops when the last connection and download let go of it.
    [[nodiscard]] virtual std::shared_ptr<NetConnection> connect(
        JsPoster poster, std::function<void(std::vector<NetEvent>)> deliver)
        = 0;
    // Any thread: a GET of `url` (http: or https:; redirects are followed, never from https: to
    // http:). `done` runs once on the network thread, unless the job is destroyed first.
    [[nodiscard]] virtual std::unique_ptr<DownloadJob> download(QUrl url, DownloadDone done) = 0;
    // Downloads whose request is on the wire, for tests.
    [[nodiscard]] virtual int runningDownloads() const = 0;

protected:
    ~NetPlugin() = default;
};

// The plugin's exported function: the plugin's one NetPlugin, which lives as long as the process.
// The plugin's own log lines go to `logLine`; its copy of the platform library takes the
// application's `identity`, so that its folders (the cookie jar's) are the running app's.
using GetNetPlugin = NetPlugin* (*)(platform::PluginLogLine logLine, platform::AppIdentity const& identity);
inline constexpr char const* netPluginEntry = "fernwickNetPlugin";
inline constexpr char const* netPluginLibrary = "libfernwick_net.so";

// Application side, any thread: the plugin, loaded on the first call. Null when it cannot be
// loaded; the reason is then logged once and given by netPluginFailure().
[[nodiscard]] NetPlugin* netPlugin();
[[nodiscard]] std::string netPluginFailure();

}
