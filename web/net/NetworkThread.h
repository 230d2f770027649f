#pragma once

// The network thread: one Qt event loop of its own that runs every HTTP exchange and WebSocket
// of the process, so that a slow server never holds up the window or the script. It owns the
// HTTP engine (CurlMulti: connection reuse, HTTP/2 over TLS, proxies from the environment), the
// WebSockets' TLS settings and the persistent cookie jar. Runtimes share it: it starts with the
// first runtime that asks for it and stops when the last one lets go.

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include <functional>
#include <memory>

class QObject;
class QThread;

namespace fernwick::host::net {

class CookieJar;
class CurlMulti;

class NetworkThread {
public:
    // Any thread. The running network thread, started when nobody holds it.
    static std::shared_ptr<NetworkThread> acquire();
    // Stops the thread after the tasks already posted. Never call from the network thread.
    ~NetworkThread();
    NetworkThread(NetworkThread const&) = delete;
    NetworkThread& operator=(NetworkThread const&) = delete;

    // Any thread: runs `task` on the network thread, after the tasks posted before it.
    void post(std::function<void()> task);

    // "Fernwick/<version> (Linux)", sent unless a request names its own.
    [[nodiscard]] static QByteArray userAgent();

    // Network thread only.
    [[nodiscard]] CurlMulti& curl();
    [[nodiscard]] CookieJar& cookies();
    // Peers are always verified against the system's trust store, plus the PEM certificates of
    // the file that FERNWICK_EXTRA_CA_FILE names (tests trust their own authority this way; it
    // can only add authorities). For HTTP: that file (empty when none) and, beside it, the
    // system's folder of authorities.
    [[nodiscard]] QByteArray const& extraAuthorities();
    [[nodiscard]] QByteArray const& systemAuthorities();
    // The same for WebSockets.
    [[nodiscard]] QSslConfiguration const& tlsConfiguration();
    // A WebSocket's opening request: the TLS settings above for wss:, the raw `headers` (name,
    // value, name, value, ...) and our User-Agent unless they name one.
    [[nodiscard]] QNetworkRequest request(QUrl const& url, QList<QByteArray> const& headers = {});

private:
    NetworkThread();
    struct State;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<State> m_state; // made and destroyed on the network thread
};

}
