#pragma once

// One picture fetched on the network thread, for the host's own needs (an Image's http(s):
// source): the same engine, TLS settings, proxies and cookie jar as the script's fetch. The body
// is held in memory until it is complete, then handed over once. Nothing more is read once the
// first bytes are not a picture's (PNG, JPEG, GIF, WebP, BMP, ICO, or SVG when served as SVG):
// those bytes are handed over for the decoder to refuse. A body that would pass `maxPictureBytes`
// fails the download as soon as that shows.

#include "web/net/NetEvents.h"

#include <QUrl>

#include <memory>

namespace fernwick::host::net {

class DownloadJob;

class Download {
public:
    using Result = DownloadResult;
    using Done = DownloadDone;

    // Any thread: starts a GET of `url` (http: or https:; redirects are followed, never from
    // https: to http:). `done` runs once on the network thread, unless the download is destroyed
    // first; when the network plugin cannot be loaded, it runs at once on this thread with the
    // reason as the error.
    Download(QUrl url, Done done);
    // Any thread: a download still running is cancelled on the network thread's next turn (so
    // `done` may still be running or about to run there; it must not rely on this object).
    ~Download();
    Download(Download const&) = delete;
    Download& operator=(Download const&) = delete;

    // Downloads whose request is on the wire, for tests.
    [[nodiscard]] static int running();

private:
    std::unique_ptr<DownloadJob> m_job;
};

}
