#include "app/AppDelegate.h"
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
        QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
        result = QApplication::exec();
        // Module queues may wait on the main queue: release them before joining them.
        host::MainQueue::shutdown();
        delegate.shutdown();
    }
    return result;
}
