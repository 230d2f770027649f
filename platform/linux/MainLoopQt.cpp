#include "platform/linux/MainLoopQt.h"

#include <QCoreApplication>
#include <QThread>

namespace fernwick::platform {

void MainLoopQt::post(std::function<void()> task)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

bool MainLoopQt::isMainThread() const
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}
