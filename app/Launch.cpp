#include "app/Launch.h"

#include "app/ExtensionIconStyle.h"
#include "host/Queues.h"
#include "host/Runtime.h"
#include "platform/Log.h"
#include "platform/linux/Allocator.h"
#include "platform/linux/LogJournal.h"
#include "platform/linux/MainLoopQt.h"
#include "platform/linux/SessionBus.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace fernwick::app {

int runApplication(int& argc, char** argv, MakeEntryPart const& makePart)
{
    platform::useOneHeapForAllThreads();
    // Before any thread or library looks for the bus: without one, nothing may start a bus.
    auto const noBus = platform::settleSessionBus();
    // The script engine's set-up runs beside the window system's.
    host::EngineWarmUp engineWarmUp;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Fernwick"));
    QApplication::setOrganizationDomain(QStringLiteral("tovrel.com"));
    ExtensionIconStyle::install();
    platform::installLog(std::make_shared<platform::LogJournal>());
    if (noBus)
        platform::log(*noBus);
    host::MainQueue::install(std::make_shared<platform::MainLoopQt>());

    AppDelegate delegate;
    auto part = makePart(delegate);
    if (auto status = part->prepare())
        return *status;
    QTimer::singleShot(0, &delegate, [&delegate, &part] {
        delegate.applicationDidFinishLaunching();
        part->launched();
    });
    int const result = QApplication::exec();
    // Module queues may wait on the main queue: release them before joining them.
    host::MainQueue::shutdown();
    if (!delegate.shutdown()) {
        // The script's thread is stuck in a native call: the stores and databases have finished
        // their work on their own threads; the process ends without the script.
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}

}
