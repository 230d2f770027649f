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

namespace fernwick::host::net {

namespace {

    std::atomic<int> runningDownloads { 0 };

}

// Network thread only, after construction.
struct HttpDownload::Job {
    DownloadDone done;
    QPointer<QNetworkReply> reply;
    QStringList tlsErrors;
    bool cancelled = false;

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
                result.error = QStringLiteral("HTTP %1 %2")
                                   .arg(status.toInt())
                                   .arg(QString::fromLatin1(
                                       reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()));
                result.error = result.error.trimmed();
            } else if (error != QNetworkReply::NoError) {
                result.error = describeFailure(error, reply->errorString(), job->tlsErrors).message;
            } else {
                result.body = reply->readAll();
                result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
            }
            job->release();
            if (auto done = std::move(job->done))
                done(std::move(result));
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
