// The React renderer on the host views against Qt used directly, in one window under X:
//
//   - mount: 1,000 rows (View + two Text + MouseArea) rendered by React into a ScrollView, from
//     the script's call to the first painted frame that shows them, beside the same 1,000 rows
//     made directly as Qt widgets (QWidget + two QLabel + QPushButton in a QScrollArea), the floor;
//     each round titles its rows anew on both sides, so that no text size is met twice;
//   - update: one visible row's setState among the 1,000 to the painted frame that shows it,
//     beside setting one QLabel's text among the floor's 1,000 rows;
//   - scroll: a ListView of 100,000 items scrolled end to end a viewport at a time; each frame from
//     moving the scroll bar to the painted frame whose visible part is filled with rows; beside
//     a QListView of 100,000 items scrolled the same way.
//
// "Painted" is the end of the window's repaint (its QEvent::UpdateRequest: the widgets painted
// into the back buffer and flushed to the X server).
//
//   bench_views BUNDLE [ROUNDS]

#include "bench/common/BenchTable.h"
#include "host/Queues.h"
#include "host/Runtime.h"
#include "platform/linux/MainLoopQt.h"
#include "views/HostViews.h"
#include "views/ViewsExtension.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace fernwick;
using Clock = std::chrono::steady_clock;

namespace {

// The CPU time of the whole process so far (every thread: the script's and the main one), in ms.
// Beside the wall clock, it shows what a mount costs while other processes share the machine.
double processCpuMillis()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The top-level window: counts its repaints and remembers when the last one ended.
class Window final : public QWidget {
public:
    int paints = 0;
    Clock::time_point lastPaint;
    // The host views' layout passes done when the last repaint ran.
    host::HostViews* views = nullptr;
    int lastPaintPass = 0;
    std::function<void()> afterPaint;

protected:
    bool event(QEvent* event) override
    {
        bool const update = event->type() == QEvent::UpdateRequest;
        bool const handled = QWidget::event(event);
        if (update) {
            ++paints;
            lastPaint = Clock::now();
            lastPaintPass = views ? views->layoutPasses() : 0;
            if (afterPaint)
                afterPaint();
        }
        return handled;
    }
};

// Runs the event loop until `done` holds, checked after every event batch; false after 20 s.
// The loop sleeps until an event comes, as an application's does (processEvents with a time
// limit never waits: the main thread would spin beside the script's thread it waits for); a
// timer wakes it now and then to check the time limit.
bool waitUntil(std::function<bool()> const& done)
{
    auto const start = Clock::now();
    QTimer tick;
    tick.start(50);
    while (!done()) {
        if (millisSince(start) > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return 0;
    auto index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

std::string ms(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f ms", value);
    return text;
}

[[noreturn]] void fail(char const* what)
{
    std::fprintf(stderr, "views benchmark: %s\n", what);
    std::exit(1);
}

// The script side: a runtime on the window's root container, and the reports of its commits.
class Script {
public:
    Script(std::filesystem::path bundle, QWidget* root)
    {
        m_views = std::make_shared<host::HostViews>();
        host::Runtime::Options options;
        options.bundle = std::move(bundle);
        options.extensions.push_back(host::viewsExtension(m_views));
        options.moduleClasses = std::vector<host::ModuleClass> {};
        options.reporter = [this](host::Value value) {
            // Through the main queue, so the report arrives after the batch the commit sent.
            host::MainQueue::async([this, value = std::move(value)] { m_reports.push_back(value); });
        };
        m_runtime = host::Runtime::create(std::move(options));
        m_views->attachRoot(root);
        m_runtime->start();
    }
    ~Script() { m_runtime->stop(); }

    void call(std::string const& source) { m_runtime->evaluate(source, "bench"); }
    // Waits for a report holding `key`; returns the layout passes done by then.
    int waitFor(char const* key)
    {
        bool found = waitUntil([&] {
            for (auto it = m_reports.begin(); it != m_reports.end(); ++it) {
                if (it->object() && it->asObject().find(key)) {
                    m_reports.erase(m_reports.begin(), it + 1);
                    return true;
                }
            }
            return false;
        });
        if (!found)
            fail("the script did not report in time");
        return m_views->layoutPasses();
    }
    [[nodiscard]] host::HostViews& views() { return *m_views; }

private:
    std::shared_ptr<host::HostViews> m_views;
    std::shared_ptr<host::Runtime> m_runtime;
    std::deque<host::Value> m_reports;
};

// The end of the first repaint after the layout pass `pass` (one may have run already).
Clock::time_point paintAfterPass(Window& window, int pass)
{
    if (!waitUntil([&] { return window.lastPaintPass >= pass; }))
        fail("no repaint after the commit");
    return window.lastPaint;
}

Clock::time_point nextPaint(Window& window)
{
    int const before = window.paints;
    if (!waitUntil([&] { return window.paints > before; }))
        fail("no repaint");
    return window.lastPaint;
}

// The floor's rows: what the script's rows are, made directly.
std::unique_ptr<QWidget> qtRows(std::vector<QLabel*>& counts, int round)
{
    auto content = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(content.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    counts.clear();
    for (int i = 0; i < 1000; ++i) {
        auto* row = new QWidget;
        row->setFixedHeight(32);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 0, 8, 0);
        line->setSpacing(8);
        auto* title = new QLabel(QStringLiteral("Row %1.%2").arg(i).arg(round));
        title->setFixedWidth(120);
        auto* detail = new QLabel(QStringLiteral("Pressed 0 times"));
        line->addWidget(title);
        line->addWidget(detail, 1);
        line->addWidget(new QPushButton(QStringLiteral("Press")));
        column->addWidget(row);
        counts.push_back(detail);
    }
    return content;
}

struct Figure {
    std::string name;
    double ours;
    double anchor;
};

}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    host::MainQueue::install(std::make_shared<platform::MainLoopQt>());
    if (argc < 2)
        fail("usage: bench_views BUNDLE [ROUNDS]");
    int const rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

    Window window;
    window.resize(1024, 768);
    auto* root = new QWidget(&window);
    root->setGeometry(0, 0, 1024, 768);
    root->setAutoFillBackground(true);
    auto* qtScroll = new QScrollArea(&window);
    qtScroll->setGeometry(0, 0, 1024, 768);
    qtScroll->setWidgetResizable(true);
    qtScroll->hide();
    auto* qtList = new QListView(&window);
    qtList->setGeometry(0, 0, 1024, 768);
    qtList->setUniformItemSizes(true);
    qtList->hide();
    window.show();
    nextPaint(window);

    Script script(argv[1], root);
    window.views = &script.views();
    int pass = script.waitFor("shown");
    paintAfterPass(window, pass);

    // ---- mount: React against the floor, alternating, each from nothing to painted.
    std::vector<double> reactMount, qtMount, reactUpdate, qtUpdate, reactMountCpu, qtMountCpu;
    std::vector<QLabel*> counts;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        double cpu = processCpuMillis();
        script.call("benchShow('rows', " + std::to_string(round) + ")");
        pass = script.waitFor("shown");
        reactMount.push_back(std::chrono::duration<double, std::milli>(paintAfterPass(window, pass) - start).count());
        reactMountCpu.push_back(processCpuMillis() - cpu);

        // One visible row at a time among the 1,000.
        for (int i = 0; i < 10; ++i) {
            start = Clock::now();
            script.call("benchBump(" + std::to_string(i * 2) + ")");
            pass = script.waitFor("bumped");
            reactUpdate.push_back(
                std::chrono::duration<double, std::milli>(paintAfterPass(window, pass) - start).count());
        }
        script.call("benchShow('idle')");
        pass = script.waitFor("shown");
        paintAfterPass(window, pass);

        root->hide();
        qtScroll->show();
        nextPaint(window);
        start = Clock::now();
        cpu = processCpuMillis();
        qtScroll->setWidget(qtRows(counts, round).release());
        qtMount.push_back(std::chrono::duration<double, std::milli>(nextPaint(window) - start).count());
        qtMountCpu.push_back(processCpuMillis() - cpu);
        for (int i = 0; i < 10; ++i) {
            start = Clock::now();
            counts[static_cast<std::size_t>(i * 2)]->setText(QStringLiteral("Pressed %1 times").arg(round + 1));
            qtUpdate.push_back(std::chrono::duration<double, std::milli>(nextPaint(window) - start).count());
        }
        delete qtScroll->takeWidget();
        qtScroll->hide();
        root->show();
        nextPaint(window);
    }

    // ---- scroll: the ListView of 100,000 items, end to end a viewport at a time.
    std::vector<double> reactFrames, qtFrames;
    script.call("benchShow('list')");
    pass = script.waitFor("shown");
    paintAfterPass(window, pass);
    auto* list = qobject_cast<QScrollArea*>(root->findChild<QWidget*>(QStringLiteral("list")));
    if (!list)
        fail("the ListView's scroll area is missing");
    // Its content has its full height once the first rows are laid out.
    waitUntil([&] { return list->verticalScrollBar()->maximum() > 1000000; });
    auto* bar = list->verticalScrollBar();
    auto covered = [&] {
        auto* content = list->widget();
        int const top = bar->value();
        for (int y : { top + 1, top + list->viewport()->height() - 2 }) {
            auto* at = content->childAt(20, std::min(y, content->height() - 1));
            while (at && at != content && !at->objectName().startsWith(QLatin1String("item-")))
                at = at->parentWidget();
            if (!at || at == content)
                return false;
        }
        return true;
    };
    int const step = list->viewport()->height();
    while (bar->value() < bar->maximum()) {
        bool done = false;
        Clock::time_point end;
        window.afterPaint = [&] {
            if (!done && covered()) {
                done = true;
                end = window.lastPaint;
            }
        };
        auto const start = Clock::now();
        bar->setValue(bar->value() + step);
        if (!waitUntil([&] { return done; }))
            fail("the list did not fill its viewport");
        window.afterPaint = nullptr;
        reactFrames.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }

    root->hide();
    QStringList labels;
    labels.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        labels << QStringLiteral("Item %1").arg(i);
    QStringListModel model(labels);
    qtList->setModel(&model);
    qtList->show();
    nextPaint(window);
    auto* qtBar = qtList->verticalScrollBar();
    // QListView scrolls per item by default; a viewport's worth of items per step.
    int const qtStep = std::max(1, qtList->viewport()->height() / std::max(1, qtList->sizeHintForRow(0)));
    while (qtBar->value() < qtBar->maximum()) {
        auto const start = Clock::now();
        qtBar->setValue(qtBar->value() + qtStep);
        qtFrames.push_back(std::chrono::duration<double, std::milli>(nextPaint(window) - start).count());
    }

    double const mountOurs = median(reactMount), mountFloor = median(qtMount);
    double const updateOurs = median(reactUpdate), updateFloor = median(qtUpdate);
    double const scrollOurs = percentile(reactFrames, 0.95), scrollFloor = percentile(qtFrames, 0.95);
    std::printf("mount 1,000 rows to painted:   React %s, Qt directly %s (floor), ratio %.2f (goal <= 2.00); "
                "medians of %d\n",
        ms(mountOurs).c_str(), ms(mountFloor).c_str(), mountOurs / mountFloor, rounds);
    std::printf("mount 1,000 rows, CPU time:    React %s, Qt directly %s, ratio %.2f; medians of %d\n",
        ms(median(reactMountCpu)).c_str(), ms(median(qtMountCpu)).c_str(), median(reactMountCpu) / median(qtMountCpu),
        rounds);
    std::printf("update one row to painted:     React %s, Qt directly %s, ratio %.2f; median of %zu; goal %s <= "
                "16.7 ms\n",
        ms(updateOurs).c_str(), ms(updateFloor).c_str(), updateOurs / updateFloor, reactUpdate.size(),
        ms(updateOurs).c_str());
    std::printf("scroll 100,000 items, p95 frame: ListView %s (max %s, %zu frames), QListView %s (%zu frames), "
                "ratio %.2f; goal %s <= 16.7 ms\n",
        ms(scrollOurs).c_str(), ms(*std::max_element(reactFrames.begin(), reactFrames.end())).c_str(),
        reactFrames.size(), ms(scrollFloor).c_str(), qtFrames.size(), scrollOurs / scrollFloor, ms(scrollOurs).c_str());
    bench::tableRow("mount 1,000 rows vs Qt directly", ms(mountOurs), ms(mountFloor), mountOurs / mountFloor,
        bench::Goal::AtMost, 2.0);
    bench::tableRow("update one row of 1,000 to painted vs 60 Hz frame", ms(updateOurs), "16.67 ms",
        updateOurs / (1000.0 / 60), bench::Goal::AtMost, 1.0);
    bench::tableRow("ListView of 100,000 scrolled, p95 frame vs 60 Hz frame", ms(scrollOurs), "16.67 ms",
        scrollOurs / (1000.0 / 60), bench::Goal::AtMost, 1.0);
    host::MainQueue::shutdown();
    return 0;
}
