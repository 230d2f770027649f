// The developer entry point: the application on a bundle the `fernwick dev` tool builds, which it
// reloads in the same window on every save. Not shipped in packages; the shipped executable
// (app/main.cpp) runs only the bundle among its own resources.
//
//   fernwick-dev <folder>    the folder holds main.jsbundle (and Info.json) and stands in for
//                            the resource folder; commands arrive on standard input (DevSession.h)

#include "app/Launch.h"
#include "app/dev/DevSession.h"
#include "platform/Folders.h"

#include <cstdio>
#include <filesystem>

namespace {

using namespace fernwick;

// Reads the `fernwick dev` tool's commands once the window exists.
class DevPart final : public app::EntryPart {
public:
    explicit DevPart(app::AppDelegate& delegate)
        : m_session(delegate)
    {
    }
    void launched() override { m_session.start(); }

private:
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
