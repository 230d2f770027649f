#include "web/net/NetSession.h"

#include "web/net/CookieJar.h"
#include "web/net/NetworkThread.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

#include <algorithm>

namespace fernwick::host::net {

NetFailure describeFailure(QNetworkReply::NetworkError error, QString const& detail, QStringList const& tlsErrors)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return { "refused", QStringLiteral("connection refused") };
    case QNetworkReply::HostNotFoundError:
        return { "dns", QStringLiteral("host name not found") };
    case QNetworkReply::TimeoutError:
        return { "timeout", QStringLiteral("timed out") };
    case QNetworkReply::SslHandshakeFailedError:
        return { "tls",
            QStringLiteral("TLS verification failed")
                + (tlsErrors.isEmpty() ? QString() : QStringLiteral(": ") + tlsErrors.join(QStringLiteral("; "))) };
    case QNetworkReply::RemoteHostClosedError:
        return { "closed", QStringLiteral("the server closed the connection") };
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return { "proxy", QStringLiteral("proxy failed: ") + detail };
    default:
        return { "network", detail };
    }
}

namespace {

    // Errors below 200 are failures of the connection; the others come with an HTTP response
    // (404, 500, ...) that the script reads like any other.
    bool isTransportFailure(QNetworkReply::NetworkError error)
    {
        return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
    }

}

// One HTTP exchange on the network thread.
class HttpExchange final : public QObject {
public:
    HttpExchange(NetSession& session, FetchRequest request)
        : m_session(session)
        , m_id(request.id)
    {
        auto& network = session.network();
        auto qtRequest = network.request(QUrl::fromEncoded(request.url, QUrl::StrictMode), request.headers);
        qtRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Bodies stream with back-pressure, so a large decoded body costs no memory.
        qtRequest.setDecompressedSafetyCheckThreshold(-1);
        if (!request.sendCookies) {
            qtRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
            qtRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        }

        auto& manager = network.manager();
        if (request.method == "GET" && !request.body)
            m_reply = manager.get(qtRequest);
        else if (request.method == "HEAD")
            m_reply = manager.head(qtRequest);
        else
            m_reply = manager.sendCustomRequest(qtRequest, request.method, request.body.value_or(QByteArray()));
        m_reply->setReadBufferSize(readBufferLimit);

        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { sendResponse(); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { pump(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { onFinished(); });
        connect(m_reply, &QNetworkReply::sslErrors, this, [this](QList<QSslError> const& errors) {
            for (auto const& error : errors)
                m_tlsErrors.append(error.errorString());
        });
        if (request.reportUpload) {
            connect(m_reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
                if (total > 0)
                    emitEvent("upload", static_cast<double>(sent), static_cast<double>(total));
            });
        }
    }

    ~HttpExchange() override { stop(); }

    // Nothing more reaches the script; a transfer still running is cancelled.
    void stop()
    {
        if (!m_reply)
            return;
        m_done = true;
        disconnect(m_reply, nullptr, this, nullptr);
        if (m_reply->isRunning())
            m_reply->abort();
        std::exchange(m_reply, nullptr)->deleteLater();
    }

    void pull(qint64 consumed)
    {
        m_inFlight = std::max<qint64>(0, m_inFlight - consumed);
        pump();
    }

private:
    template<typename... Arguments> void emitEvent(char const* kind, Arguments&&... arguments)
    {
        NetEvent event { m_id, kind, {} };
        (event.arguments.emplace_back(std::forward<Arguments>(arguments)), ...);
        m_session.emitEvent(std::move(event));
    }

    void sendResponse()
    {
        if (m_responseSent)
            return;
        auto status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        m_responseSent = true;
        QList<QByteArray> headers;
        for (auto const& [name, value] : m_reply->rawHeaderPairs()) {
            // Qt joins repeated Set-Cookie headers with line breaks; the script sees each.
            if (name.compare("set-cookie", Qt::CaseInsensitive) == 0) {
                for (auto const& line : value.split('\n')) {
                    headers.append(name);
                    headers.append(line);
                }
            } else {
                headers.append(name);
                headers.append(value);
            }
        }
        emitEvent("response", status.toDouble(),
            QString::fromLatin1(m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()),
            std::move(headers), QString::fromLatin1(m_reply->url().toEncoded()));
    }

    void pump()
    {
        if (m_done)
            return;
        sendResponse();
        if (!m_responseSent)
            return;
        while (m_inFlight < windowLimit) {
            auto available = m_reply->bytesAvailable();
            if (available == 0 || (m_inFlight > 0 && available < coalesceLimit && !m_finished))
                break;
            auto bytes = std::make_unique<QByteArray>(m_reply->read(std::min(available, chunkLimit)));
            m_inFlight += bytes->size();
            emitEvent("data", std::move(bytes));
        }
        if (m_finished && m_reply->bytesAvailable() == 0)
            end();
    }

    void onFinished()
    {
        m_finished = true;
        auto error = m_reply->error();
        if (error == QNetworkReply::OperationCanceledError)
            return fail({ "aborted", QStringLiteral("aborted") });
        if (isTransportFailure(error)
            || (error != QNetworkReply::NoError
                && !m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()))
            return fail(describeFailure(error, m_reply->errorString(), m_tlsErrors));
        pump();
    }

    void end()
    {
        m_done = true;
        emitEvent("end");
        m_session.finishExchange(m_id);
    }

    void fail(NetFailure failure)
    {
        m_done = true;
        emitEvent("error", QString::fromLatin1(failure.code), failure.message);
        m_session.finishExchange(m_id);
    }

    NetSession& m_session;
    double m_id;
    QNetworkReply* m_reply = nullptr;
    QStringList m_tlsErrors;
    qint64 m_inFlight = 0; // bytes sent to the script that it has not read yet
    bool m_responseSent = false;
    bool m_finished = false;
    bool m_done = false;
};

// One WebSocket on the network thread.
class SocketExchange final : public QObject {
public:
    SocketExchange(NetSession& session, double id, QByteArray const& url, QList<QByteArray> const& protocols)
        : m_session(session)
        , m_id(id)
    {
        auto& network = session.network();
        auto request = network.request(QUrl::fromEncoded(url, QUrl::StrictMode));
        // The handshake carries the jar's cookies for the address, as a browser's does.
        auto httpUrl = request.url();
        httpUrl.setScheme(httpUrl.scheme() == QLatin1String("wss") ? QStringLiteral("https") : QStringLiteral("http"));
        QByteArray cookieHeader;
        for (auto const& cookie : network.cookies().cookiesForUrl(httpUrl)) {
            if (!cookieHeader.isEmpty())
                cookieHeader += "; ";
            cookieHeader += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        }
        if (!cookieHeader.isEmpty())
            request.setRawHeader("Cookie", cookieHeader);
        m_socket.setSslConfiguration(network.tlsConfiguration());
        // A message, however many frames it comes in, is held whole until it ends: beyond the
        // bound the connection fails (the server is told 1009) instead of memory growing.
        m_socket.setMaxAllowedIncomingMessageSize(maxSocketMessageBytes);
        m_socket.setMaxAllowedIncomingFrameSize(maxSocketMessageBytes);

        connect(&m_socket, &QWebSocket::connected, this, [this] {
            m_open = true;
            emitEvent("open", m_socket.subprotocol(), QString());
        });
        connect(&m_socket, &QWebSocket::textMessageReceived, this,
            [this](QString const& text) { emitEvent("text", text); });
        connect(&m_socket, &QWebSocket::binaryMessageReceived, this,
            [this](QByteArray const& bytes) { emitEvent("binary", std::make_unique<QByteArray>(bytes)); });
        connect(&m_socket, &QWebSocket::bytesWritten, this,
            [this](qint64 written) { emitEvent("written", static_cast<double>(written)); });
        connect(&m_socket, &QWebSocket::sslErrors, this, [this](QList<QSslError> const& errors) {
            for (auto const& error : errors)
                m_tlsErrors.append(error.errorString());
        });
        connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError error) {
                QString message;
                switch (error) {
                case QAbstractSocket::ConnectionRefusedError:
                    message = QStringLiteral("connection refused");
                    break;
                case QAbstractSocket::HostNotFoundError:
                    message = QStringLiteral("host name not found");
                    break;
                case QAbstractSocket::SocketTimeoutError:
                    message = QStringLiteral("timed out");
                    break;
                case QAbstractSocket::RemoteHostClosedError:
                    message = QStringLiteral("the server closed the connection");
                    break;
                case QAbstractSocket::SslHandshakeFailedError:
                    message = QStringLiteral("TLS verification failed")
                        + (m_tlsErrors.isEmpty() ? QString()
                                                 : QStringLiteral(": ") + m_tlsErrors.join(QStringLiteral("; ")));
                    break;
                default:
                    message = m_socket.errorString();
                    break;
                }
                m_errorMessage = message;
                emitEvent("failure", message);
                if (!m_open) {
                    // A handshake that failed (refused, or answered with anything but 101) ends
                    // the socket now, not when the server gets round to hanging up.
                    emitEvent("close", 1006.0, QString(), false);
                    m_session.finishSocket(m_id);
                }
            });
        connect(&m_socket, &QWebSocket::disconnected, this, [this] {
            auto code = m_socket.closeCode();
            // The socket closes by itself with these codes when the server breaks the protocol
            // (a malformed frame, a close code no endpoint may send), sends text that is not
            // UTF-8 or a message over the bound: the connection failed, as the script hears it.
            bool failed = !m_closing
                && (code == QWebSocketProtocol::CloseCodeProtocolError
                    || code == QWebSocketProtocol::CloseCodeWrongDatatype
                    || code == QWebSocketProtocol::CloseCodeTooMuchData);
            if (failed && m_errorMessage.isEmpty()) {
                m_errorMessage = m_socket.closeReason();
                emitEvent("failure", m_errorMessage);
            }
            bool clean
                = m_open && m_errorMessage.isEmpty() && code != QWebSocketProtocol::CloseCodeAbnormalDisconnection;
            emitEvent(
                "close", clean ? static_cast<double>(code) : 1006.0, clean ? m_socket.closeReason() : QString(), clean);
            m_session.finishSocket(m_id);
        });

        if (!protocols.isEmpty()) {
            QWebSocketHandshakeOptions options;
            QStringList names;
            for (auto const& protocol : protocols)
                names.append(QString::fromLatin1(protocol));
            options.setSubprotocols(names);
            m_socket.open(request, options);
        } else {
            m_socket.open(request);
        }
    }

    ~SocketExchange() override { stop(); }

    void stop()
    {
        disconnect(&m_socket, nullptr, this, nullptr);
        m_socket.abort();
    }

    // Written at once rather than on the next turn of the loop, which would cost a poll.
    void sendText(QString const& text)
    {
        m_socket.sendTextMessage(text);
        m_socket.flush();
    }
    void sendBinary(QByteArray const& bytes)
    {
        m_socket.sendBinaryMessage(bytes);
        m_socket.flush();
    }
    void close(int code, QString const& reason)
    {
        m_closing = true;
        m_socket.close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
    }

private:
    template<typename... Arguments> void emitEvent(char const* kind, Arguments&&... arguments)
    {
        NetEvent event { m_id, kind, {} };
        (event.arguments.emplace_back(std::forward<Arguments>(arguments)), ...);
        m_session.emitEvent(std::move(event));
    }

    NetSession& m_session;
    double m_id;
    QWebSocket m_socket;
    QStringList m_tlsErrors;
    QString m_errorMessage;
    bool m_open = false;
    bool m_closing = false; // the script asked to close
};

namespace {

    // Exchanges are QObjects whose signal handlers may be running when they end: delete them from
    // the network thread's loop.
    void deleteExchangeLater(HttpExchange* exchange)
    {
        exchange->stop();
        exchange->deleteLater();
    }

    void deleteSocketLater(SocketExchange* socket)
    {
        socket->stop();
        socket->deleteLater();
    }

}

NetSession::NetSession(NetworkThread& network, JsPoster poster, std::function<void(std::vector<NetEvent>)> deliver)
    : m_network(network)
    , m_poster(std::move(poster))
    , m_deliver(std::move(deliver))
{
}

NetSession::~NetSession() = default;

void NetSession::fetch(FetchRequest request)
{
    m_network.post([self = shared_from_this(), request = std::move(request)]() mutable {
        auto id = request.id;
        self->m_exchanges.erase(id);
        // The exchange may fail at once (a malformed address): insert before it can finish.
        auto& slot
            = self->m_exchanges
                  .emplace(id, std::unique_ptr<HttpExchange, void (*)(HttpExchange*)>(nullptr, &deleteExchangeLater))
                  .first->second;
        slot.reset(new HttpExchange(*self, std::move(request)));
    });
}

void NetSession::pull(double id, qint64 consumed)
{
    m_network.post([self = shared_from_this(), id, consumed] {
        if (auto found = self->m_exchanges.find(id); found != self->m_exchanges.end() && found->second)
            found->second->pull(consumed);
    });
}

void NetSession::abort(double id)
{
    m_network.post([self = shared_from_this(), id] {
        self->m_exchanges.erase(id);
        self->m_sockets.erase(id);
    });
}

void NetSession::openSocket(double id, QByteArray url, QList<QByteArray> protocols)
{
    m_network.post([self = shared_from_this(), id, url = std::move(url), protocols = std::move(protocols)] {
        self->m_sockets.erase(id);
        auto& slot
            = self->m_sockets
                  .emplace(id, std::unique_ptr<SocketExchange, void (*)(SocketExchange*)>(nullptr, &deleteSocketLater))
                  .first->second;
        slot.reset(new SocketExchange(*self, id, url, protocols));
    });
}

void NetSession::sendText(double id, QString text)
{
    m_network.post([self = shared_from_this(), id, text = std::move(text)] {
        if (auto found = self->m_sockets.find(id); found != self->m_sockets.end() && found->second)
            found->second->sendText(text);
    });
}

void NetSession::sendBinary(double id, QByteArray bytes)
{
    m_network.post([self = shared_from_this(), id, bytes = std::move(bytes)] {
        if (auto found = self->m_sockets.find(id); found != self->m_sockets.end() && found->second)
            found->second->sendBinary(bytes);
    });
}

void NetSession::closeSocket(double id, int code, QString reason)
{
    m_network.post([self = shared_from_this(), id, code, reason = std::move(reason)] {
        if (auto found = self->m_sockets.find(id); found != self->m_sockets.end() && found->second)
            found->second->close(code, reason);
    });
}

void NetSession::shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_pending.clear();
    }
    m_network.post([self = shared_from_this()] {
        self->m_exchanges.clear();
        self->m_sockets.clear();
    });
}

void NetSession::finishExchange(double id) { m_exchanges.erase(id); }

void NetSession::finishSocket(double id) { m_sockets.erase(id); }

void NetSession::emitEvent(NetEvent event)
{
    bool schedule = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_pending.push_back(std::move(event));
        schedule = !std::exchange(m_scheduled, true);
    }
    if (schedule && !m_poster([weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->deliverPending();
        })) {
        // The runtime has stopped: nobody will read what this session produces.
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_pending.clear();
    }
}

void NetSession::deliverPending()
{
    std::vector<NetEvent> events;
    {
        std::lock_guard lock(m_mutex);
        events.swap(m_pending);
        m_scheduled = false;
        if (m_stopped)
            return;
    }
    m_deliver(std::move(events));
}

}
