#include "app/AppDelegate.h"
#include "app/SingleInstance.h"
#include "host/Queues.h"
#include "platform/Log.h"
#include "platform/linux/Allocator.h"
#include "platform/linux/LogJournal.h"
#include "platform/linux/MainLoopQt.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    using namespace fernwick;
    platform::useOneHeapForAllThreads();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Fernwick"));
    QApplication::setOrganizationDomain(QStringLiteral("tovrel.com"));
    platform::installLog(std::make_shared<platform::LogJournal>());
    host::MainQueue::install(std::make_shared<platform::MainLoopQt>());

    int result = 0;
    {
        app::AppDelegate delegate;
        // Closing the window keeps the application running; launching it again brings the window
        // back instead of starting a second application.
        app::SingleInstance instance(app::SingleInstance::defaultFolder());
        switch (instance.start([&delegate] { delegate.showMainWindow(); })) {
        case app::SingleInstance::Launch::First:
            break;
        case app::SingleInstance::Launch::HandedOver:
            return 0;
        case app::SingleInstance::Launch::NoAnswer:
            platform::log("Fernwick is already running but does not answer; not starting a second one");
            return 1;
        }
        QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
        result = QApplication::exec();
        // Module queues may wait on the main queue: release them before joining them.
        host::MainQueue::shutdown();
        delegate.shutdown();
    }
    return result;
}
