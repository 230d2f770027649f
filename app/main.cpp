#include "app/Launch.h"
#include "app/SingleInstance.h"
#include "platform/AppIdentity.h"
#include "platform/Log.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/types.h>

namespace {

using namespace fernwick;

// Closing the window keeps the application running; launching it again brings the window back
// instead of starting a second application. Nor does it start beside a process of another session
// that has the app's data open.
class OneInstance final : public app::EntryPart {
public:
    explicit OneInstance(app::AppDelegate& delegate)
        : m_delegate(delegate)
    {
    }

    std::optional<int> prepare() override
    {
        auto const identity = platform::appIdentity();
        switch (m_instance.start([this] { m_delegate.showMainWindow(); })) {
        case app::SingleInstance::Launch::First:
            return std::nullopt;
        case app::SingleInstance::Launch::HandedOver:
            return 0;
        case app::SingleInstance::Launch::NoAnswer:
            platform::log(identity.name + " is already running but does not answer");
            if (auto silent = m_instance.silentProcess(); silent && offerToEnd(*silent)) {
                switch (m_instance.start([this] { m_delegate.showMainWindow(); })) {
                case app::SingleInstance::Launch::First:
                    return std::nullopt;
                case app::SingleInstance::Launch::HandedOver:
                    return 0;
                case app::SingleInstance::Launch::NoAnswer:
                case app::SingleInstance::Launch::DataInUse:
                    break;
                }
            }
            platform::log("Not starting a second " + identity.name);
            return 1;
        case app::SingleInstance::Launch::DataInUse: {
            auto const text = identity.name + " is already open on its data (" + m_places.dataFolder.string()
                + ") in another session or with another runtime folder; not starting a second one on the same data";
            platform::log(text);
            // Launched from a desktop, the log is out of sight.
            if (QGuiApplication::platformName() != QLatin1String("offscreen"))
                QMessageBox::warning(nullptr, QString::fromStdString(identity.name), QString::fromStdString(text));
            return 1;
        }
        }
        return 1;
    }

private:
    // Asks whether to end the running application that does not answer; ends it when the person
    // agrees. True once it has ended.
    static bool offerToEnd(pid_t process)
    {
        auto const name = QString::fromStdString(platform::appIdentity().name);
        QMessageBox box(QMessageBox::Warning, QStringLiteral("%1 isn't responding").arg(name),
            QStringLiteral("%1 is already running but does not answer.").arg(name));
        box.setInformativeText(QStringLiteral("End the running %1 and start a new one?").arg(name));
        auto* end = box.addButton(QStringLiteral("&End It"), QMessageBox::DestructiveRole);
        box.setDefaultButton(box.addButton(QMessageBox::Cancel));
        box.exec();
        if (box.clickedButton() != static_cast<QAbstractButton*>(end))
            return false;
        platform::log(
            "Ending the " + name.toStdString() + " that does not answer (process " + std::to_string(process) + ")");
        // A stopped process takes the request once it runs again; one that ignores it is killed.
        ::kill(process, SIGTERM);
        ::kill(process, SIGCONT);
        if (!endsWithin(process, std::chrono::seconds(5))) {
            ::kill(process, SIGKILL);
            if (!endsWithin(process, std::chrono::seconds(5))) {
                platform::log("The " + name.toStdString() + " that does not answer did not end");
                return false;
            }
        }
        return true;
    }

    // Whether `process` is gone (or only waits for its parent to collect it) within `time`.
    static bool endsWithin(pid_t process, std::chrono::milliseconds time)
    {
        auto const deadline = std::chrono::steady_clock::now() + time;
        do {
            std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
            std::string pid, name, state;
            if (!(stat >> pid >> name >> state) || state == "Z")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    app::AppDelegate& m_delegate;
    app::SingleInstance::Places m_places { app::SingleInstance::placesFor(platform::appIdentity()) };
    app::SingleInstance m_instance { m_places };
};

}

int main(int argc, char** argv)
{
    return app::runApplication(
        argc, argv, [](app::AppDelegate& delegate) { return std::make_unique<OneInstance>(delegate); });
}
