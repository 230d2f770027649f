#include "web/net/Download.h"

#include "web/net/NetPlugin.h"

namespace fernwick::host::net {

Download::Download(QUrl url, Done done)
{
    if (auto* plugin = netPlugin())
        m_job = plugin->download(std::move(url), std::move(done));
    else
        done({ {}, {}, QString::fromStdString("the network is unavailable: " + netPluginFailure()) });
}

Download::~Download() = default;

int Download::running()
{
    auto* plugin = netPlugin();
    return plugin ? plugin->runningDownloads() : 0;
}

}
