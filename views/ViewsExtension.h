#pragma once

// The views' way in and out of a script runtime: the host extension that carries the renderer's
// batches to one HostViews and that object's events back to the renderer (the protocol is at the
// top of views/HostViews.h). Its native functions, under __fernwickNative:
//
//   commitViews(batch)        one batch of operations, as JSON text (an array is taken as well)
//   viewsSetHandler(fn)       where events go: fn(tag, name, payload), on the JS thread
//   registerFont(url, family) a font file the bundle imports, registered on the main thread
//                             before the batches after it (views/Fonts.h)
//
// The views belong to one window, so the extension is not registered for the whole process:
// whoever makes the window gives it to that window's runtime (Runtime::Options::extensions).

#include "host/HostExtension.h"

#include <memory>

namespace fernwick::host {

class HostViews;

// The extension class of a runtime whose views are `views`. The runtime holds the views weakly:
// they stay the window's, and die on the main thread with it.
[[nodiscard]] HostExtensionClass viewsExtension(std::weak_ptr<HostViews> views);

}
