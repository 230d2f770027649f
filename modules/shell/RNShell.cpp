#include "modules/shell/RNShell.h"

#include "modules/shell/DesktopNotifications.h"

#include "host/ModuleRegistry.h"
#include "platform/AppIdentity.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace fernwick::modules {

namespace {

    // The window's root view (see app/AppDelegate), or null when there is no window.
    QWidget* rootView()
    {
        for (auto* window : QApplication::topLevelWidgets()) {
            if (auto* root = window->findChild<QWidget*>(QStringLiteral("rootView")))
                return root;
        }
        return nullptr;
    }

    enum class AlertStyle { Plain, Default, Cancel, Destructive };

    struct AlertButton {
        std::string text;
        AlertStyle style;
    };

    AlertStyle alertStyle(std::string const& style)
    {
        if (style == "default")
            return AlertStyle::Default;
        if (style == "cancel")
            return AlertStyle::Cancel;
        if (style == "destructive")
            return AlertStyle::Destructive;
        return AlertStyle::Plain;
    }

    struct AlertRoles {
        int defaultButton = -1; // the button Enter presses, -1 for none
        int cancel = -1; // what Escape and closing answer: the cancel button, or -1 without one
    };

    // Enter must never lose data: the default is the cancel button, else the first button styled
    // "default", else the first plain one; a destructive button never is.
    AlertRoles alertRoles(std::vector<AlertButton> const& buttons)
    {
        auto first = [&](AlertStyle style) {
            auto found = std::find_if(
                buttons.begin(), buttons.end(), [style](AlertButton const& button) { return button.style == style; });
            return found == buttons.end() ? -1 : static_cast<int>(found - buttons.begin());
        };
        AlertRoles roles;
        roles.cancel = first(AlertStyle::Cancel);
        roles.defaultButton = roles.cancel;
        if (roles.defaultButton < 0)
            roles.defaultButton = first(AlertStyle::Default);
        if (roles.defaultButton < 0)
            roles.defaultButton = first(AlertStyle::Plain);
        return roles;
    }

    // A message box that can always be dismissed. QMessageBox ignores Escape and the title bar's
    // close unless it can pick an escape button itself, and then presses whichever button it
    // guessed; this one answers the cancel index either way.
    class AlertBox final : public QMessageBox {
    public:
        AlertBox(QWidget* parent, int cancel, std::function<void(int)> answer)
            : QMessageBox(parent)
            , m_cancel(cancel)
            , m_answer(std::move(answer))
        {
        }

    protected:
        void keyPressEvent(QKeyEvent* event) override
        {
            if (event->matches(QKeySequence::Cancel)) {
                event->accept();
                m_answer(m_cancel);
                reject();
                return;
            }
            QMessageBox::keyPressEvent(event);
        }

        void closeEvent(QCloseEvent* event) override
        {
            m_answer(m_cancel);
            QDialog::closeEvent(event);
        }

    private:
        int m_cancel;
        std::function<void(int)> m_answer;
    };

}

namespace detail {

    bool openableUrl(std::string const& text)
    {
        auto url = QUrl(QString::fromStdString(text), QUrl::StrictMode);
        if (!url.isValid())
            return false;
        auto scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            return !url.host().isEmpty();
        return scheme == QLatin1String("mailto") || (scheme == QLatin1String("file") && !url.path().isEmpty());
    }

}

std::vector<host::MethodRecord> RNShell::methods()
{
    return {
        host::promiseMethod("alert:(NSString *)title message:(NSString *)message buttons:(NSArray *)buttons "
                            "resolver:(Resolve)resolve rejecter:(Reject)reject",
            this, &RNShell::alert),
        host::promiseMethod("getClipboard:(Resolve)resolve rejecter:(Reject)reject", this, &RNShell::getClipboard),
        host::promiseMethod("setClipboard:(NSString *)text resolver:(Resolve)resolve rejecter:(Reject)reject", this,
            &RNShell::setClipboard),
        host::promiseMethod(
            "openURL:(NSString *)url resolver:(Resolve)resolve rejecter:(Reject)reject", this, &RNShell::openURL),
        host::promiseMethod("getAppearance:(Resolve)resolve rejecter:(Reject)reject", this, &RNShell::getAppearance),
        host::promiseMethod("getWindowSize:(Resolve)resolve rejecter:(Reject)reject", this, &RNShell::getWindowSize),
        host::promiseMethod("setWindowTitle:(NSString *)title resolver:(Resolve)resolve rejecter:(Reject)reject", this,
            &RNShell::setWindowTitle),
        host::promiseMethod("setWindowSizeLimits:(NSDictionary *)limits resolver:(Resolve)resolve "
                            "rejecter:(Reject)reject",
            this, &RNShell::setWindowSizeLimits),
        host::promiseMethod("focusWindow:(Resolve)resolve rejecter:(Reject)reject", this, &RNShell::focusWindow),
        host::promiseMethod("notify:(NSString *)key notice:(NSDictionary *)notice resolver:(Resolve)resolve "
                            "rejecter:(Reject)reject",
            this, &RNShell::notify),
        host::promiseMethod("closeNotification:(NSString *)key resolver:(Resolve)resolve rejecter:(Reject)reject", this,
            &RNShell::closeNotification),
    };
}

void RNShell::alert(host::Arguments arguments, host::Promise promise)
{
    auto title = QString::fromStdString(arguments[0].string().value_or(""));
    auto message = QString::fromStdString(arguments[1].string().value_or(""));
    std::vector<AlertButton> buttons;
    if (auto const* list = arguments[2].array()) {
        for (auto const& entry : *list) {
            if (entry.isString()) {
                buttons.push_back({ entry.asString(), AlertStyle::Plain });
            } else if (auto const* object = entry.object()) {
                auto const* text = object->find("text");
                auto const* style = object->find("style");
                buttons.push_back({ text && text->isString() ? text->asString() : "",
                    alertStyle(style && style->isString() ? style->asString() : "") });
            }
        }
    }
    if (buttons.empty())
        buttons.push_back({ "OK", AlertStyle::Default });

    auto* parent = rootView();
    // The box answers once: the pressed button, or the cancel index when it is dismissed in any
    // way (Escape, the title bar's close, its window going away).
    auto answered = std::make_shared<bool>(false);
    auto answer = [promise, answered](int index) {
        if (*answered)
            return;
        *answered = true;
        promise.resolve(host::Value(index));
    };
    auto roles = alertRoles(buttons);
    auto* box = new AlertBox(parent ? parent->window() : nullptr, roles.cancel, answer);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The title is shown once, in the box, where it wraps instead of being cut short by the title
    // bar; the title bar names the application. Both texts are shown as they are, never as markup.
    box->setWindowTitle(QGuiApplication::applicationDisplayName());
    box->setTextFormat(Qt::PlainText);
    box->setText(title.isEmpty() ? message : title);
    if (!title.isEmpty() && !message.isEmpty())
        box->setInformativeText(message);
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        label->setWordWrap(true);
    box->setAccessibleName(box->text());

    std::vector<QAbstractButton*> pushed;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto const style = buttons[i].style;
        auto role = style == AlertStyle::Cancel ? QMessageBox::RejectRole
            : style == AlertStyle::Destructive  ? QMessageBox::DestructiveRole
                                                : QMessageBox::AcceptRole;
        auto text = QString::fromStdString(buttons[i].text);
        auto* button = box->addButton(text, role);
        button->setAccessibleName(text);
        // A destructive button never takes Enter, not even while it has the focus.
        if (style == AlertStyle::Destructive)
            button->setAutoDefault(false);
        pushed.push_back(button);
    }
    if (roles.defaultButton >= 0)
        box->setDefaultButton(static_cast<QPushButton*>(pushed[static_cast<std::size_t>(roles.defaultButton)]));
    QObject::connect(box, &QMessageBox::buttonClicked, box, [pushed, answer](QAbstractButton* clicked) {
        auto found = std::find(pushed.begin(), pushed.end(), clicked);
        answer(found == pushed.end() ? -1 : static_cast<int>(found - pushed.begin()));
    });
    QObject::connect(box, &QObject::destroyed, [answer, cancel = roles.cancel] { answer(cancel); });
    box->open();
}

void RNShell::getClipboard(host::Arguments, host::Promise promise)
{
    promise.resolve(host::Value(QApplication::clipboard()->text().toStdString()));
}

void RNShell::setClipboard(host::Arguments arguments, host::Promise promise)
{
    auto text = arguments[0].string();
    if (!text) {
        promise.reject("EINVAL", "setClipboard needs a text");
        return;
    }
    QApplication::clipboard()->setText(QString::fromStdString(*text));
    promise.resolve();
}

void RNShell::openURL(host::Arguments arguments, host::Promise promise)
{
    auto url = arguments[0].string().value_or("");
    if (!detail::openableUrl(url)) {
        promise.reject("EINVAL", "Only http:, https:, mailto: and file: URLs can be opened: " + url);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode))) {
        promise.reject("EOPEN", "The desktop could not open " + url);
        return;
    }
    promise.resolve();
}

void RNShell::getAppearance(host::Arguments, host::Promise promise)
{
    bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    promise.resolve(host::Value(std::string(dark ? "dark" : "light")));
}

void RNShell::getWindowSize(host::Arguments, host::Promise promise)
{
    auto* root = rootView();
    auto size = root ? root->size() : QSize();
    promise.resolve(
        host::Value(host::Object { { "width", host::Value(size.width()) }, { "height", host::Value(size.height()) } }));
}

void RNShell::setWindowTitle(host::Arguments arguments, host::Promise promise)
{
    auto* root = rootView();
    if (!root) {
        promise.reject("ENOWINDOW", "There is no window");
        return;
    }
    auto title = QString::fromStdString(arguments[0].string().value_or("")).simplified();
    root->window()->setWindowTitle(title.isEmpty() ? QString::fromStdString(platform::appIdentity().name) : title);
    promise.resolve();
}

void RNShell::setWindowSizeLimits(host::Arguments arguments, host::Promise promise)
{
    auto* root = rootView();
    if (!root) {
        promise.reject("ENOWINDOW", "There is no window");
        return;
    }
    auto const* limits = arguments[0].object();
    // A limit in logical pixels, or none (0 for a minimum, the toolkit's largest for a maximum).
    auto limit = [limits](char const* key, int none) {
        auto const* value = limits ? limits->find(key) : nullptr;
        auto number = value ? value->number() : std::nullopt;
        if (!number || !(*number > 0))
            return none;
        return static_cast<int>(std::min<double>(std::ceil(*number), QWIDGETSIZE_MAX));
    };
    QSize minimum(limit("minWidth", 0), limit("minHeight", 0));
    QSize maximum(limit("maxWidth", QWIDGETSIZE_MAX), limit("maxHeight", QWIDGETSIZE_MAX));
    if (minimum.width() > maximum.width() || minimum.height() > maximum.height()) {
        promise.reject("EINVAL", "A window's minimum size cannot exceed its maximum size");
        return;
    }
    // The main window takes its limits from its content's, the menu bar added.
    root->setMinimumSize(minimum);
    root->setMaximumSize(maximum);
    promise.resolve();
}

void RNShell::focusWindow(host::Arguments, host::Promise promise)
{
    if (auto* root = rootView()) {
        auto* window = root->window();
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
    }
    promise.resolve();
}

void RNShell::notify(host::Arguments arguments, host::Promise promise)
{
    auto key = QString::fromStdString(arguments[0].string().value_or(""));
    auto const* notice = arguments[1].object();
    auto text = [notice](char const* name) {
        auto const* value = notice ? notice->find(name) : nullptr;
        return value && value->isString() ? QString::fromStdString(value->asString()) : QString();
    };
    DesktopNotifications::Notice shown { text("title"), text("body"), text("icon"), {} };
    if (auto const* actions = notice ? notice->find("actions") : nullptr; actions && actions->isArray()) {
        for (auto const& entry : actions->asArray()) {
            auto const* action = entry.object();
            auto const* name = action ? action->find("action") : nullptr;
            auto const* title = action ? action->find("title") : nullptr;
            // "default" is the body's own action.
            if (name && name->isString() && !name->asString().empty() && name->asString() != "default")
                shown.actions << QString::fromStdString(name->asString())
                              << (title && title->isString() ? QString::fromStdString(title->asString()) : QString());
        }
    }
    DesktopNotifications::instance().show(key, shown, [promise](DesktopNotifications::Outcome const& outcome) {
        if (!outcome.error.isEmpty()) {
            promise.reject("ENOTIFY", outcome.error.toStdString());
            return;
        }
        promise.resolve(host::Value(host::Object { { "event", host::Value(outcome.event.toStdString()) },
            { "action", host::Value(outcome.action.toStdString()) } }));
    });
}

void RNShell::closeNotification(host::Arguments arguments, host::Promise promise)
{
    DesktopNotifications::instance().close(QString::fromStdString(arguments[0].string().value_or("")));
    promise.resolve();
}

FERNWICK_REGISTER_MODULE(RNShell)

}
