#include "app/dev/DevSession.h"

#include "host/Json.h"
#include "host/Queues.h"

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
#include <QTimer>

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
    // Texts come as one JSON string so that they may hold line breaks.
    auto text = [&rest] {
        auto document = QJsonDocument::fromJson(QByteArray::fromStdString("[" + rest + "]"));
        return document.isArray() ? document.array().at(0).toString() : QString::fromStdString(rest);
    };
    if (name == "reload") {
        reload();
    } else if (name == "update") {
        // update <url> <json>: the name the script runs under, then the script.
        auto split = rest.find(' ');
        auto url = rest.substr(0, split);
        rest = split == std::string::npos ? std::string() : rest.substr(split + 1);
        update(QString::fromStdString(url), text());
    } else if (name == "error") {
        m_error = text();
        showBand();
    } else if (name == "clear") {
        m_error.clear();
        showBand();
    } else if (name == "warning") {
        m_warning = text();
        showBand();
    } else if (name == "clear-warning") {
        m_warning.clear();
        showBand();
    } else if (name == "tree") {
        printTree();
    }
}

void DevSession::reload()
{
    m_error.clear();
    showBand();
    m_sinceReload.restart();
    m_delegate.reloadScript();
    waitForFrame();
}

void DevSession::update(QString const& url, QString const& source)
{
    m_error.clear();
    showBand();
    auto const& runtime = m_delegate.runtime();
    if (!runtime) {
        answer("update-failed \"no script runs\"");
        return;
    }
    m_sinceReload.restart();
    waitForFrame();
    // The answer crosses back to the main thread, where standard output is written. A runtime
    // stopped before the script ran drops it: only a reload stops it, and that runs the newest
    // bundle.
    runtime->evaluate(source.toStdString(), url.toStdString(), [self = QPointer(this)](host::Value result) {
        std::string line;
        if (result.isString()) {
            line = "updated " + result.asString();
        } else {
            auto const* failure = result.isObject() ? result.asObject().find("error") : nullptr;
            line = "update-failed ";
            host::appendJsonString(line, failure && failure->isString() ? failure->asString() : "no answer");
        }
        host::MainQueue::async([self, line = std::move(line)] {
            answer(line);
            if (self)
                self->updateAnswered();
        });
    });
}

void DevSession::updateAnswered()
{
    // The views the update changed are on their way to the screen by now. An update that changed
    // nothing on the screen paints nothing: its frame would be some later, unrelated one.
    QTimer::singleShot(1000, this, [this, wait = m_frameWait] {
        if (m_waitingForFrame && m_frameWait == wait)
            stopWaitingForFrame();
    });
}

void DevSession::waitForFrame()
{
    if (!m_waitingForFrame)
        qApp->installEventFilter(this);
    m_waitingForFrame = true;
    ++m_frameWait;
}

void DevSession::stopWaitingForFrame()
{
    m_waitingForFrame = false;
    qApp->removeEventFilter(this);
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
            stopWaitingForFrame();
            answer("frame " + std::to_string(m_sinceReload.elapsed()));
        }
    }
    return QObject::eventFilter(watched, event);
}

void DevSession::showBand()
{
    auto* window = m_delegate.mainWindow();
    if (!window)
        return;
    if (m_error.isEmpty() && m_warning.isEmpty()) {
        if (m_overlay)
            m_overlay->hide();
        return;
    }
    if (!m_overlay) {
        m_overlay = new QLabel(window);
        m_overlay->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        m_overlay->setWordWrap(true);
        m_overlay->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_overlay->setMargin(12);
        m_overlay->setAutoFillBackground(true);
        m_overlay->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // A build error in red: the window runs the last good build. A warning in amber: the window
    // runs what was saved.
    bool const error = !m_error.isEmpty();
    auto palette = m_overlay->palette();
    palette.setColor(QPalette::Window, error ? QColor(0x8b, 0x1a, 0x1a) : QColor(0x7a, 0x4e, 0x00));
    palette.setColor(QPalette::WindowText, Qt::white);
    m_overlay->setPalette(palette);
    m_overlay->setObjectName(error ? QStringLiteral("developmentBuildError") : QStringLiteral("developmentWarning"));
    m_overlay->setToolTip(error ? QStringLiteral("Fix the file and save; this goes away with the next good build.")
                                : QStringLiteral("Fix the file and save; the app keeps running meanwhile."));
    m_overlay->setText(
        error ? QStringLiteral("Build failed — the screen above is the last good build.\n\n") + m_error : m_warning);
    placeOverlay();
    m_overlay->show();
    m_overlay->raise();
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
    if (m_overlay && m_overlay->isVisible()) {
        answer(std::string(m_error.isEmpty() ? "tree warning " : "tree overlay ")
            + m_overlay->text().replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString());
    }
    answer("end");
}

}
