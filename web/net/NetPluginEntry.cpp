// The network plugin: the network thread with its sessions and downloads, behind one C entry
// point.

#include "web/net/HttpDownload.h"
#include "web/net/NetPlugin.h"
#include "web/net/NetSession.h"
#include "web/net/NetworkThread.h"

namespace fernwick::host::net {

namespace {

    class QtNetPlugin final : public NetPlugin {
    public:
        std::shared_ptr<NetConnection> connect(
            JsPoster poster, std::function<void(std::vector<NetEvent>)> deliver) override
        {
            // The session's last tasks run on the network thread before the thread stops: the
            // session goes first (members are destroyed in reverse order), then the thread, when
            // this was the last connection to hold it.
            struct Held {
                std::shared_ptr<NetworkThread> network = NetworkThread::acquire();
                std::shared_ptr<NetSession> session;
            };
            auto held = std::make_shared<Held>();
            held->session = std::make_shared<NetSession>(*held->network, std::move(poster), std::move(deliver));
            auto* session = held->session.get();
            return std::shared_ptr<NetConnection>(std::move(held), session);
        }

        std::unique_ptr<DownloadJob> download(QUrl url, DownloadDone done) override
        {
            return std::make_unique<HttpDownload>(std::move(url), std::move(done));
        }

        int runningDownloads() const override { return HttpDownload::running(); }
    };

}

}

extern "C" __attribute__((visibility("default"))) fernwick::host::net::NetPlugin* fernwickNetPlugin(
    fernwick::platform::PluginLogLine logLine, fernwick::platform::AppIdentity const& identity)
{
    fernwick::platform::logToApplication(logLine);
    fernwick::platform::installAppIdentity(identity);
    static fernwick::host::net::QtNetPlugin plugin;
    return &plugin;
}
