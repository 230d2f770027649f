#pragma once

// The developer entry point's session: takes commands from the `fernwick dev` tool, one a line on
// standard input, and answers on standard output. Only the process that started the application
// holds that pipe, so nothing else can make it load code.
//
//   reload          stop the script runtime and run the bundle again in the same window
//   error <json>    show a build error (a JSON string) over the window; the old screen stays usable
//   clear           hide the build error
//   tree            print the root view's widgets (class, centre on the screen, text), one a
//                   line, then "end"
//
// Answers: "ready <pid>" once the window shows, "frame <ms>" when the first frame of a (re)started
// script has been painted (milliseconds since the reload command), "tree …" lines. End of input
// quits the application.

#include "app/AppDelegate.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <memory>
#include <string>

namespace fernwick::app {

class DevSession final : public QObject {
public:
    explicit DevSession(AppDelegate& delegate);

    // Starts reading commands; call once the window exists.
    void start();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readInput();
    void command(std::string const& line);
    void reload();
    void showError(QString const& text);
    void hideError();
    void placeOverlay();
    void printTree();
    void waitForFrame();
    static void answer(std::string const& line);

    AppDelegate& m_delegate;
    std::unique_ptr<QSocketNotifier> m_input;
    std::string m_buffer;
    QPointer<QLabel> m_overlay;
    QElapsedTimer m_sinceReload;
    bool m_waitingForFrame = false;
};

}
