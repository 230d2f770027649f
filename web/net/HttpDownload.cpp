#include "web/net/HttpDownload.h"

#include "web/net/NetSession.h"
#include "web/net/NetworkThread.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QStringList>

#include <atomic>
#include <optional>
#include <string_view>

namespace fernwick::host::net {

namespace {

    std::atomic<int> runningDownloads { 0 };

    // Whether the first bytes of a body are those of a picture the views decode: the signatures
    // of PNG, JPEG, GIF, WebP, BMP and ICO, or markup (an SVG file) when the server says SVG.
    // Answers nullopt while too few bytes have come to tell.
    std::optional<bool> looksLikePicture(QByteArray const& head, bool complete, QByteArray const& contentType)
    {
        if (contentType.trimmed().toLower().startsWith("image/svg+xml")) {
            QByteArrayView text(head);
            if (text.startsWith("\xEF\xBB\xBF"))
                text = text.sliced(3);
            auto start = text.trimmed();
            if (start.isEmpty())
                return complete ? std::optional(false) : std::nullopt;
            return start.front() == '<';
        }
        static constexpr std::string_view signatures[] = {
            std::string_view("\x89PNG\r\n\x1A\n", 8),
            std::string_view("\xFF\xD8\xFF", 3),
            std::string_view("GIF87a", 6),
            std::string_view("GIF89a", 6),
            std::string_view("BM", 2),
            std::string_view("\0\0\1\0", 4),
        };
        std::string_view bytes(head.constData(), static_cast<std::size_t>(head.size()));
        for (auto signature : signatures) {
            if (bytes.starts_with(signature))
                return true;
        }
        if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
            return true;
        if (bytes.size() < 12 && !complete) {
            // Still a prefix of some signature: wait for more.
            for (auto signature : signatures) {
                if (signature.starts_with(bytes))
                    return std::nullopt;
            }
            if (std::string_view("RIFF").starts_with(bytes.substr(0, 4)))
                return std::nullopt;
        }
        return false;
    }

}

namespace {

    QString tooLarge()
    {
        return QStringLiteral("it is larger than %1 MiB, the most a picture may take").arg(maxPictureBytes >> 20);
    }

}

// Network thread only, after construction.
struct HttpDownload::Job {
    DownloadDone done;
    QPointer<QNetworkReply> reply;
    QStringList tlsErrors;
    bool cancelled = false;
    QByteArray body; // what has come so far
    bool sniffed = false; // the first bytes have been found to be a picture's

    // Hands `result` over once and ends the reply.
    void finish(DownloadResult result)
    {
        release();
        if (auto handOver = std::move(done))
            handOver(std::move(result));
    }

    QString statusError() const
    {
        auto* current = reply.data();
        return QStringLiteral("HTTP %1 %2")
            .arg(current->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
            .arg(QString::fromLatin1(current->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()))
            .trimmed();
    }

    // Looks at the first bytes once enough have come (or the body is `complete`); answers false,
    // having ended the download, when they are not a picture's.
    bool sniff(bool complete)
    {
        auto verdict = looksLikePicture(body.first(std::min<qsizetype>(body.size(), 512)), complete,
            reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
        if (!verdict)
            return true;
        if (!*verdict) {
            // Nothing more is read: the bytes so far go to the decoder, which says what they are not.
            finish(DownloadResult {
                std::move(body), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), {} });
            return false;
        }
        sniffed = true;
        return true;
    }

    // Ends the reply, aborting it while it runs (its finished handler then finds no reply here
    // and does nothing).
    void release()
    {
        auto* ending = reply.data();
        if (!ending)
            return;
        reply = nullptr;
        --runningDownloads;
        if (ending->isRunning())
            ending->abort();
        ending->deleteLater();
    }
};

HttpDownload::HttpDownload(QUrl url, DownloadDone done)
    : m_network(NetworkThread::acquire())
    , m_job(std::make_shared<Job>())
{
    m_job->done = std::move(done);
    auto* network = m_network.get();
    m_network->post([network, job = m_job, url = std::move(url)] {
        if (job->cancelled)
            return;
        auto request = network->request(url);
        // An image follows its redirects, but never from https: down to http:.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        auto* reply = network->manager().get(request);
        job->reply = reply;
        ++runningDownloads;
        QObject::connect(
            reply, &QNetworkReply::sslErrors, reply, [weak = std::weak_ptr(job)](QList<QSslError> const& errors) {
                if (auto job = weak.lock()) {
                    for (auto const& error : errors)
                        job->tlsErrors.append(error.errorString());
                }
            });
        // The body is read as it comes: one that does not begin as a picture, or that grows
        // past the bound, ends the download there.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak = std::weak_ptr(job)] {
            auto job = weak.lock();
            if (!job || !job->reply || job->cancelled)
                return;
            auto* reply = job->reply.data();
            auto status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
                return job->finish(DownloadResult { {}, {}, job->statusError() });
            auto declared = reply->header(QNetworkRequest::ContentLengthHeader);
            if (job->body.size() + reply->bytesAvailable() > maxPictureBytes
                || (declared.isValid() && declared.toLongLong() > maxPictureBytes))
                return job->finish(DownloadResult { {}, {}, tooLarge() });
            job->body += reply->readAll();
            if (!job->sniffed && !job->sniff(false))
                return;
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [weak = std::weak_ptr(job)] {
            auto job = weak.lock();
            if (!job || !job->reply || job->cancelled)
                return;
            auto* reply = job->reply.data();
            DownloadResult result;
            auto status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            auto error = reply->error();
            if (error == QNetworkReply::InsecureRedirectError) {
                result.error = QStringLiteral("redirected from https: to http:, which is refused");
            } else if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
                result.error = job->statusError();
            } else if (error != QNetworkReply::NoError) {
                result.error = describeFailure(error, reply->errorString(), job->tlsErrors).message;
            } else {
                if (job->body.size() + reply->bytesAvailable() > maxPictureBytes)
                    return job->finish(DownloadResult { {}, {}, tooLarge() });
                job->body += reply->readAll();
                if (!job->sniffed && !job->sniff(true))
                    return;
                result.body = std::move(job->body);
                result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
            }
            job->finish(std::move(result));
        });
    });
}

HttpDownload::~HttpDownload()
{
    m_network->post([job = std::move(m_job)] {
        job->cancelled = true;
        job->done = nullptr;
        job->release();
    });
}

int HttpDownload::running() { return runningDownloads.load(); }

}
