#include "app/WindowPlacement.h"

#include "platform/AtomicFile.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <functional>

namespace fernwick::app {

namespace {

    // `frame` moved by as little as puts it on `area`; right and bottom first, so that a frame
    // larger than the area ends at its top-left corner.
    QRect movedOnto(QRect frame, QRect const& area)
    {
        if (frame.right() > area.right())
            frame.moveRight(area.right());
        if (frame.bottom() > area.bottom())
            frame.moveBottom(area.bottom());
        if (frame.left() < area.left())
            frame.moveLeft(area.left());
        if (frame.top() < area.top())
            frame.moveTop(area.top());
        return frame;
    }

}

QRect fittedFrame(QSize wanted, QSize minimum, QMargins frame, QRect available)
{
    auto room = available.size().shrunkBy(frame);
    auto content = wanted.boundedTo(room).expandedTo(minimum).expandedTo(QSize(1, 1));
    QRect outer(QPoint(), content.grownBy(frame));
    outer.moveCenter(available.center());
    return movedOnto(outer, available);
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

    // Puts the window's frame at `frame`: its content is the frame less the frame's margins (those
    // of `expected` until the window system knows them).
    void placeFrame(QWidget& window, QRect frame, QMargins expected)
    {
        auto margins = window.windowHandle() && !frameMargins(window).isNull() ? frameMargins(window) : expected;
        window.resize(frame.size().shrunkBy(margins).expandedTo(QSize(1, 1)));
        // A top-level widget's position is that of its frame.
        window.move(frame.topLeft());
    }

    // The window manager frames a window in a later turn than it is shown, and only then is the
    // frame's size known (no event says so): for a few seconds the window is placed again
    // whenever its frame changes.
    class FrameFollower final : public QObject {
    public:
        FrameFollower(QWidget& window, std::function<void()> placeAgain)
            : QObject(&window)
            , m_window(window)
            , m_placeAgain(std::move(placeAgain))
            , m_frame(frameMargins(window))
        {
            auto* poll = new QTimer(this);
            poll->setInterval(checkEvery);
            QObject::connect(poll, &QTimer::timeout, this, [this] {
                auto frame = frameMargins(m_window);
                if (frame != m_frame) {
                    m_frame = frame;
                    m_placeAgain();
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
        std::function<void()> m_placeAgain;
        QMargins m_frame;
        int m_checks = 0;
    };

    // Follows the window's frame for a while once it is shown (once per window).
    void followFrame(QWidget& window, std::function<void()> placeAgain)
    {
        auto const name = QStringLiteral("frameFollower");
        if (window.isVisible() && !window.findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
            (new FrameFollower(window, std::move(placeAgain)))->setObjectName(name); // gone after a while
    }

}

void placeOnScreen(QWidget& window, QSize wanted)
{
    place(window, wanted);
    followFrame(window, [&window, wanted] { place(window, wanted); });
}

QRect restoredFrame(QRect kept, std::vector<QRect> const& areas)
{
    if (areas.empty())
        return kept;
    auto area = areas.front();
    long long most = 0;
    for (auto const& candidate : areas) {
        auto shared = candidate.intersected(kept);
        auto overlap = shared.isEmpty() ? 0LL : static_cast<long long>(shared.width()) * shared.height();
        if (overlap > most) {
            most = overlap;
            area = candidate;
        }
    }
    return movedOnto(QRect(kept.topLeft(), kept.size().boundedTo(area.size()).expandedTo(QSize(1, 1))), area);
}

std::optional<KeptPlace> readKeptPlace(std::filesystem::path const& file)
{
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto object = QJsonDocument::fromJson(in.read(64 * 1024)).object();
    auto number = [&](char const* key) { return object.value(QLatin1String(key)).toInt(-1000000); };
    QRect frame(number("x"), number("y"), number("width"), number("height"));
    // Anything else is a damaged or foreign file: the window is placed anew.
    if (frame.x() <= -1000000 || frame.y() <= -1000000 || frame.width() <= 0 || frame.height() <= 0
        || frame.width() > 100000 || frame.height() > 100000)
        return std::nullopt;
    auto margin = [&](char const* key) { return std::clamp(object.value(QLatin1String(key)).toInt(0), 0, 200); };
    return KeptPlace { frame,
        QMargins(margin("frameLeft"), margin("frameTop"), margin("frameRight"), margin("frameBottom")),
        object.value(QLatin1String("maximised")).toBool(false) };
}

bool writeKeptPlace(std::filesystem::path const& file, KeptPlace const& place)
{
    QJsonObject object { { "x", place.frame.x() }, { "y", place.frame.y() }, { "width", place.frame.width() },
        { "height", place.frame.height() }, { "frameLeft", place.margins.left() }, { "frameTop", place.margins.top() },
        { "frameRight", place.margins.right() }, { "frameBottom", place.margins.bottom() },
        { "maximised", place.maximised } };
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    auto text = QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
    if (auto failed = platform::writeFileAtomically(file, text)) {
        platform::log(platform::LogLevel::Warning,
            "The window's place cannot be kept in " + file.string() + ": " + failed.message());
        return false;
    }
    return true;
}

bool restorePlace(QWidget& window, KeptPlace const& place)
{
    std::vector<QRect> areas;
    if (auto* primary = QGuiApplication::primaryScreen())
        areas.push_back(primary->availableGeometry());
    for (auto* screen : QGuiApplication::screens())
        areas.push_back(screen->availableGeometry());
    auto frame = restoredFrame(place.frame, areas);
    placeFrame(window, frame, place.margins);
    followFrame(window, [&window, frame, margins = place.margins] { placeFrame(window, frame, margins); });
    return place.maximised;
}

namespace {

    // Writes the window's place when it is hidden or closed, and when the application quits.
    class PlaceKeeper final : public QObject {
    public:
        PlaceKeeper(QWidget& window, std::filesystem::path file)
            : QObject(&window)
            , m_window(window)
            , m_file(std::move(file))
        {
            window.installEventFilter(this);
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { keep(); });
            // A second after the person stops moving or resizing it, so that a process ended
            // without a goodbye (killed, the session gone) still comes back there.
            m_settle.setSingleShot(true);
            m_settle.setInterval(std::chrono::seconds(1));
            QObject::connect(&m_settle, &QTimer::timeout, this, [this] { keep(); });
        }

        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched != &m_window)
                return false;
            switch (event->type()) {
            case QEvent::Close:
            case QEvent::Hide:
                keep();
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowStateChange:
                if (m_window.isVisible())
                    m_settle.start();
                break;
            default:
                break;
            }
            return false;
        }

    private:
        void keep()
        {
            if (!m_window.testAttribute(Qt::WA_WState_ExplicitShowHide))
                return; // never shown: nothing to keep
            auto margins = frameMargins(m_window);
            bool maximised = m_window.isMaximized() || m_window.isFullScreen();
            // A maximised window keeps the place it goes back to when it is restored. The frame is
            // the content and the margins the window system gives now (the widget's own record of
            // its frame can be stale after a move between screens).
            auto frame = (maximised ? m_window.normalGeometry() : m_window.geometry()).marginsAdded(margins);
            if (frame.isEmpty())
                return;
            KeptPlace place { frame, margins, maximised };
            if (m_kept && m_kept->frame == place.frame && m_kept->maximised == place.maximised)
                return;
            if (writeKeptPlace(m_file, place))
                m_kept = place;
        }

        QWidget& m_window;
        std::filesystem::path m_file;
        std::optional<KeptPlace> m_kept;
        QTimer m_settle;
    };

}

void keepPlace(QWidget& window, std::filesystem::path file) { new PlaceKeeper(window, std::move(file)); }

}
