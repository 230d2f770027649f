#pragma once

// The application's delegate: runs the launch sequence once the event loop has started — the
// script runtime, the root view for the "Fernwick" component and the main window around it.

#include "host/Runtime.h"
#include "views/HostViews.h"
#include "views/ViewsExtension.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace fernwick::app {

class AppDelegate final : public QObject {
public:
    AppDelegate();
    ~AppDelegate() override;

    // Called once the event loop runs. Creates the runtime (unless one exists), the root view
    // and the main window, shows the window as the key window and centres it.
    void applicationDidFinishLaunching();
    // Shows the main window again (after it was closed or minimised), raised and active.
    void showMainWindow();
    // Stops the script runtime and its module queues, waiting a few seconds at most for a busy
    // script. False when the script's thread was left behind (it was inside a native call): the
    // process should then end without waiting for it. Called before the event loop's objects go.
    bool shutdown();
    // Replaces the script runtime on the same window: the old runtime stops (answers still on
    // their way to it are dropped) and a new one runs the resource folder's bundle into a fresh
    // root view. Main thread, after launch. Only the developer entry point calls it.
    void reloadScript();
    // The "isn't responding" question offers Reload beside Wait and Quit: the developer entry
    // point's, where the script is being edited and a reload is the usual way out.
    void offerReloadWhenBusy() { m_offerReload = true; }

    // main.jsbundle in the resource folder; no value when it is not there. No other place is
    // ever tried.
    [[nodiscard]] static std::optional<std::filesystem::path> scriptLocation();

    [[nodiscard]] QMainWindow* mainWindow() const { return m_window.get(); }
    [[nodiscard]] QWidget* rootView() const { return m_rootView; }
    [[nodiscard]] std::shared_ptr<host::Runtime> const& runtime() const { return m_runtime; }
    [[nodiscard]] std::shared_ptr<host::HostViews> const& views() const { return m_views; }

    static constexpr char const* moduleName = "Fernwick";
    static constexpr int contentWidth = 1024;
    static constexpr int contentHeight = 768;
    // How long a script may keep its thread busy before the person is asked whether to wait.
    static constexpr std::chrono::seconds unresponsiveAfter { 5 };
    // The memory bound of the script when Info.json sets no "HeapLimitMB".
    static constexpr std::size_t defaultHeapLimitMB = 2048;

private:
    void startRuntime(std::optional<std::filesystem::path> const& bundle);
    // Every half second: asks whether to wait for a script that has been busy too long, and
    // takes the question back once it answers again.
    void watchScript();
    [[nodiscard]] std::unique_ptr<QWidget> makeRootView(std::optional<std::filesystem::path> const& bundle);

    std::unique_ptr<QMainWindow> m_window;
    QWidget* m_rootView = nullptr; // owned by the window
    std::shared_ptr<host::Runtime> m_runtime;
    std::shared_ptr<host::HostViews> m_views;
    QTimer m_scriptWatch;
    QPointer<QMessageBox> m_notResponding;
    // The busy time after which the question is asked (again, after Wait).
    std::chrono::milliseconds m_askAfter = unresponsiveAfter;
    bool m_offerReload = false;
};

}
