#pragma once

// One HTTP request and its response on the network thread's engine (CurlMulti): the request as
// every exchange of the process makes it (our User-Agent unless it names one, the cookie jar's
// cookies, the codings we decode, TLS always verified against the system's authorities), the
// response's head parsed and bounded, its cookies stored, and its body decoded and handed to the
// owner with back-pressure. Redirects are not followed here: the owner sees the 3xx response
// and decides. Network thread only.
//
// The body flows by `BodyFlow`: pieces of at most `chunk` bytes go to the owner while it holds
// less than `window` bytes it has not consumed yet; while it still holds some, smaller pieces
// wait until `coalesce` bytes are there. Beyond the window the socket is no longer read (the
// transfer is paused), so a body of any size, or a coded body that inflates without end, takes
// bounded memory.

#include "web/net/BodyDecoder.h"

#include <curl/curl.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

namespace fernwick::host::net {

class NetworkThread;

// Wording of a failed exchange for the script: a short code ("refused", "dns", "tls", "timeout",
// "closed", "proxy", "network") and a sentence saying what failed.
struct NetFailure {
    char const* code;
    QString message;
};

struct TransferRequest {
    QByteArray method;
    QByteArray url;
    QList<QByteArray> headers; // name, value, name, value, ...
    std::optional<QByteArray> body;
    bool cookies = true; // send the jar's cookies and store the response's
    bool reportUpload = false;
    // The body comes in pieces through supply() (sent chunked over HTTP/1.1), not in `body`.
    bool streamBody = false;
};

// A response's status line and header fields, as they came.
struct ResponseHead {
    int status = 0;
    QByteArray reason;
    QList<QByteArray> headers; // name, value, name, value, ...

    // The first value of the field `name` (any case), or empty.
    [[nodiscard]] QByteArray value(QByteArrayView name) const;
};

struct BodyFlow {
    qint64 window;
    qint64 chunk;
    qint64 coalesce;
};

class HttpTransfer {
public:
    // A response's header section may take at most this many bytes and fields; beyond either the
    // exchange fails, saying so.
    static constexpr qint64 maxHeaderBytes = 256 << 10;
    static constexpr int maxHeaderFields = 1000;
    // How long the connection may take to open, TLS included.
    static constexpr long connectTimeoutMs = 30000;
    // A streamed request body is asked for more (wantsBody()) while less than this waits to be sent.
    static constexpr qsizetype uploadWindow = 1 << 20;

    HttpTransfer(NetworkThread& network, BodyFlow flow);
    virtual ~HttpTransfer();
    HttpTransfer(HttpTransfer const&) = delete;
    HttpTransfer& operator=(HttpTransfer const&) = delete;

    // Sends the request. A request that cannot start ends at once through ended().
    void start(TransferRequest request);
    // The owner has consumed `bytes` more of what body() gave it.
    void consumed(qint64 bytes);
    // The next piece of a streamed request body; none ends it.
    void supply(std::optional<QByteArray> piece);
    [[nodiscard]] QByteArray const& url() const { return m_request.url; }

    // For the engine: libcurl has finished with the transfer.
    void transferDone(CURLcode result);

protected:
    // The final response's head (after any 1xx), before its body; its cookies are in the jar.
    virtual void received(ResponseHead const& head) = 0;
    // The next decoded piece of the body.
    virtual void body(std::unique_ptr<QByteArray> bytes) = 0;
    // The end: the whole body has been handed over, or `failure` says why not. Nothing follows.
    virtual void ended(std::optional<NetFailure> failure) = 0;
    virtual void uploaded(qint64 sent, qint64 total);
    // A streamed request body may send its next piece.
    virtual void wantsBody();

    // Ends the transfer at once with no further call. May be called from the calls above.
    void stop();

private:
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* self);
    static int onProgress(
        void* self, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal, curl_off_t uploaded);

    bool header(QByteArrayView line);
    void headComplete();
    void pump();
    void finishBody();
    void fail(NetFailure failure);
    void detach();
    // Applies which directions are paused: receiving (m_paused) and sending (m_sendPaused).
    void applyPause();
    void askForBody();
    [[nodiscard]] qsizetype inputLeft() const { return m_input.size() - m_inputOffset; }
    [[nodiscard]] NetFailure describe(CURLcode result) const;

    NetworkThread& m_network;
    BodyFlow m_flow;
    TransferRequest m_request;
    CURL* m_easy = nullptr;
    curl_slist* m_headerList = nullptr;
    char m_error[CURL_ERROR_SIZE] {};
    bool m_attached = false;
    int m_inCallback = 0; // libcurl is calling us: the transfer may not be removed now

    ResponseHead m_head;
    qint64 m_headBytes = 0;
    int m_headFields = 0;
    bool m_headDone = false;

    std::unique_ptr<BodyDecoder> m_decoder;
    qint64 m_codedBytes = 0; // coded bytes given to the decoder
    QByteArray m_input; // coded bytes not decoded yet, from m_inputOffset on
    qsizetype m_inputOffset = 0;
    QByteArray m_decoded; // decoded bytes not handed over yet
    qint64 m_bodyLeft = -1; // of an uncoded body whose length was declared, the bytes still to come
    qint64 m_inFlight = 0; // handed over, not consumed yet
    qint64 m_lastUploaded = -1;
    bool m_paused = false;
    // A streamed request body: pieces waiting to be sent, from m_uploadOffset in the first.
    std::deque<QByteArray> m_upload;
    qsizetype m_uploadOffset = 0;
    qsizetype m_uploadWaiting = 0;
    bool m_uploadEnded = false;
    bool m_askedForBody = false;
    bool m_sendPaused = false;
    bool m_transferDone = false; // libcurl has read the whole response
    bool m_ended = false;
};

}
