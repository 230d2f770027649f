#pragma once

// One whole body fetched on the network thread, for the host's own needs (an Image's http(s):
// source): the same manager, TLS settings, proxies and cookie jar as the script's fetch. The body
// is held in memory until it is complete, then handed over once.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace fernwick::host::net {

class NetworkThread;

class Download {
public:
    // What arrived: the body and its Content-Type, or an error ("HTTP 404 Not Found", "TLS
    // verification failed: ...", ...). Runs on the network thread.
    struct Result {
        QByteArray body;
        QByteArray contentType;
        QString error; // empty on success
    };
    using Done = std::function<void(Result)>;

    // Any thread: starts a GET of `url` (http: or https:; redirects are followed, never from
    // https: to http:). `done` runs once on the network thread, unless the download is destroyed
    // first.
    Download(QUrl url, Done done);
    // Any thread: a download still running is cancelled on the network thread's next turn (so
    // `done` may still be running or about to run there; it must not rely on this object).
    ~Download();
    Download(Download const&) = delete;
    Download& operator=(Download const&) = delete;

    // Downloads whose request is on the wire, for tests.
    [[nodiscard]] static int running();

    struct Job;

private:
    std::shared_ptr<NetworkThread> m_network;
    std::shared_ptr<Job> m_job;
};

}
