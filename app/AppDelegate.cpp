#include "app/AppDelegate.h"

#include "app/WindowPlacement.h"
#include "host/Queues.h"
#include "platform/AppIdentity.h"
#include "platform/Folders.h"
#include "platform/Log.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace fernwick::app {

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() { shutdown(); }

std::optional<std::filesystem::path> AppDelegate::scriptLocation()
{
    auto bundle = platform::resourceFolder() / "main.jsbundle";
    std::error_code error;
    if (!std::filesystem::is_regular_file(bundle, error))
        return std::nullopt;
    return bundle;
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Closing the main window leaves the application running and Quit ends it, unless the app's
    // Info.json says that closing its last window quits.
    QApplication::setQuitOnLastWindowClosed(platform::infoBool("QuitOnLastWindowClosed").value_or(false));

    auto bundle = scriptLocation();
    if (!m_runtime)
        startRuntime(bundle);
    auto root = makeRootView(bundle);

    m_window = std::make_unique<QMainWindow>();
    // The app's display name; a "&" in it is shown, not taken for a shortcut mark.
    auto const name = QString::fromStdString(platform::appIdentity().name);
    auto const menuName = QString(name).replace(QLatin1Char('&'), QLatin1String("&&"));
    m_window->setWindowTitle(name);
    // The launch made the app's icon the application's; X11 windows take it only when it is set on
    // them.
    m_window->setWindowIcon(QApplication::windowIcon());
    m_window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    auto* menu = m_window->menuBar()->addMenu(QLatin1Char('&') + menuName);
    auto* quit = menu->addAction(QStringLiteral("&Quit ") + menuName);
    quit->setShortcut(QKeySequence::Quit);
    QObject::connect(quit, &QAction::triggered, qApp, &QApplication::quit);
    m_window->setCentralWidget(root.release());
    // The script's MenuBar, when it declares one, takes the place of the menu made here.
    m_views->setMenuBar(m_window->menuBar());
    // Where the person left it, on today's screens; else centred. Either way within the screen's
    // free area at any scale factor, title bar included.
    QSize wanted(contentWidth, contentHeight + m_window->menuBar()->sizeHint().height());
    auto const placeFile = platform::libraryFolder() / "window-place.json";
    auto const kept = readKeptPlace(placeFile);
    bool maximised = false;
    if (kept)
        maximised = restorePlace(*m_window, *kept);
    else
        placeOnScreen(*m_window, wanted);
    keepPlace(*m_window, placeFile);

    if (maximised)
        m_window->showMaximized();
    else
        m_window->show();
    m_window->raise();
    m_window->activateWindow();

    m_scriptWatch.setInterval(500);
    QObject::connect(&m_scriptWatch, &QTimer::timeout, this, [this] { watchScript(); });
    m_scriptWatch.start();

    if (kept && !maximised)
        restorePlace(*m_window, *kept);
    else if (!kept)
        placeOnScreen(*m_window, wanted);
}

void AppDelegate::startRuntime(std::optional<std::filesystem::path> const& bundle)
{
    m_views = std::make_shared<host::HostViews>();
    host::Runtime::Options options;
    options.bundle = bundle;
    options.extensions.push_back(host::viewsExtension(m_views));
    options.rootComponent = moduleName;
    options.initialProperties = host::Object {};
    auto const limitMB = platform::infoNumber("HeapLimitMB").value_or(static_cast<double>(defaultHeapLimitMB));
    // 0 (or less) turns the bound off.
    options.memoryLimit = limitMB > 0 ? static_cast<std::size_t>(std::min(limitMB, 1e9) * 1024 * 1024) : 0;
    options.outOfMemory = [this] {
        // On the script's thread, which ends after this: the reload waits for it on the main thread.
        host::MainQueue::async([this] {
            platform::log(platform::appIdentity().name + " ran out of memory; reloading its script");
            reloadScript();
        });
    };
    m_runtime = host::Runtime::create(std::move(options));
    m_runtime->start();
}

std::unique_ptr<QWidget> AppDelegate::makeRootView(std::optional<std::filesystem::path> const& bundle)
{
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("rootView"));
    // The window background colour, taken once now.
    auto palette = root->palette();
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    root->setPalette(palette);
    root->setAutoFillBackground(true);
    m_rootView = root.get();
    m_views->attachRoot(m_rootView);
    if (!bundle) {
        auto message
            = QStringLiteral("The script bundle main.jsbundle is missing from %1, so there is nothing to show.")
                  .arg(QString::fromStdString(platform::resourceFolder().string()));
        platform::log(message.toStdString());
        auto* label = new QLabel(message, m_rootView);
        label->setObjectName(QStringLiteral("missingBundleMessage"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        (new QVBoxLayout(m_rootView))->addWidget(label);
    }
    return root;
}

void AppDelegate::reloadScript()
{
    if (!m_window)
        return;
    // The old script's menus leave the bar now, before the new script's can come.
    if (m_views)
        m_views->setMenuBar(nullptr);
    shutdown();
    auto bundle = scriptLocation();
    startRuntime(bundle);
    // The window takes the new root view and deletes the old one with the old runtime's widgets.
    m_window->setCentralWidget(makeRootView(bundle).release());
    m_views->setMenuBar(m_window->menuBar());
}

void AppDelegate::showMainWindow()
{
    if (!m_window)
        return; // launching has not finished: the window is about to be shown anyway
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool AppDelegate::shutdown()
{
    if (m_notResponding)
        m_notResponding->deleteLater();
    if (!m_runtime)
        return true;
    bool const stopped = m_runtime->stop(std::chrono::seconds(3));
    m_runtime.reset();
    return stopped;
}

void AppDelegate::watchScript()
{
    auto const busy = m_runtime ? m_runtime->busyFor() : std::chrono::milliseconds(0);
    if (busy < unresponsiveAfter) {
        m_askAfter = unresponsiveAfter;
        if (m_notResponding)
            m_notResponding->deleteLater();
        return;
    }
    if (m_notResponding || busy < m_askAfter)
        return;
    // Not modal: the window stays usable while the question is open.
    auto const name = QString::fromStdString(platform::appIdentity().name);
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("%1 isn't responding").arg(name),
        QStringLiteral("%1 isn't responding.").arg(name), QMessageBox::NoButton, m_window.get());
    box->setObjectName(QStringLiteral("notRespondingPrompt"));
    auto const choices = m_offerReload ? QStringLiteral("You can wait for it to finish, reload its script, or quit %1.")
                                       : QStringLiteral("You can wait for it to finish, or quit %1.");
    box->setInformativeText(QStringLiteral("Its script has been busy for %1 seconds. ")
                                .arg(std::chrono::duration_cast<std::chrono::seconds>(busy).count())
        + choices.arg(name));
    auto* wait = box->addButton(QStringLiteral("&Wait"), QMessageBox::RejectRole);
    auto* quit = box->addButton(QStringLiteral("&Quit"), QMessageBox::DestructiveRole);
    QAbstractButton* reload = nullptr;
    if (m_offerReload)
        reload = box->addButton(QStringLiteral("&Reload"), QMessageBox::ResetRole);
    box->setDefaultButton(wait);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QMessageBox::buttonClicked, this, [this, box, quit, reload](QAbstractButton* button) {
        if (button == static_cast<QAbstractButton*>(quit)) {
            QApplication::quit();
            return;
        }
        if (reload && button == reload) {
            box->close();
            // After the question has gone: the reload replaces the window's root view.
            QTimer::singleShot(0, this, [this] { reloadScript(); });
            return;
        }
        // Asked again once the script has been busy as long once more.
        if (m_runtime)
            m_askAfter = m_runtime->busyFor() + unresponsiveAfter;
        box->close();
    });
    m_notResponding = box;
    box->show();
}

}
