#pragma once

// Notifications through the desktop's notification service (org.freedesktop.Notifications on the
// session bus). Main thread only.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <string>

namespace fernwick::modules {

class DesktopNotifications final : public QObject {
    Q_OBJECT
public:
    struct Notice {
        QString title;
        QString body;
        QString icon; // a file path, a file: URL or an icon name; the app's icon when empty
        QStringList actions; // key, label, key, label, ...
    };
    // What became of a notification: the person clicked it ("click", with the action's key, ""
    // for its body) or it closed ("close"); or it could not be shown (`error` says why).
    struct Outcome {
        QString error;
        QString event;
        QString action;
    };
    using Done = std::function<void(Outcome const&)>;

    static DesktopNotifications& instance();

    // Shows `notice` under the script's `key` (a notice already shown under it is replaced);
    // `done` is called once.
    void show(QString const& key, Notice const& notice, Done done);
    // Closes the notification shown under `key`, if it is still there.
    void close(QString const& key);

private slots:
    void actionInvoked(uint id, QString const& action);
    void notificationClosed(uint id, uint reason);

private:
    DesktopNotifications();
    void finish(uint id, Outcome const& outcome);

    struct Shown {
        QString key;
        Done done;
    };
    std::map<uint, Shown> m_shown;
    std::map<QString, uint> m_ids;
    bool m_listening = false;
};

}
