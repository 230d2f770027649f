#pragma once

// The network plugin's download (see Download.h): a GET on the network thread whose whole body
// is handed over once.

#include "web/net/NetPlugin.h"

#include <memory>

namespace fernwick::host::net {

class NetworkThread;

class HttpDownload final : public DownloadJob {
public:
    HttpDownload(QUrl url, DownloadDone done);
    ~HttpDownload() override;
    HttpDownload(HttpDownload const&) = delete;
    HttpDownload& operator=(HttpDownload const&) = delete;

    [[nodiscard]] static int running();

    struct Job;

private:
    std::shared_ptr<NetworkThread> m_network;
    std::shared_ptr<Job> m_job;
};

}
