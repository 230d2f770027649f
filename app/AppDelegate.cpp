#include "app/AppDelegate.h"

#include "host/Queues.h"
#include "platform/Folders.h"
#include "platform/Log.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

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
    // Closing the main window leaves the application running; Quit ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    auto bundle = scriptLocation();
    if (!m_runtime)
        startRuntime(bundle);
    auto root = makeRootView(bundle);

    m_window = std::make_unique<QMainWindow>();
    m_window->setWindowTitle(moduleName);
    m_window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    auto* menu = m_window->menuBar()->addMenu(QStringLiteral("&Fernwick"));
    auto* quit = menu->addAction(QStringLiteral("&Quit Fernwick"));
    quit->setShortcut(QKeySequence::Quit);
    QObject::connect(quit, &QAction::triggered, qApp, &QApplication::quit);
    m_window->setCentralWidget(root.release());
    m_window->resize(contentWidth, contentHeight + m_window->menuBar()->sizeHint().height());

    m_window->show();
    m_window->raise();
    m_window->activateWindow();

    if (auto* screen = m_window->screen()) {
        auto frame = m_window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
}

void AppDelegate::startRuntime(std::optional<std::filesystem::path> const& bundle)
{
    m_views = std::make_shared<host::HostViews>();
    host::Runtime::Options options;
    options.bundle = bundle;
    options.extensions.push_back(host::viewsExtension(m_views));
    options.rootComponent = moduleName;
    options.initialProperties = host::Object {};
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
    shutdown();
    auto bundle = scriptLocation();
    startRuntime(bundle);
    // The window takes the new root view and deletes the old one with the old runtime's widgets.
    m_window->setCentralWidget(makeRootView(bundle).release());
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

void AppDelegate::shutdown()
{
    if (m_runtime) {
        m_runtime->stop();
        m_runtime.reset();
    }
}

}
