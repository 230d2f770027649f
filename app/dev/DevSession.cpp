#include "app/dev/DevSession.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>

#include <cstdio>
#include <unistd.h>

namespace fernwick::app {

DevSession::DevSession(AppDelegate& delegate)
    : m_delegate(delegate)
{
}

void DevSession::start()
{
    m_input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(m_input.get(), &QSocketNotifier::activated, this, [this] { readInput(); });
    if (auto* window = m_delegate.mainWindow()) {
        window->setWindowTitle(window->windowTitle() + QStringLiteral(" (development)"));
        window->installEventFilter(this);
    }
    m_sinceReload.start();
    waitForFrame();
    answer("ready " + std::to_string(::getpid()));
}

void DevSession::answer(std::string const& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void DevSession::readInput()
{
    char chunk[4096];
    auto got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) {
        // The tool went away: nobody is left to drive this window.
        m_input->setEnabled(false);
        QApplication::quit();
        return;
    }
    m_buffer.append(chunk, static_cast<std::size_t>(got));
    for (auto end = m_buffer.find('\n'); end != std::string::npos; end = m_buffer.find('\n')) {
        auto line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        command(line);
    }
}

void DevSession::command(std::string const& line)
{
    auto space = line.find(' ');
    auto name = line.substr(0, space);
    auto rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (name == "reload") {
        reload();
    } else if (name == "error") {
        // The text comes as one JSON string so that it may hold line breaks.
        auto document = QJsonDocument::fromJson(QByteArray::fromStdString("[" + rest + "]"));
        showError(document.isArray() ? document.array().at(0).toString() : QString::fromStdString(rest));
    } else if (name == "clear") {
        hideError();
    } else if (name == "tree") {
        printTree();
    }
}

void DevSession::reload()
{
    hideError();
    m_sinceReload.restart();
    m_delegate.reloadScript();
    waitForFrame();
}

void DevSession::waitForFrame()
{
    if (!m_waitingForFrame)
        qApp->installEventFilter(this);
    m_waitingForFrame = true;
}

bool DevSession::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == m_delegate.mainWindow()) {
        placeOverlay();
    } else if (m_waitingForFrame && event->type() == QEvent::Paint) {
        // The new script's first frame: a view it made (a widget inside the root view) is painted.
        auto* root = m_delegate.rootView();
        auto* widget = qobject_cast<QWidget*>(watched);
        if (root && widget && widget != root && root->isAncestorOf(widget)) {
            m_waitingForFrame = false;
            qApp->removeEventFilter(this);
            answer("frame " + std::to_string(m_sinceReload.elapsed()));
        }
    }
    return QObject::eventFilter(watched, event);
}

void DevSession::showError(QString const& text)
{
    auto* window = m_delegate.mainWindow();
    if (!window)
        return;
    if (!m_overlay) {
        m_overlay = new QLabel(window);
        m_overlay->setObjectName(QStringLiteral("developmentBuildError"));
        m_overlay->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        m_overlay->setWordWrap(true);
        m_overlay->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_overlay->setMargin(12);
        m_overlay->setAutoFillBackground(true);
        auto palette = m_overlay->palette();
        palette.setColor(QPalette::Window, QColor(0x8b, 0x1a, 0x1a));
        palette.setColor(QPalette::WindowText, Qt::white);
        m_overlay->setPalette(palette);
        m_overlay->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_overlay->setToolTip(QStringLiteral("Fix the file and save; this goes away with the next good build."));
    }
    m_overlay->setText(QStringLiteral("Build failed — the screen above is the last good build.\n\n") + text);
    placeOverlay();
    m_overlay->show();
    m_overlay->raise();
}

void DevSession::hideError()
{
    if (m_overlay)
        m_overlay->hide();
}

void DevSession::placeOverlay()
{
    auto* window = m_delegate.mainWindow();
    if (!m_overlay || !window)
        return;
    // A band along the bottom, at most a third of the window: the views above stay usable.
    auto area = window->centralWidget() ? window->centralWidget()->geometry() : window->rect();
    int height = std::min(area.height() / 3, m_overlay->heightForWidth(area.width()) + 4);
    height = std::max(height, 60);
    m_overlay->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
}

void DevSession::printTree()
{
    auto* root = m_delegate.rootView();
    if (root) {
        for (auto* widget : root->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(root))
                continue;
            QString text;
            if (auto* label = qobject_cast<QLabel*>(widget))
                text = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                text = button->text();
            else if (auto* edit = qobject_cast<QLineEdit*>(widget))
                text = edit->text();
            else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
                text = plain->toPlainText();
            else if (auto* accessible = QAccessible::queryAccessibleInterface(widget))
                text = accessible->text(QAccessible::Name); // the views' own widgets, as a reader hears them
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            // Where it is on the screen, so that a test can press it.
            auto centre = widget->mapToGlobal(widget->rect().center());
            answer("tree " + std::string(widget->metaObject()->className()) + " " + std::to_string(centre.x()) + ","
                + std::to_string(centre.y()) + " " + text.toStdString());
        }
    }
    if (m_overlay && m_overlay->isVisible())
        answer("tree overlay " + m_overlay->text().replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString());
    answer("end");
}

}
