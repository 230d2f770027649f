#pragma once

// What passes between the application and the network plugin: a script's request, the events
// its exchanges produce, and a whole-body download's result. Qt Core types only, so that the
// application can speak to the plugin without loading the network libraries.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace fernwick::host::net {

// A value of an event: a number, a flag, text, a list of header texts (name, value, name, ...)
// or bytes that become an ArrayBuffer without a copy.
using EventArgument = std::variant<double, bool, QString, QList<QByteArray>, std::unique_ptr<QByteArray>>;

struct NetEvent {
    double id = 0;
    char const* kind = "";
    std::vector<EventArgument> arguments;
};

struct FetchRequest {
    double id = 0;
    QByteArray method;
    QByteArray url;
    QList<QByteArray> headers; // name, value, name, value, ...
    std::optional<QByteArray> body;
    bool sendCookies = true;
    bool reportUpload = false;
    // The body comes in pieces (NetConnection::sendBody) rather than in `body`.
    bool streamBody = false;
};

// What a download brought: the body and its Content-Type, or an error ("HTTP 404 Not Found",
// "TLS verification failed: ...", ...).
// The most an http(s): picture's body may take (64 MiB); a download beyond it fails.
inline constexpr qint64 maxPictureBytes = qint64(64) << 20;

struct DownloadResult {
    QByteArray body;
    QByteArray contentType;
    QString error; // empty on success
};
using DownloadDone = std::function<void(DownloadResult)>;

}
