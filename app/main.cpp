#include "app/Launch.h"
#include "app/SingleInstance.h"
#include "platform/Log.h"

namespace {

using namespace fernwick;

// Closing the window keeps the application running; launching it again brings the window back
// instead of starting a second application.
class OneInstance final : public app::EntryPart {
public:
    explicit OneInstance(app::AppDelegate& delegate)
        : m_delegate(delegate)
    {
    }

    std::optional<int> prepare() override
    {
        switch (m_instance.start([this] { m_delegate.showMainWindow(); })) {
        case app::SingleInstance::Launch::First:
            return std::nullopt;
        case app::SingleInstance::Launch::HandedOver:
            return 0;
        case app::SingleInstance::Launch::NoAnswer:
            platform::log("Fernwick is already running but does not answer; not starting a second one");
            return 1;
        }
        return 1;
    }

private:
    app::AppDelegate& m_delegate;
    app::SingleInstance m_instance { app::SingleInstance::defaultFolder() };
};

}

int main(int argc, char** argv)
{
    return app::runApplication(
        argc, argv, [](app::AppDelegate& delegate) { return std::make_unique<OneInstance>(delegate); });
}
