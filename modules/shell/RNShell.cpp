#include "modules/shell/RNShell.h"

#include "host/ModuleRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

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
    };
}

void RNShell::alert(host::Arguments arguments, host::Promise promise)
{
    auto* parent = rootView();
    auto* box = new QMessageBox(parent ? parent->window() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QString::fromStdString(arguments[0].string().value_or("")));
    box->setText(QString::fromStdString(arguments[0].string().value_or("")));
    box->setInformativeText(QString::fromStdString(arguments[1].string().value_or("")));
    box->setAccessibleName(box->text());
    std::vector<QAbstractButton*> buttons;
    int cancelIndex = -1;
    auto const* list = arguments[2].array();
    auto addButton = [&](QString const& text, std::string const& style) {
        auto role = style == "cancel" ? QMessageBox::RejectRole
            : style == "destructive"  ? QMessageBox::DestructiveRole
                                      : QMessageBox::AcceptRole;
        auto* button = box->addButton(text, role);
        button->setAccessibleName(text);
        if (style == "cancel")
            cancelIndex = static_cast<int>(buttons.size());
        if (style == "default")
            box->setDefaultButton(static_cast<QPushButton*>(button));
        buttons.push_back(button);
    };
    if (list) {
        for (auto const& entry : *list) {
            if (entry.isString()) {
                addButton(QString::fromStdString(entry.asString()), "");
            } else if (auto const* object = entry.object()) {
                auto const* text = object->find("text");
                auto const* style = object->find("style");
                addButton(QString::fromStdString(text && text->isString() ? text->asString() : ""),
                    style && style->isString() ? style->asString() : "");
            }
        }
    }
    if (buttons.empty())
        addButton(QStringLiteral("OK"), "default");
    if (cancelIndex >= 0)
        box->setEscapeButton(buttons[static_cast<std::size_t>(cancelIndex)]);
    // The box answers once: with the button pressed, or the cancel index when it is dismissed.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [buttons, promise, answered](QAbstractButton* clicked) {
        auto found = std::find(buttons.begin(), buttons.end(), clicked);
        *answered = true;
        promise.resolve(host::Value(found == buttons.end() ? -1 : static_cast<int>(found - buttons.begin())));
    });
    QObject::connect(box, &QObject::destroyed, [promise, answered, cancelIndex] {
        if (!*answered)
            promise.resolve(host::Value(cancelIndex));
    });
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

FERNWICK_REGISTER_MODULE(RNShell)

}
