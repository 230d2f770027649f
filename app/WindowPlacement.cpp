#include "app/WindowPlacement.h"

#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>

namespace fernwick::app {

QRect fittedFrame(QSize wanted, QSize minimum, QMargins frame, QRect available)
{
    auto room = available.size().shrunkBy(frame);
    auto content = wanted.boundedTo(room).expandedTo(minimum).expandedTo(QSize(1, 1));
    QRect outer(QPoint(), content.grownBy(frame));
    outer.moveCenter(available.center());
    // Right and bottom first, so that a frame larger than the area ends at its top-left corner.
    if (outer.right() > available.right())
        outer.moveRight(available.right());
    if (outer.bottom() > available.bottom())
        outer.moveBottom(available.bottom());
    if (outer.left() < available.left())
        outer.moveLeft(available.left());
    if (outer.top() < available.top())
        outer.moveTop(available.top());
    return outer;
}

namespace {

    // Asked of the window system each time: the widget's own record of its frame is not brought
    // up to date when the window manager frames the window.
    QMargins frameMargins(QWidget const& window)
    {
        auto const* handle = window.windowHandle();
        return handle ? handle->frameMargins() : QMargins();
    }

    void place(QWidget& window, QSize wanted)
    {
        auto* screen = window.screen();
        if (!screen)
            return;
        auto frame = frameMargins(window);
        auto placed = fittedFrame(
            wanted, window.minimumSizeHint().expandedTo(window.minimumSize()), frame, screen->availableGeometry());
        window.resize(placed.size().shrunkBy(frame));
        // A top-level widget's position is that of its frame.
        window.move(placed.topLeft());
    }

    // The window manager frames a window in a later turn than it is shown, and only then is the
    // frame's size known (no event says so): for a few seconds the window is placed again
    // whenever its frame changes.
    class FrameFollower final : public QObject {
    public:
        FrameFollower(QWidget& window, QSize wanted)
            : QObject(&window)
            , m_window(window)
            , m_wanted(wanted)
            , m_frame(frameMargins(window))
        {
            auto* poll = new QTimer(this);
            poll->setInterval(checkEvery);
            QObject::connect(poll, &QTimer::timeout, this, [this] {
                auto frame = frameMargins(m_window);
                if (frame != m_frame) {
                    m_frame = frame;
                    place(m_window, m_wanted);
                }
                if (++m_checks >= checks)
                    deleteLater();
            });
            poll->start();
        }

    private:
        static constexpr std::chrono::milliseconds checkEvery { 50 };
        static constexpr int checks = 60;
        QWidget& m_window;
        QSize m_wanted;
        QMargins m_frame;
        int m_checks = 0;
    };

}

void placeOnScreen(QWidget& window, QSize wanted)
{
    place(window, wanted);
    auto const name = QStringLiteral("frameFollower");
    if (window.isVisible() && !window.findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        (new FrameFollower(window, wanted))->setObjectName(name); // the window's, gone after a while
}

}
