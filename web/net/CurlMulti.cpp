#include "web/net/CurlMulti.h"

#include "web/net/HttpTransfer.h"

#include <QSocketNotifier>

namespace fernwick::host::net {

struct CurlMulti::Watch {
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
};

CurlMulti::CurlMulti()
    : m_multi(curl_multi_init())
{
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, connectionsPerHost);
    curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti()
{
    // Every transfer has been removed by its owner; what is left are idle connections.
    curl_multi_cleanup(m_multi);
}

bool CurlMulti::add(CURL* easy)
{
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK)
        return false;
    // libcurl would start it on the timer's next turn of the loop: start it now instead.
    act(CURL_SOCKET_TIMEOUT, 0);
    return true;
}

void CurlMulti::remove(CURL* easy) { curl_multi_remove_handle(m_multi, easy); }

int CurlMulti::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*)
{
    auto& multi = *static_cast<CurlMulti*>(self);
    auto& watch = multi.m_watches[socket];
    if (what == CURL_POLL_REMOVE) {
        if (watch) {
            watch->read->setEnabled(false);
            watch->write->setEnabled(false);
        }
        return 0;
    }
    if (!watch) {
        watch = std::make_unique<Watch>();
        watch->read = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
        watch->write = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
        QObject::connect(watch->read.get(), &QSocketNotifier::activated, watch->read.get(),
            [&multi, socket] { multi.act(socket, CURL_CSELECT_IN); });
        QObject::connect(watch->write.get(), &QSocketNotifier::activated, watch->write.get(),
            [&multi, socket] { multi.act(socket, CURL_CSELECT_OUT); });
    }
    watch->read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch->write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    return 0;
}

int CurlMulti::onTimer(CURLM*, long milliseconds, void* self)
{
    auto& timer = static_cast<CurlMulti*>(self)->m_timer;
    if (milliseconds < 0)
        timer.stop();
    else
        timer.start(static_cast<int>(std::min<long>(milliseconds, 1 << 30)));
    return 0;
}

void CurlMulti::act(curl_socket_t socket, int events)
{
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    finishTransfers();
}

void CurlMulti::finishTransfers()
{
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        HttpTransfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        auto result = message->data.result;
        if (transfer)
            transfer->transferDone(result);
    }
}

}
