// Preloaded into the application by startup.sh. Each time the process sends painted pixels to the
// X server (the calls the Qt X11 back end flushes a window's backing store with), it looks at two
// moments and writes each once, as a line "<what> <wall-clock nanoseconds>", to the file named by
// FERNWICK_FIRST_FRAME_FIFO (a FIFO the benchmark waits on):
//   "window"  the window's first painted frame. The window is shown before the script has rendered,
//             so this frame holds only the window's background;
//   "content" the first frame painted after the script's interface reached the root view (the
//             widget named "rootView" has a visible child): the first frame that shows the app.
// The call itself is passed on unchanged.

#include <QApplication>
#include <QWidget>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

bool windowReported = false;
bool contentReported = false;

void report(char const* what, timespec const& now)
{
    char const* path = std::getenv("FERNWICK_FIRST_FRAME_FIFO");
    if (!path)
        return;
    int const fifo = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo < 0)
        return;
    char line[64];
    int const length = std::snprintf(
        line, sizeof line, "%s %lld\n", what, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    (void)!::write(fifo, line, static_cast<std::size_t>(length));
    ::close(fifo);
}

bool rootViewHasContent()
{
    for (auto* window : QApplication::topLevelWidgets()) {
        auto* root = window->findChild<QWidget*>(QStringLiteral("rootView"));
        if (!root)
            continue;
        for (auto* child : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible())
                return true;
    }
    return false;
}

// Called after each flush, on the thread that paints (the main thread).
void framePainted()
{
    if (contentReported)
        return;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (!windowReported) {
        windowReported = true;
        report("window", now);
    }
    if (rootViewHasContent()) {
        contentReported = true;
        report("content", now);
    }
}

// The real function from `library`. Qt loads its X11 back end as a plugin, whose libraries are
// not in the global scope that RTLD_NEXT searches; they are loaded by the time of the first call.
template<typename Function> Function next(char const* library, char const* name)
{
    void* symbol = nullptr;
    if (void* handle = ::dlopen(library, RTLD_LAZY | RTLD_NOLOAD))
        symbol = ::dlsym(handle, name);
    if (!symbol)
        symbol = ::dlsym(RTLD_NEXT, name);
    if (!symbol)
        std::abort();
    return reinterpret_cast<Function>(symbol);
}

}

// The libxcb declarations, written out so that no development headers are needed.
extern "C" {
struct xcb_connection_t;
struct xcb_void_cookie_t {
    unsigned int sequence;
};

__attribute__((visibility("default"))) xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t* c, std::uint32_t drawable,
    std::uint32_t gc, std::uint16_t totalWidth, std::uint16_t totalHeight, std::uint16_t srcX, std::uint16_t srcY,
    std::uint16_t srcWidth, std::uint16_t srcHeight, std::int16_t dstX, std::int16_t dstY, std::uint8_t depth,
    std::uint8_t format, std::uint8_t sendEvent, std::uint32_t shmseg, std::uint32_t offset)
{
    using Real = xcb_void_cookie_t (*)(xcb_connection_t*, std::uint32_t, std::uint32_t, std::uint16_t, std::uint16_t,
        std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::int16_t, std::int16_t, std::uint8_t,
        std::uint8_t, std::uint8_t, std::uint32_t, std::uint32_t);
    static Real const real = next<Real>("libxcb-shm.so.0", "xcb_shm_put_image");
    auto cookie = real(c, drawable, gc, totalWidth, totalHeight, srcX, srcY, srcWidth, srcHeight, dstX, dstY, depth,
        format, sendEvent, shmseg, offset);
    framePainted();
    return cookie;
}

__attribute__((visibility("default"))) xcb_void_cookie_t xcb_put_image(xcb_connection_t* c, std::uint8_t format,
    std::uint32_t drawable, std::uint32_t gc, std::uint16_t width, std::uint16_t height, std::int16_t dstX,
    std::int16_t dstY, std::uint8_t leftPad, std::uint8_t depth, std::uint32_t length, std::uint8_t const* data)
{
    using Real = xcb_void_cookie_t (*)(xcb_connection_t*, std::uint8_t, std::uint32_t, std::uint32_t, std::uint16_t,
        std::uint16_t, std::int16_t, std::int16_t, std::uint8_t, std::uint8_t, std::uint32_t, std::uint8_t const*);
    static Real const real = next<Real>("libxcb.so.1", "xcb_put_image");
    auto cookie = real(c, format, drawable, gc, width, height, dstX, dstY, leftPad, depth, length, data);
    framePainted();
    return cookie;
}

__attribute__((visibility("default"))) xcb_void_cookie_t xcb_copy_area(xcb_connection_t* c, std::uint32_t source,
    std::uint32_t destination, std::uint32_t gc, std::int16_t srcX, std::int16_t srcY, std::int16_t dstX,
    std::int16_t dstY, std::uint16_t width, std::uint16_t height)
{
    using Real = xcb_void_cookie_t (*)(xcb_connection_t*, std::uint32_t, std::uint32_t, std::uint32_t, std::int16_t,
        std::int16_t, std::int16_t, std::int16_t, std::uint16_t, std::uint16_t);
    static Real const real = next<Real>("libxcb.so.1", "xcb_copy_area");
    auto cookie = real(c, source, destination, gc, srcX, srcY, dstX, dstY, width, height);
    framePainted();
    return cookie;
}
}
