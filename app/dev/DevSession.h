#pragma once

// The developer entry point's session: takes commands from the `fernwick dev` tool, one a line on
// standard input, and answers on standard output. Only the process that started the application
// holds that pipe, so nothing else can make it load code.
//
//   reload          stop the script runtime and run the bundle again in the same window
//   update <url> <json>
//                   run a script (a JSON string) in the running script runtime, on its thread,
//                   under the name <url> (one word, for its stacks): the tool sends the new
//                   versions of edited files this way, which keeps the runtime and the app's state
//   error <json>    show a build error (a JSON string) in a band over the window; the old screen
//                   stays usable
//   clear           hide the build error
//   warning <json>  show a warning (a JSON string, such as type errors) in the band while no build
//                   error is shown; the app runs on
//   clear-warning   hide the warning
//   tree            print the root view's widgets (class, centre on the screen, text), one a
//                   line, then "end"
//
// Answers: "ready <pid>" once the window shows, "frame <ms>" when the first frame of a (re)started
// or updated script has been painted (milliseconds since the command), "updated <value>" with what an
// update script gave (a string as it is) or "update-failed <json>" with what it threw, "tree …"
// lines. End of input quits the application.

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
    void update(QString const& url, QString const& source);
    // The band along the bottom shows the build error, else the warning, else nothing.
    void showBand();
    void placeOverlay();
    void printTree();
    void waitForFrame();
    void stopWaitingForFrame();
    void updateAnswered();
    static void answer(std::string const& line);

    AppDelegate& m_delegate;
    std::unique_ptr<QSocketNotifier> m_input;
    std::string m_buffer;
    QPointer<QLabel> m_overlay;
    QString m_error;
    QString m_warning;
    QElapsedTimer m_sinceReload; // since the last reload or update
    bool m_waitingForFrame = false;
    unsigned m_frameWait = 0; // counts the waits, so that a timer can tell its own
};

}
