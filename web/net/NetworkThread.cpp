#include "web/net/NetworkThread.h"

#include "web/net/CookieJar.h"
#include "web/net/CurlMulti.h"

#include <curl/curl.h>

#include <QObject>
#include <QSslCertificate>
#include <QThread>

#include <cstdlib>
#include <mutex>
#include <optional>

#ifndef FERNWICK_VERSION
#define FERNWICK_VERSION "0"
#endif

namespace fernwick::host::net {

struct NetworkThread::State {
    State() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~State()
    {
        curl.reset();
        curl_global_cleanup();
    }

    // The jar outlives the engine whose transfers use it.
    std::unique_ptr<CookieJar> cookies;
    std::unique_ptr<CurlMulti> curl;
    std::optional<QSslConfiguration> tls;
    std::optional<QByteArray> extraAuthorities;
    std::optional<QByteArray> systemAuthorities;
};

namespace {

    std::mutex& instanceMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::weak_ptr<NetworkThread>& instance()
    {
        static std::weak_ptr<NetworkThread> running;
        return running;
    }

}

std::shared_ptr<NetworkThread> NetworkThread::acquire()
{
    std::lock_guard lock(instanceMutex());
    auto running = instance().lock();
    if (!running) {
        running = std::shared_ptr<NetworkThread>(new NetworkThread());
        instance() = running;
    }
    return running;
}

NetworkThread::NetworkThread()
    : m_thread(std::make_unique<QThread>())
    , m_context(std::make_unique<QObject>())
    , m_state(std::make_unique<State>())
{
    m_thread->setObjectName("Network");
    m_context->moveToThread(m_thread.get());
    m_thread->start();
}

NetworkThread::~NetworkThread()
{
    // The manager, the jar and whatever still hangs on them belong to the network thread: free
    // them there, then let its loop end.
    post([this] {
        m_state.reset();
        QThread::currentThread()->quit();
    });
    m_thread->wait();
}

void NetworkThread::post(std::function<void()> task)
{
    QMetaObject::invokeMethod(m_context.get(), std::move(task), Qt::QueuedConnection);
}

QByteArray NetworkThread::userAgent() { return "Fernwick/" FERNWICK_VERSION " (Linux)"; }

CurlMulti& NetworkThread::curl()
{
    if (!m_state->curl)
        m_state->curl = std::make_unique<CurlMulti>();
    return *m_state->curl;
}

QByteArray const& NetworkThread::extraAuthorities()
{
    if (!m_state->extraAuthorities) {
        char const* extra = std::getenv("FERNWICK_EXTRA_CA_FILE");
        m_state->extraAuthorities = extra ? QByteArray(extra) : QByteArray();
    }
    return *m_state->extraAuthorities;
}

QByteArray const& NetworkThread::systemAuthorities()
{
    if (!m_state->systemAuthorities) {
        auto const* version = curl_version_info(CURLVERSION_NOW);
        m_state->systemAuthorities
            = version && version->capath ? QByteArray(version->capath) : QByteArray("/etc/ssl/certs");
    }
    return *m_state->systemAuthorities;
}

CookieJar& NetworkThread::cookies()
{
    if (!m_state->cookies)
        m_state->cookies = std::make_unique<CookieJar>(CookieJar::defaultFile());
    return *m_state->cookies;
}

QSslConfiguration const& NetworkThread::tlsConfiguration()
{
    if (!m_state->tls) {
        auto configuration = QSslConfiguration::defaultConfiguration();
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (char const* extra = std::getenv("FERNWICK_EXTRA_CA_FILE"); extra && *extra) {
            auto added = QSslCertificate::fromPath(QString::fromLocal8Bit(extra), QSsl::Pem);
            auto authorities = configuration.caCertificates();
            authorities.append(added);
            configuration.setCaCertificates(authorities);
        }
        m_state->tls = configuration;
    }
    return *m_state->tls;
}

QNetworkRequest NetworkThread::request(QUrl const& url, QList<QByteArray> const& headers)
{
    QNetworkRequest request(url);
    if (url.scheme() == QLatin1String("wss") || url.scheme() == QLatin1String("https"))
        request.setSslConfiguration(tlsConfiguration());
    for (qsizetype i = 0; i + 1 < headers.size(); i += 2)
        request.setRawHeader(headers[i], headers[i + 1]);
    if (!request.hasRawHeader("User-Agent"))
        request.setRawHeader("User-Agent", userAgent());
    return request;
}

}
