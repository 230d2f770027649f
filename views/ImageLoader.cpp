#include "views/ImageLoader.h"

#include "host/Queues.h"
#include "web/net/Download.h"

#include <QBuffer>
#include <QImageReader>
#include <QThreadPool>
#include <QUrl>

namespace fernwick::host::views {

namespace {

    // Decodes the bytes of an image file (turned as its EXIF orientation says), or says why not.
    QImage decodeImage(QByteArray bytes, QString& error)
    {
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        auto picture = reader.read();
        if (picture.isNull())
            error = reader.errorString();
        return picture;
    }

    // Worker thread: the picture of a "data:" or "file:" source, or why not.
    QImage readLocal(QString const& uri, QString& error)
    {
        if (uri.startsWith(QLatin1String("data:"))) {
            QImage picture;
            if (auto bytes = dataUriBytes(uri))
                picture = decodeImage(std::move(*bytes), error);
            else
                error = QStringLiteral("no comma before the data");
            if (picture.isNull())
                error = QStringLiteral("The data: image could not be decoded: %1").arg(error);
            return picture;
        }
        QImageReader reader(QUrl(uri).toLocalFile());
        reader.setAutoTransform(true);
        auto picture = reader.read();
        if (picture.isNull())
            error = QStringLiteral("The image %1 could not be read: %2").arg(uri, reader.errorString());
        return picture;
    }

    // Worker thread: the picture of a finished download, or why not.
    QImage readDownloaded(QString const& uri, net::Download::Result result, QString& error)
    {
        if (!result.error.isEmpty()) {
            error = QStringLiteral("The image %1 could not be loaded: %2").arg(uri, result.error);
            return {};
        }
        // The encoded bytes go as soon as the picture is decoded.
        auto picture = decodeImage(std::exchange(result.body, {}), error);
        if (picture.isNull()) {
            auto type = QString::fromLatin1(result.contentType);
            error = QStringLiteral("The image %1 is not an image%2: %3")
                        .arg(uri, type.isEmpty() ? QString() : " (" + type + ")", error);
        }
        return picture;
    }

}

std::optional<QByteArray> dataUriBytes(QString const& uri)
{
    auto comma = uri.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    auto payload = uri.mid(comma + 1).toLatin1();
    return uri.left(comma).endsWith(QLatin1String(";base64")) ? QByteArray::fromBase64(payload)
                                                              : QByteArray::fromPercentEncoding(payload);
}

ImageLoad::ImageLoad() = default;

ImageLoad::~ImageLoad() { *m_live = false; }

std::unique_ptr<ImageLoad> ImageLoad::start(QString const& uri, ImageDone done)
{
    auto load = std::make_unique<ImageLoad>();
    // The answer crosses back to the main thread, and goes no further once the load is gone.
    auto answer = [live = load->m_live, done](QImage picture, QString error) {
        MainQueue::async([live, done, picture = std::move(picture), error = std::move(error)] {
            if (*live)
                done(picture, error);
        });
    };
    bool const local = uri.startsWith(QLatin1String("data:")) || uri.startsWith(QLatin1String("file:"));
    if (uri.startsWith(QLatin1String("http:")) || uri.startsWith(QLatin1String("https:"))) {
        QUrl url(uri, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty()) {
            done({}, QStringLiteral("The image address %1 is not valid").arg(uri));
            return nullptr;
        }
        load->m_download = std::make_unique<net::Download>(url, [uri, answer](net::Download::Result result) {
            QThreadPool::globalInstance()->start([uri, answer, result = std::move(result)]() mutable {
                QString error;
                auto picture = readDownloaded(uri, std::move(result), error);
                answer(std::move(picture), error);
            });
        });
    } else if (local) {
        QThreadPool::globalInstance()->start([uri, answer] {
            QString error;
            auto picture = readLocal(uri, error);
            answer(std::move(picture), error);
        });
    } else {
        done({}, QStringLiteral("Unsupported image source: %1").arg(uri));
        return nullptr;
    }
    return load;
}

}
