#include "modules/shell/DesktopNotifications.h"

#include "platform/AppIdentity.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>
#include <QVariantMap>

namespace fernwick::modules {

namespace {

    QString const service = QStringLiteral("org.freedesktop.Notifications");
    QString const path = QStringLiteral("/org/freedesktop/Notifications");
    QString const interface = QStringLiteral("org.freedesktop.Notifications");

    // The service's icon: a path or an icon name; a file: URL becomes its path.
    QString iconOf(QString const& given)
    {
        if (given.isEmpty()) {
            auto const icon = platform::appIdentity().icon;
            return icon ? QString::fromStdString(icon->string()) : QString();
        }
        QUrl url(given);
        return url.isLocalFile() ? url.toLocalFile() : given;
    }

}

DesktopNotifications& DesktopNotifications::instance()
{
    static DesktopNotifications notifications;
    return notifications;
}

DesktopNotifications::DesktopNotifications() = default;

void DesktopNotifications::show(QString const& key, Notice const& notice, Done done)
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done({ QStringLiteral("There is no session bus, so no notification service"), {}, {} });
        return;
    }
    if (!m_listening) {
        m_listening = bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                          SLOT(actionInvoked(uint, QString)))
            && bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
    }
    auto replaces = m_ids.count(key) ? m_ids[key] : 0U;
    // "default" is the notification's body: clicking it.
    QStringList actions { QStringLiteral("default"), QString() };
    actions += notice.actions;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromStdString(platform::appIdentity().id));
    auto call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    call << QString::fromStdString(platform::appIdentity().name) << replaces << iconOf(notice.icon) << notice.title
         << notice.body << actions << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, key, replaces, done = std::move(done)](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            QDBusPendingReply<uint> reply = *finished;
            if (reply.isError()) {
                done({ QStringLiteral("The desktop's notification service did not show it: ") + reply.error().message(),
                    {}, {} });
                return;
            }
            auto id = reply.value();
            // A replaced notice is over for its first caller.
            if (replaces && replaces != id)
                finish(replaces, { {}, QStringLiteral("close"), {} });
            if (auto previous = m_shown.find(id); previous != m_shown.end())
                previous->second.done({ {}, QStringLiteral("close"), {} });
            m_shown[id] = { key, done };
            m_ids[key] = id;
        });
}

void DesktopNotifications::close(QString const& key)
{
    auto found = m_ids.find(key);
    if (found == m_ids.end())
        return;
    auto call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification"));
    call << found->second;
    QDBusConnection::sessionBus().asyncCall(call);
}

void DesktopNotifications::actionInvoked(uint id, QString const& action)
{
    finish(id, { {}, QStringLiteral("click"), action == QLatin1String("default") ? QString() : action });
}

void DesktopNotifications::notificationClosed(uint id, uint) { finish(id, { {}, QStringLiteral("close"), {} }); }

void DesktopNotifications::finish(uint id, Outcome const& outcome)
{
    auto found = m_shown.find(id);
    if (found == m_shown.end())
        return;
    auto shown = std::move(found->second);
    m_shown.erase(found);
    if (auto key = m_ids.find(shown.key); key != m_ids.end() && key->second == id)
        m_ids.erase(key);
    shown.done(outcome);
}

}
