#pragma once

// The picture behind an Image's source: a "data:" URI decoded from its text, a "file:" read from
// the disk, an "http(s):" address fetched on the network thread of fetch (its TLS settings,
// proxies and cookies). Decoding runs on a worker thread, turned as the EXIF orientation says; the
// picture, or why there is none, comes back on the main thread.

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace fernwick::host::net {
class Download;
}

namespace fernwick::host::views {

// Main thread: the picture, or a null one and the reason, which names the source.
using ImageDone = std::function<void(QImage picture, QString error)>;

// One source being loaded. Destroying it cancels: a download still running stops, and `done`
// is not called any more.
class ImageLoad {
public:
    ImageLoad();
    ~ImageLoad();
    ImageLoad(ImageLoad const&) = delete;
    ImageLoad& operator=(ImageLoad const&) = delete;

    // Main thread: starts loading `uri`. An address that cannot load (not valid, of an
    // unsupported kind) calls `done` with the reason before this returns; anything else calls it
    // later, unless the load is destroyed first.
    [[nodiscard]] static std::unique_ptr<ImageLoad> start(QString const& uri, ImageDone done);

private:
    // False once the load is destroyed; read on the main thread only.
    std::shared_ptr<bool> m_live = std::make_shared<bool>(true);
    std::unique_ptr<net::Download> m_download;
};

// The bytes of a "data:" URI: base64 when its header says so, else percent-encoded. No value
// when the URI has no comma before its data.
[[nodiscard]] std::optional<QByteArray> dataUriBytes(QString const& uri);

}
