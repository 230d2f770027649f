#pragma once

// The network thread: one Qt event loop of its own that runs every HTTP exchange and WebSocket
// of the process, so that a slow server never holds up the window or the script. It owns the
// QNetworkAccessManager (connection reuse, HTTP/2 over TLS, gzip/deflate, proxies from the
// environment), the TLS settings and the persistent cookie jar. Runtimes share it: it starts
// with the first runtime that asks for it and stops when the last one lets go.

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QObject;
class QThread;

namespace fernwick::host::net {

class CookieJar;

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

    // Network thread only.
    [[nodiscard]] QNetworkAccessManager& manager();
    [[nodiscard]] CookieJar& cookies();
    // The system's trust store, plus the PEM certificates of the file that
    // FERNWICK_EXTRA_CA_FILE names (tests trust their own authority this way; it can only add
    // authorities). Peers are always verified.
    [[nodiscard]] QSslConfiguration const& tlsConfiguration();
    // A request as every exchange of the process makes it: HTTP/2 allowed over TLS, the TLS
    // settings above for https:, the raw `headers` (name, value, name, value, ...) and our
    // User-Agent unless they name one.
    [[nodiscard]] QNetworkRequest request(QUrl const& url, QList<QByteArray> const& headers = {});

private:
    NetworkThread();
    struct State;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<State> m_state; // made and destroyed on the network thread
};

}
