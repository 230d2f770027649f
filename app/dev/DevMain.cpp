// The developer entry point: the application on a bundle the `fernwick dev` tool builds, which it
// reloads in the same window on every save. Not shipped in packages; the shipped executable
// (app/main.cpp) runs only the bundle among its own resources.
//
//   fernwick-dev <folder>    the folder holds main.jsbundle (and Info.json) and stands in for
//                            the resource folder; commands arrive on standard input (DevSession.h)
//
// The development instance is the app itself: the same id, the same data, the same keys. So it
// takes the app's single-instance locks like the installed app does, and never runs beside it on
// the same data: when the app already runs, it prints "busy <why>" on standard output (the tool
// shows it) and ends with status 1, its data untouched. A launch of the installed app while the
// development instance runs brings the development window forward instead.

#include "app/Launch.h"
#include "app/SingleInstance.h"
#include "app/dev/DevSession.h"
#include "platform/AppIdentity.h"
#include "platform/Folders.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace fernwick;

// Reads the `fernwick dev` tool's commands once the window exists.
class DevPart final : public app::EntryPart {
public:
    explicit DevPart(app::AppDelegate& delegate)
        : m_delegate(delegate)
        , m_session(delegate)
    {
        m_delegate.offerReloadWhenBusy();
    }

    std::optional<int> prepare() override
    {
        auto const identity = platform::appIdentity();
        auto const who = identity.name + " (" + identity.id + ")";
        auto const data = m_places.dataFolder.string();
        std::string why;
        switch (m_instance.start([this] { m_delegate.showMainWindow(); })) {
        case app::SingleInstance::Launch::First:
            std::printf("data %s\n", data.c_str());
            std::fflush(stdout);
            return std::nullopt;
        case app::SingleInstance::Launch::HandedOver:
            why = who + " is already running with its data in " + data + "; its window was brought forward";
            break;
        case app::SingleInstance::Launch::NoAnswer:
            why = who + " is already running with its data in " + data + ", but does not answer";
            break;
        case app::SingleInstance::Launch::DataInUse:
            why = who + " is already running with its data in " + data
                + ", in another session or with another runtime folder";
            break;
        }
        why += ". Quit it to run the app under fernwick dev: both would open the same data.";
        std::printf("busy %s\n", why.c_str());
        std::fflush(stdout);
        return 1;
    }

    void launched() override { m_session.start(); }

private:
    app::AppDelegate& m_delegate;
    app::SingleInstance::Places m_places { app::SingleInstance::placesFor(platform::appIdentity()) };
    app::SingleInstance m_instance { m_places };
    app::DevSession m_session;
};

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: fernwick-dev <folder with main.jsbundle>\n", stderr);
        return 2;
    }
    std::error_code error;
    auto folder = std::filesystem::absolute(argv[1], error);
    if (error || !std::filesystem::is_directory(folder, error)) {
        std::fprintf(stderr, "fernwick-dev: %s is not a folder\n", argv[1]);
        return 2;
    }
    platform::overrideResourceFolder(folder);

    // The folder is ours, not an argument for Qt.
    int qtArgc = 1;
    return app::runApplication(
        qtArgc, argv, [](app::AppDelegate& delegate) { return std::make_unique<DevPart>(delegate); });
}
