#include "web/net/HttpTransfer.h"

#include "web/net/CookieJar.h"
#include "web/net/CurlMulti.h"
#include "web/net/NetworkThread.h"

#include <QNetworkCookie>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace fernwick::host::net {

namespace {

    // libcurl reads the socket in pieces of this size: large ones cost few turns of the loop for a
    // large body, and the buffer's pages are touched only as far as a response fills them.
    constexpr long receiveBufferBytes = 256 << 10;

    bool sameName(QByteArrayView a, QByteArrayView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

    bool hasHeader(QList<QByteArray> const& headers, QByteArrayView name)
    {
        for (qsizetype i = 0; i + 1 < headers.size(); i += 2) {
            if (sameName(headers[i], name))
                return true;
        }
        return false;
    }

    curl_slist* append(curl_slist* list, QByteArray const& line)
    {
        auto* grown = curl_slist_append(list, line.constData());
        return grown ? grown : list;
    }

    QByteArray trimLineEnd(QByteArrayView line)
    {
        while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
            line.chop(1);
        return line.toByteArray();
    }

}

QByteArray ResponseHead::value(QByteArrayView name) const
{
    for (qsizetype i = 0; i + 1 < headers.size(); i += 2) {
        if (sameName(headers[i], name))
            return headers[i + 1];
    }
    return {};
}

HttpTransfer::HttpTransfer(NetworkThread& network, BodyFlow flow)
    : m_network(network)
    , m_flow(flow)
{
}

HttpTransfer::~HttpTransfer()
{
    detach();
    if (m_easy)
        curl_easy_cleanup(m_easy);
    curl_slist_free_all(m_headerList);
}

void HttpTransfer::uploaded(qint64, qint64) { }

void HttpTransfer::wantsBody() { }

void HttpTransfer::start(TransferRequest request)
{
    m_request = std::move(request);
    m_easy = curl_easy_init();
    if (!m_easy)
        return fail({ "network", QStringLiteral("the network could not make a request") });
    auto* easy = m_easy;
    auto const& method = m_request.method;

    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(easy, CURLOPT_URL, m_request.url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, receiveBufferBytes);
    // Proxies come from http_proxy, https_proxy, all_proxy and no_proxy, as libcurl reads them;
    // a CONNECT's own answer is not the response.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // The peer is always verified, against the system's authorities and those that
    // FERNWICK_EXTRA_CA_FILE adds.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (auto const& extra = m_network.extraAuthorities(); !extra.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, extra.constData());
        curl_easy_setopt(easy, CURLOPT_CAPATH, m_network.systemAuthorities().constData());
    }
    // Codings are undone by BodyDecoder, which knows where a coded body must end.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpTransfer::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (m_request.streamBody) {
        // Its length is not known: HTTP/1.1 sends it chunked. It cannot be sent twice, so a
        // connection that fails under it fails the exchange.
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &HttpTransfer::onRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        if (method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    } else if (m_request.body || method == "POST" || method == "PUT" || method == "PATCH") {
        // The body is sent from its own buffer, which lives as long as the transfer.
        if (!m_request.body)
            m_request.body.emplace();
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_request.body->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_request.body->constData());
        if (method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    } else if (method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    }

    auto const& headers = m_request.headers;
    QByteArray cookieHeader;
    if (m_request.cookies) {
        for (auto const& cookie :
            m_network.cookies().cookiesForUrl(QUrl::fromEncoded(m_request.url, QUrl::StrictMode))) {
            if (!cookieHeader.isEmpty())
                cookieHeader += "; ";
            cookieHeader += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        }
    }
    for (qsizetype i = 0; i + 1 < headers.size(); i += 2) {
        // The jar's cookies go first; a Cookie header of the script's own follows them.
        if (sameName(headers[i], "cookie")) {
            cookieHeader += (cookieHeader.isEmpty() ? "" : "; ") + headers[i + 1];
            continue;
        }
        // "Name:" would remove the header; "Name;" sends it empty.
        m_headerList
            = append(m_headerList, headers[i + 1].isEmpty() ? headers[i] + ';' : headers[i] + ": " + headers[i + 1]);
    }
    if (!cookieHeader.isEmpty())
        m_headerList = append(m_headerList, "Cookie: " + cookieHeader);
    if (!hasHeader(headers, "user-agent"))
        m_headerList = append(m_headerList, "User-Agent: " + NetworkThread::userAgent());
    if ((m_request.body || m_request.streamBody) && !hasHeader(headers, "content-type"))
        m_headerList = append(m_headerList, "Content-Type:");
    m_headerList = append(m_headerList, "Expect:");
    m_headerList = append(m_headerList, QByteArray("Accept-Encoding: ") + acceptedEncodings);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headerList);

    if (m_request.streamBody)
        askForBody();
    m_attached = true;
    if (!m_network.curl().add(easy)) {
        m_attached = false;
        return fail({ "network", QStringLiteral("the network could not start the request") });
    }
}

void HttpTransfer::consumed(qint64 bytes)
{
    m_inFlight = std::max<qint64>(0, m_inFlight - bytes);
    pump();
}

void HttpTransfer::supply(std::optional<QByteArray> piece)
{
    if (m_ended || m_uploadEnded || !m_request.streamBody)
        return;
    m_askedForBody = false;
    if (piece) {
        m_uploadWaiting += piece->size();
        m_upload.push_back(std::move(*piece));
    } else {
        m_uploadEnded = true;
    }
    if (m_uploadWaiting < uploadWindow)
        askForBody();
    if (m_sendPaused && m_attached) {
        m_sendPaused = false;
        applyPause();
    }
}

void HttpTransfer::askForBody()
{
    if (m_askedForBody || m_uploadEnded || m_ended)
        return;
    m_askedForBody = true;
    wantsBody();
}

std::size_t HttpTransfer::onRead(char* buffer, std::size_t size, std::size_t count, void* self)
{
    auto& transfer = *static_cast<HttpTransfer*>(self);
    if (transfer.m_ended)
        return CURL_READFUNC_ABORT;
    auto room = size * count;
    std::size_t written = 0;
    while (written < room && !transfer.m_upload.empty()) {
        auto& front = transfer.m_upload.front();
        auto take = std::min(room - written, static_cast<std::size_t>(front.size() - transfer.m_uploadOffset));
        std::memcpy(buffer + written, front.constData() + transfer.m_uploadOffset, take);
        written += take;
        transfer.m_uploadOffset += static_cast<qsizetype>(take);
        transfer.m_uploadWaiting -= static_cast<qsizetype>(take);
        if (transfer.m_uploadOffset == front.size()) {
            transfer.m_upload.pop_front();
            transfer.m_uploadOffset = 0;
        }
    }
    if (transfer.m_uploadWaiting < uploadWindow) {
        ++transfer.m_inCallback;
        transfer.askForBody();
        --transfer.m_inCallback;
    }
    if (written > 0 || transfer.m_uploadEnded)
        return written;
    // Nothing to send yet: libcurl waits until supply() resumes it.
    transfer.m_sendPaused = true;
    return CURL_READFUNC_PAUSE;
}

void HttpTransfer::applyPause()
{
    curl_easy_pause(m_easy, (m_paused ? CURLPAUSE_RECV : 0) | (m_sendPaused ? CURLPAUSE_SEND : 0));
}

void HttpTransfer::stop()
{
    if (m_ended)
        return;
    m_ended = true;
    // Inside a callback the callback answers an error instead, and libcurl ends the transfer.
    if (!m_inCallback)
        detach();
}

void HttpTransfer::detach()
{
    if (m_attached) {
        m_attached = false;
        m_network.curl().remove(m_easy);
    }
}

void HttpTransfer::fail(NetFailure failure)
{
    if (m_ended)
        return;
    stop();
    ended(std::move(failure));
}

std::size_t HttpTransfer::onHeader(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& transfer = *static_cast<HttpTransfer*>(self);
    auto bytes = size * count;
    ++transfer.m_inCallback;
    bool go = !transfer.m_ended && transfer.header(QByteArrayView(data, static_cast<qsizetype>(bytes)));
    --transfer.m_inCallback;
    return go && !transfer.m_ended ? bytes : 0;
}

bool HttpTransfer::header(QByteArrayView line)
{
    // Fields after the body (a chunked body's trailer) are not part of the response's head.
    if (m_headDone)
        return true;
    auto text = trimLineEnd(line);
    if (text.startsWith("HTTP/")) {
        // A status line: the first head, or the next after an interim (1xx) one.
        m_head = {};
        m_headBytes = 0;
        m_headFields = 0;
        auto firstSpace = text.indexOf(' ');
        auto secondSpace = firstSpace < 0 ? -1 : text.indexOf(' ', firstSpace + 1);
        auto code = text.mid(firstSpace + 1, secondSpace < 0 ? -1 : secondSpace - firstSpace - 1);
        bool ok = false;
        m_head.status = code.toInt(&ok);
        if (firstSpace < 0 || !ok)
            m_head.status = 0;
        if (secondSpace >= 0)
            m_head.reason = text.mid(secondSpace + 1).trimmed();
    }
    m_headBytes += line.size();
    if (m_headBytes > maxHeaderBytes) {
        fail({ "network",
            QStringLiteral("the response's header section is larger than %1 KiB").arg(maxHeaderBytes >> 10) });
        return false;
    }
    if (text.startsWith("HTTP/"))
        return true;
    if (text.isEmpty()) {
        if (m_head.status >= 100 && m_head.status < 200)
            return true; // an interim response: the real one follows
        m_headDone = true;
        headComplete();
        return true;
    }
    if ((text.front() == ' ' || text.front() == '\t') && !m_head.headers.isEmpty()) {
        // A folded line continues the last field's value.
        m_head.headers.back() += ' ' + text.trimmed();
        return true;
    }
    if (++m_headFields > maxHeaderFields) {
        fail({ "network", QStringLiteral("the response has more than %1 header fields").arg(maxHeaderFields) });
        return false;
    }
    auto colon = text.indexOf(':');
    if (colon <= 0)
        return true; // not a field: ignored, as browsers ignore it
    m_head.headers.append(text.first(colon).trimmed());
    m_head.headers.append(text.mid(colon + 1).trimmed());
    return true;
}

void HttpTransfer::headComplete()
{
    if (m_request.cookies) {
        QList<QNetworkCookie> cookies;
        for (qsizetype i = 0; i + 1 < m_head.headers.size(); i += 2) {
            if (sameName(m_head.headers[i], "set-cookie"))
                cookies += QNetworkCookie::parseCookies(m_head.headers[i + 1]);
        }
        if (!cookies.isEmpty())
            m_network.cookies().setCookiesFromUrl(cookies, QUrl::fromEncoded(m_request.url, QUrl::StrictMode));
    }
    auto choice = BodyDecoder::forEncoding(m_head.value("content-encoding"));
    if (!choice.refusal.isEmpty())
        return fail({ "network", QString::fromLatin1(choice.refusal) });
    m_decoder = std::move(choice.decoder);
    bool numeric = false;
    auto declared = m_head.value("content-length").trimmed().toLongLong(&numeric);
    m_bodyLeft = numeric && declared >= 0 ? declared : -1;
    received(m_head);
}

std::size_t HttpTransfer::onWrite(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& transfer = *static_cast<HttpTransfer*>(self);
    auto bytes = size * count;
    if (transfer.m_ended)
        return 0;
    // Coded bytes still waiting, or a full window: libcurl keeps these bytes and stops reading
    // until the transfer is resumed.
    if (transfer.inputLeft() > 0 || transfer.m_inFlight + transfer.m_decoded.size() >= transfer.m_flow.window) {
        transfer.m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (transfer.m_decoder) {
        transfer.m_input = QByteArray(data, static_cast<qsizetype>(bytes));
        transfer.m_inputOffset = 0;
        transfer.m_codedBytes += static_cast<qint64>(bytes);
    } else {
        if (transfer.m_decoded.isEmpty()) {
            // A piece is made once at the size it will have (as far as it can be known), not
            // grown by copying as the socket's reads come.
            auto expected = transfer.m_bodyLeft >= 0 ? transfer.m_bodyLeft : 4 * static_cast<qint64>(bytes);
            transfer.m_decoded.reserve(
                std::max<qint64>(static_cast<qint64>(bytes), std::min(expected, transfer.m_flow.chunk)));
        }
        transfer.m_decoded.append(data, static_cast<qsizetype>(bytes));
        if (transfer.m_bodyLeft >= 0)
            transfer.m_bodyLeft = std::max<qint64>(0, transfer.m_bodyLeft - static_cast<qint64>(bytes));
    }
    ++transfer.m_inCallback;
    transfer.pump();
    --transfer.m_inCallback;
    return transfer.m_ended ? 0 : bytes;
}

int HttpTransfer::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
{
    auto& transfer = *static_cast<HttpTransfer*>(self);
    if (transfer.m_ended)
        return 1;
    if (transfer.m_request.reportUpload && uploadTotal > 0 && uploaded != transfer.m_lastUploaded) {
        transfer.m_lastUploaded = uploaded;
        ++transfer.m_inCallback;
        transfer.uploaded(uploaded, uploadTotal);
        --transfer.m_inCallback;
    }
    return transfer.m_ended ? 1 : 0;
}

void HttpTransfer::pump()
{
    while (!m_ended) {
        // Decode only as far as the owner has room for.
        if (m_decoder && inputLeft() > 0) {
            auto room = std::min(m_flow.chunk, m_flow.window - m_inFlight) - m_decoded.size();
            if (room > 0) {
                std::string_view input(m_input.constData() + m_inputOffset, static_cast<std::size_t>(inputLeft()));
                auto before = m_decoded.size();
                auto outcome = m_decoder->decode(input, m_decoded, room);
                auto used = inputLeft() - static_cast<qsizetype>(input.size());
                m_inputOffset += used;
                if (outcome == BodyDecoder::Outcome::Corrupt || (used == 0 && m_decoded.size() == before))
                    return fail({ "network",
                        QStringLiteral("the body is not valid %1 data").arg(QLatin1String(m_decoder->name())) });
            }
        }
        if (m_decoded.isEmpty() || m_inFlight >= m_flow.window)
            break;
        bool complete = m_transferDone && inputLeft() == 0;
        if (m_inFlight > 0 && m_decoded.size() < m_flow.coalesce && !complete)
            break;
        auto take = std::min<qint64>(m_decoded.size(), m_flow.chunk);
        std::unique_ptr<QByteArray> piece;
        if (take == m_decoded.size()) {
            piece = std::make_unique<QByteArray>(std::move(m_decoded));
            m_decoded = QByteArray();
        } else {
            piece = std::make_unique<QByteArray>(m_decoded.first(take));
            m_decoded.remove(0, take);
        }
        m_inFlight += take;
        body(std::move(piece));
    }
    if (m_ended)
        return;
    if (inputLeft() == 0 && !m_input.isEmpty()) {
        m_input.clear();
        m_inputOffset = 0;
    }
    if (m_transferDone) {
        if (inputLeft() == 0 && m_decoded.isEmpty())
            finishBody();
        return;
    }
    if (m_paused && !m_inCallback && inputLeft() == 0 && m_inFlight + m_decoded.size() < m_flow.window) {
        // libcurl may hand over the bytes it kept at once, from within this call: nothing follows it.
        m_paused = false;
        applyPause();
    }
}

void HttpTransfer::finishBody()
{
    if (m_decoder && m_codedBytes > 0 && !m_decoder->complete()) {
        return fail({ "network",
            QStringLiteral("the body ends before its %1 data does").arg(QLatin1String(m_decoder->name())) });
    }
    stop();
    ended(std::nullopt);
}

void HttpTransfer::transferDone(CURLcode result)
{
    detach();
    if (m_ended)
        return;
    if (result != CURLE_OK)
        return fail(describe(result));
    if (!m_headDone)
        return fail({ "network", QStringLiteral("the server sent no response") });
    m_transferDone = true;
    pump();
}

NetFailure HttpTransfer::describe(CURLcode result) const
{
    QString detail = m_error[0] ? QString::fromLocal8Bit(m_error) : QString::fromLatin1(curl_easy_strerror(result));
    long osError = 0;
    curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &osError);
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return { "dns", QStringLiteral("host name not found") };
    case CURLE_COULDNT_CONNECT:
        if (osError == ECONNREFUSED)
            return { "refused", QStringLiteral("connection refused") };
        return { "network", detail };
    case CURLE_OPERATION_TIMEDOUT:
        return { "timeout", QStringLiteral("timed out") };
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return { "tls", QStringLiteral("TLS verification failed: ") + detail };
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
        return { "proxy", QStringLiteral("proxy failed: ") + detail };
    case CURLE_GOT_NOTHING:
        return { "closed", QStringLiteral("the server closed the connection") };
    case CURLE_PARTIAL_FILE:
        return { "closed", QStringLiteral("the server closed the connection before the body's end") };
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        if (osError == ECONNRESET || osError == EPIPE)
            return { "closed", QStringLiteral("the server closed the connection") };
        return { "network", detail };
    default:
        return { "network", detail };
    }
}

}
