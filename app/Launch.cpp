#include "app/Launch.h"

#include "app/ExtensionIconStyle.h"
#include "host/Queues.h"
#include "host/Runtime.h"
#include "platform/AppIdentity.h"
#include "platform/Log.h"
#include "platform/linux/Allocator.h"
#include "platform/linux/LogJournal.h"
#include "platform/linux/MainLoopQt.h"
#include "platform/linux/SessionBus.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fernwick::app {

namespace {

    // The arguments Qt gets: the process's own, with the app's id as the X11 instance name (the
    // first half of WM_CLASS, "-name", which the desktop entry's StartupWMClass names). Qt keeps
    // pointers into them for the life of the application.
    class QtArguments {
    public:
        QtArguments(int argc, char** argv, std::string const& instance)
            : m_texts { "-name", instance }
        {
            m_pointers.push_back(argc > 0 ? argv[0] : nullptr);
            m_pointers.push_back(m_texts[0].data());
            m_pointers.push_back(m_texts[1].data());
            for (int i = 1; i < argc; ++i)
                m_pointers.push_back(argv[i]);
            m_count = static_cast<int>(m_pointers.size());
            m_pointers.push_back(nullptr);
        }

        int& count() { return m_count; }
        char** values() { return m_pointers.data(); }

    private:
        std::string m_texts[2];
        std::vector<char*> m_pointers;
        int m_count = 0;
    };

}

int runApplication(int& argc, char** argv, MakeEntryPart const& makePart)
{
    platform::useOneHeapForAllThreads();
    // Before any thread or library looks for the bus: without one, nothing may start a bus.
    auto const noBus = platform::settleSessionBus();
    // The app's identity is fixed for the life of the process: every per-app place follows it.
    auto reading = platform::readAppIdentity();
    auto const& identity = reading.identity;
    platform::installAppIdentity(identity);
    // The script engine's set-up runs beside the window system's.
    host::EngineWarmUp engineWarmUp;
    QtArguments arguments(argc, argv, identity.id);
    QApplication application(arguments.count(), arguments.values());
    // The class half of WM_CLASS and the accessible application name.
    QApplication::setApplicationName(QString::fromStdString(identity.name));
    QApplication::setOrganizationDomain(QStringLiteral("tovrel.com"));
    // Wayland's app id: the desktop entry is <id>.desktop.
    QGuiApplication::setDesktopFileName(QString::fromStdString(identity.id));
    ExtensionIconStyle::install();
    platform::installLog(std::make_shared<platform::LogJournal>(identity.logIdentifier()));
    if (noBus)
        platform::log(*noBus);
    for (auto const& problem : reading.problems)
        platform::log(problem);
    if (identity.icon) {
        QIcon icon(QString::fromStdString(identity.icon->string()));
        if (icon.pixmap(64).isNull())
            platform::log(
                "The app icon " + identity.icon->string() + " cannot be read; the windows show the default icon");
        else
            QApplication::setWindowIcon(icon);
    }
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
