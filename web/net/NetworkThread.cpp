#include "web/net/NetworkThread.h"

#include "web/net/CookieJar.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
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
    // The jar outlives the manager that points at it.
    std::unique_ptr<CookieJar> cookies;
    std::unique_ptr<QNetworkAccessManager> manager;
    std::optional<QSslConfiguration> tls;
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

QNetworkAccessManager& NetworkThread::manager()
{
    if (!m_state->manager) {
        // http_proxy, https_proxy and no_proxy from the environment.
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        m_state->manager = std::make_unique<QNetworkAccessManager>();
        m_state->manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_state->manager->setAutoDeleteReplies(false);
        m_state->manager->setCookieJar(&cookies());
        // The manager does not own a jar it did not make a parent of itself.
        m_state->cookies->setParent(nullptr);
    }
    return *m_state->manager;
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
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
    if (url.scheme() == QLatin1String("https"))
        request.setSslConfiguration(tlsConfiguration());
    for (qsizetype i = 0; i + 1 < headers.size(); i += 2)
        request.setRawHeader(headers[i], headers[i + 1]);
    if (!request.hasRawHeader("User-Agent"))
        request.setRawHeader("User-Agent", "Fernwick/" FERNWICK_VERSION " (Linux)");
    return request;
}

}
