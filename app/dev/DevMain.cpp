// The developer entry point: the application on a bundle the `fernwick dev` tool builds, which it
// reloads in the same window on every save. Not shipped in packages; the shipped executable
// (app/main.cpp) runs only the bundle among its own resources.
//
//   fernwick-dev <folder>    the folder holds main.jsbundle (and Info.json) and stands in for
//                            the resource folder; commands arrive on standard input (DevSession.h)

#include "app/AppDelegate.h"
#include "app/dev/DevSession.h"
#include "host/Queues.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/linux/Allocator.h"
#include "platform/linux/LogJournal.h"
#include "platform/linux/MainLoopQt.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    using namespace fernwick;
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

    platform::useOneHeapForAllThreads();
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Fernwick"));
    QApplication::setOrganizationDomain(QStringLiteral("tovrel.com"));
    platform::installLog(std::make_shared<platform::LogJournal>());
    host::MainQueue::install(std::make_shared<platform::MainLoopQt>());

    int result = 0;
    {
        app::AppDelegate delegate;
        app::DevSession session(delegate);
        QTimer::singleShot(0, &delegate, [&delegate, &session] {
            delegate.applicationDidFinishLaunching();
            session.start();
        });
        result = QApplication::exec();
        host::MainQueue::shutdown();
        delegate.shutdown();
    }
    return result;
}
