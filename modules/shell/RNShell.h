#pragma once

#include "host/Module.h"

namespace fernwick::modules {

// Desktop services for the script's interface. Every call runs on the main queue.
//   alert(title, message, buttons)  a message box over the window; resolves with the index of the
//                                   pressed button. `buttons`: texts or {text, style} with style
//                                   "default", "cancel" or "destructive"; none means one "OK".
//                                   Escape, and closing the box in any way, resolve with the
//                                   "cancel" button's index, or -1 when there is none. Enter
//                                   presses the cancel button, else the first "default" one, else
//                                   the first plain one; never a destructive button. The title is
//                                   the box's first line (wrapped, whole); the title bar names
//                                   the application.
//   getClipboard()                  resolves with the clipboard's text ("" when it holds none)
//   setClipboard(text)              puts text on the clipboard; resolves with nothing
//   openURL(url)                    opens an http:, https:, mailto: or file: URL with the
//                                   desktop's opener; other schemes reject with EINVAL, a failed
//                                   opener with EOPEN
//   getAppearance()                 resolves with "light" or "dark" (from the desktop's colours)
//   getWindowSize()                 resolves with {width, height} of the window's root view
//   setWindowTitle(title)           the window's title ("" gives back the app's name)
//   setWindowSizeLimits(limits)     {minWidth, minHeight, maxWidth, maxHeight} of the window's
//                                   content (the root view), each optional; a missing or
//                                   non-positive one is no limit. Rejects with EINVAL when a
//                                   minimum exceeds its maximum
//   focusWindow()                   shows the window again (restored, raised and activated)
//   notify(key, notice)             shows {title, body, icon, actions: [{action, title}]} through
//                                   the desktop's notification service under the script's `key`
//                                   (replacing one shown under it); resolves once with
//                                   {event: "click", action} (action "" for the body) or
//                                   {event: "close"}; rejects with ENOTIFY when no service shows it
//   closeNotification(key)          closes the notification shown under `key`
class RNShell final : public host::Module {
public:
    [[nodiscard]] std::vector<host::MethodRecord> methods() override;
    [[nodiscard]] host::MethodQueue methodQueue() const override { return host::MethodQueue::Main; }

    void alert(host::Arguments arguments, host::Promise promise);
    void getClipboard(host::Arguments arguments, host::Promise promise);
    void setClipboard(host::Arguments arguments, host::Promise promise);
    void openURL(host::Arguments arguments, host::Promise promise);
    void getAppearance(host::Arguments arguments, host::Promise promise);
    void getWindowSize(host::Arguments arguments, host::Promise promise);
    void setWindowTitle(host::Arguments arguments, host::Promise promise);
    void setWindowSizeLimits(host::Arguments arguments, host::Promise promise);
    void focusWindow(host::Arguments arguments, host::Promise promise);
    void notify(host::Arguments arguments, host::Promise promise);
    void closeNotification(host::Arguments arguments, host::Promise promise);
};

namespace detail {
    // Whether the desktop's opener may be given this URL: http, https, mailto and file only.
    [[nodiscard]] bool openableUrl(std::string const& url);
}

}
