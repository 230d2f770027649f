#include "web/net/HttpDownload.h"

#include "web/net/HttpTransfer.h"
#include "web/net/NetworkThread.h"

#include <atomic>
#include <limits>
#include <optional>
#include <string_view>

namespace fernwick::host::net {

namespace {

    std::atomic<int> runningDownloads { 0 };

    // The most redirects a picture follows.
    constexpr int maxRedirects = 20;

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

    QString tooLarge()
    {
        return QStringLiteral("it is larger than %1 MiB, the most a picture may take").arg(maxPictureBytes >> 20);
    }

    // One request of a download: the first, or one after a redirect.
    class PictureTransfer final : public HttpTransfer {
    public:
        PictureTransfer(NetworkThread& network, HttpDownload::Job& job)
            // Pieces of 1 MiB, so that the bound is checked as the body grows, however it inflates.
            : HttpTransfer(network, BodyFlow { std::numeric_limits<qint64>::max(), 1 << 20, 0 })
            , m_job(job)
        {
        }

    private:
        void received(ResponseHead const& head) override;
        void body(std::unique_ptr<QByteArray> bytes) override;
        void ended(std::optional<NetFailure> failure) override;
        // Looks at the first bytes once enough have come (or the body is `complete`); answers
        // false, having ended the download, when they are not a picture's.
        bool sniff(bool complete);

        HttpDownload::Job& m_job;
        QByteArray m_body;
        QByteArray m_contentType;
        bool m_sniffed = false;
    };

}

// Network thread only, after construction.
struct HttpDownload::Job : std::enable_shared_from_this<Job> {
    NetworkThread* network = nullptr;
    DownloadDone done;
    QUrl url;
    int redirects = 0;
    std::unique_ptr<PictureTransfer> transfer;
    bool counted = false;

    void start()
    {
        if (!done)
            return;
        if (!counted) {
            counted = true;
            ++runningDownloads;
        }
        transfer = std::make_unique<PictureTransfer>(*network, *this);
        transfer->start(TransferRequest { "GET", url.toEncoded(), {}, std::nullopt, true, false });
    }

    // From the transfer's calls: hands `result` over once; the transfer, which has ended, goes
    // on the loop's next turn.
    void finish(DownloadResult result)
    {
        uncount();
        if (transfer) {
            std::shared_ptr<PictureTransfer> ending = std::move(transfer);
            network->post([ending] {});
        }
        if (auto handOver = std::move(done))
            handOver(std::move(result));
    }

    // Follows a redirect to `location` on the loop's next turn, once the transfer that saw it has
    // returned.
    void follow(QUrl location)
    {
        network->post([weak = weak_from_this(), location = std::move(location)] {
            auto job = weak.lock();
            if (!job || !job->done)
                return;
            job->transfer.reset();
            job->url = location;
            job->start();
        });
    }

    // Outside the transfer's calls: ends the download now, with no result.
    void cancel()
    {
        done = nullptr;
        uncount();
        transfer.reset();
    }

    void uncount()
    {
        if (counted) {
            counted = false;
            --runningDownloads;
        }
    }
};

namespace {

    void PictureTransfer::received(ResponseHead const& head)
    {
        auto& job = m_job;
        if (head.status >= 300 && head.status < 400 && !head.value("location").isEmpty()) {
            // A picture follows its redirects, but never from https: down to http:.
            auto location = job.url.resolved(QUrl::fromEncoded(head.value("location")));
            stop();
            if (!location.isValid()
                || (location.scheme() != QLatin1String("http") && location.scheme() != QLatin1String("https")))
                return job.finish({ {}, {}, QStringLiteral("redirected to an address that is not http: or https:") });
            if (job.url.scheme() == QLatin1String("https") && location.scheme() == QLatin1String("http"))
                return job.finish({ {}, {}, QStringLiteral("redirected from https: to http:, which is refused") });
            if (++job.redirects > maxRedirects)
                return job.finish({ {}, {}, QStringLiteral("too many redirects") });
            return job.follow(location);
        }
        if (head.status < 200 || head.status > 299) {
            stop();
            return job.finish({ {}, {},
                QStringLiteral("HTTP %1 %2").arg(head.status).arg(QString::fromLatin1(head.reason)).trimmed() });
        }
        bool numeric = false;
        auto declared = head.value("content-length").trimmed().toLongLong(&numeric);
        if (numeric && declared > maxPictureBytes) {
            stop();
            return job.finish({ {}, {}, tooLarge() });
        }
        m_contentType = head.value("content-type");
    }

    void PictureTransfer::body(std::unique_ptr<QByteArray> bytes)
    {
        if (m_body.size() + bytes->size() > maxPictureBytes) {
            stop();
            return m_job.finish({ {}, {}, tooLarge() });
        }
        m_body += *bytes;
        if (!m_sniffed)
            sniff(false);
    }

    void PictureTransfer::ended(std::optional<NetFailure> failure)
    {
        if (failure)
            return m_job.finish({ {}, {}, failure->message });
        if (!m_sniffed && !sniff(true))
            return;
        m_job.finish({ std::move(m_body), m_contentType, {} });
    }

    bool PictureTransfer::sniff(bool complete)
    {
        auto verdict = looksLikePicture(m_body.first(std::min<qsizetype>(m_body.size(), 512)), complete, m_contentType);
        if (!verdict)
            return true;
        if (!*verdict) {
            // Nothing more is read: the bytes so far go to the decoder, which says what they are not.
            stop();
            m_job.finish({ std::move(m_body), m_contentType, {} });
            return false;
        }
        m_sniffed = true;
        return true;
    }

}

HttpDownload::HttpDownload(QUrl url, DownloadDone done)
    : m_network(NetworkThread::acquire())
    , m_job(std::make_shared<Job>())
{
    m_job->network = m_network.get();
    m_job->done = std::move(done);
    m_job->url = std::move(url);
    m_network->post([job = m_job] { job->start(); });
}

HttpDownload::~HttpDownload()
{
    m_network->post([job = std::move(m_job)] { job->cancel(); });
}

int HttpDownload::running() { return runningDownloads.load(); }

}
