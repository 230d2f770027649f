#include "web/net/NetSession.h"

#include "web/net/CookieJar.h"
#include "web/net/NetworkThread.h"

#include <QNetworkCookie>
#include <QNetworkRequest>
#include <QSslError>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

#include <algorithm>

namespace fernwick::host::net {

// One HTTP exchange of the script's on the network thread.
class HttpExchange final : public HttpTransfer {
public:
    HttpExchange(NetSession& session, double id)
        : HttpTransfer(session.network(), BodyFlow { windowLimit, chunkLimit, coalesceLimit })
        , m_session(session)
        , m_id(id)
    {
    }

    void pull(qint64 bytes) { consumed(bytes); }
    void send(std::optional<QByteArray> piece) { supply(std::move(piece)); }

private:
    template<typename... Arguments> void emitEvent(char const* kind, Arguments&&... arguments)
    {
        NetEvent event { m_id, kind, {} };
        (event.arguments.emplace_back(std::forward<Arguments>(arguments)), ...);
        m_session.emitEvent(std::move(event));
    }

    void received(ResponseHead const& head) override
    {
        emitEvent("response", static_cast<double>(head.status), QString::fromLatin1(head.reason), head.headers,
            QString::fromLatin1(url()));
    }

    void body(std::unique_ptr<QByteArray> bytes) override { emitEvent("data", std::move(bytes)); }

    void ended(std::optional<NetFailure> failure) override
    {
        if (failure)
            emitEvent("error", QString::fromLatin1(failure->code), failure->message);
        else
            emitEvent("end");
        m_session.finishExchange(m_id);
    }

    void uploaded(qint64 sent, qint64 total) override
    {
        emitEvent("upload", static_cast<double>(sent), static_cast<double>(total));
    }

    void wantsBody() override { emitEvent("more"); }

    NetSession& m_session;
    double m_id;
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

    // Sockets are QObjects whose signal handlers may be running when they end: delete them from
    // the network thread's loop.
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

NetSession::~NetSession()
{
    // Exchanges and sockets belong to the network thread: any left (a session let go without
    // shutdown()) end there.
    if (!m_exchanges.empty() || !m_sockets.empty()) {
        auto left = std::make_shared<std::pair<decltype(m_exchanges), decltype(m_sockets)>>(
            std::move(m_exchanges), std::move(m_sockets));
        m_network.post([left] {
            left->first.clear();
            left->second.clear();
        });
    }
}

void NetSession::fetch(FetchRequest request)
{
    m_network.post([self = shared_from_this(), request = std::move(request)]() mutable {
        auto id = request.id;
        self->m_exchanges.erase(id);
        // The exchange may fail at once (a malformed address): insert before it can finish.
        auto& exchange = self->m_exchanges[id];
        exchange = std::make_unique<HttpExchange>(*self, id);
        exchange->start(TransferRequest { std::move(request.method), std::move(request.url), std::move(request.headers),
            std::move(request.body), request.sendCookies, request.reportUpload, request.streamBody });
    });
}

void NetSession::pull(double id, qint64 consumed)
{
    m_network.post([self = shared_from_this(), id, consumed] {
        if (auto found = self->m_exchanges.find(id); found != self->m_exchanges.end() && found->second)
            found->second->pull(consumed);
    });
}

void NetSession::sendBody(double id, std::optional<QByteArray> piece)
{
    m_network.post([self = shared_from_this(), id, piece = std::move(piece)]() mutable {
        if (auto found = self->m_exchanges.find(id); found != self->m_exchanges.end() && found->second)
            found->second->send(std::move(piece));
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

void NetSession::finishExchange(double id)
{
    // The exchange is still in its own call: it goes on the loop's next turn.
    auto found = m_exchanges.find(id);
    if (found == m_exchanges.end())
        return;
    std::shared_ptr<HttpExchange> ending = std::move(found->second);
    m_exchanges.erase(found);
    m_network.post([ending = std::move(ending)] {});
}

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
