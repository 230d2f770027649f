#pragma once

// The network thread's HTTP engine: one libcurl multi handle driven by the thread's own event
// loop. Each socket libcurl asks to watch gets socket notifiers, its timeouts a timer, and
// libcurl does its work when they fire, so the HTTP exchanges of every runtime and the picture
// downloads share the thread, its connections (kept alive, six a host) and its TLS sessions,
// with no thread of their own. Network thread only.

#include <curl/curl.h>

#include <QTimer>

#include <memory>
#include <unordered_map>

class QSocketNotifier;

namespace fernwick::host::net {

class HttpTransfer;

class CurlMulti {
public:
    // The most connections open to one host at a time; further requests wait for one.
    static constexpr long connectionsPerHost = 6;

    CurlMulti();
    ~CurlMulti();
    CurlMulti(CurlMulti const&) = delete;
    CurlMulti& operator=(CurlMulti const&) = delete;

    // Starts `easy` (whose private pointer is its HttpTransfer), or answers false; it may end
    // (HttpTransfer::transferDone) before this returns. Never from a libcurl callback.
    [[nodiscard]] bool add(CURL* easy);
    // Stops `easy` where it is. Never from a libcurl callback.
    void remove(CURL* easy);

private:
    struct Watch;
    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long milliseconds, void* self);
    void act(curl_socket_t socket, int events);
    void finishTransfers();

    CURLM* m_multi;
    QTimer m_timer;
    // A socket's notifiers are kept, disabled, once libcurl lets it go: its number may come back
    // while the loop is still dispatching the old one.
    std::unordered_map<curl_socket_t, std::unique_ptr<Watch>> m_watches;
};

}
