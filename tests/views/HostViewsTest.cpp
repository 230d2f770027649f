// The host views: batches of operations become a tree of widgets placed by the flex layout.

#include "views/HostViews.h"
#include "platform/Log.h"
#include "support/NetServers.h"
#include "support/ScriptHarness.h"
#include "support/TestSupport.h"
#include "views/Colour.h"
#include "views/ViewNode.h"
#include "views/ViewWidgets.h"
#include "views/ViewsExtension.h"
#include "web/net/Download.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

using namespace fernwick;
using namespace std::chrono_literals;
using host::Array;
using host::Object;
using host::Value;

namespace {

Value op(std::initializer_list<Value> parts) { return Value(Array(parts)); }

Value style(std::initializer_list<std::pair<std::string, Value>> entries) { return Value(Object(entries)); }

Value props(std::initializer_list<std::pair<std::string, Value>> entries) { return Value(Object(entries)); }

Value const null = Value(host::Null {});

struct Fixture {
    Fixture()
    {
        root.resize(400, 300);
        root.show();
        views->attachRoot(&root);
    }
    QWidget root;
    std::shared_ptr<host::HostViews> views = std::make_shared<host::HostViews>();
};

// Views with a script runtime behind them, attached to a shown root of `size` that is the active
// window, so that keyboard focus and the views' events reach the script.
struct ScriptedFixture {
    explicit ScriptedFixture(QSize size)
    {
        root.resize(size);
        root.show();
        QApplication::setActiveWindow(&root);
        views->attachRoot(&root);
    }
    std::shared_ptr<host::HostViews> views = std::make_shared<host::HostViews>();
    test::ScriptHarness harness { {}, { host::viewsExtension(views) } };
    QWidget root;
};

class CapturedLog final : public platform::Log {
public:
    void write(std::string_view line) override
    {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

}

TEST(HostViews, ABatchBuildsTheTreeAndPlacesWidgetsWhereTheLayoutSays)
{
    Fixture f;
    int passes = f.views->layoutPasses();
    f.views->applyNow({
        op({ "create", 1, "View",
            props({ { "style",
                style({ { "flex", 1 }, { "flexDirection", "row" }, { "padding", 10 }, { "gap", 5 },
                    { "backgroundColor", "#eee" } }) } }) }),
        op({ "create", 2, "View",
            props({ { "style", style({ { "width", 50 }, { "height", 40 }, { "backgroundColor", "red" } }) },
                { "testId", "box" } }) }),
        op({ "create", 3, "View", props({ { "style", style({ { "flex", 1 } }) } }) }),
        op({ "create", 4, "Button", props({ { "title", "Go" } }) }),
        op({ "insert", 0, 1, null }),
        op({ "insert", 1, 2, null }),
        op({ "insert", 1, 4, null }),
        op({ "insert", 1, 3, 4 }),
    });
    EXPECT_EQ(f.views->layoutPasses(), passes + 1) << "one layout pass per batch";
    auto* box = f.views->widget(2);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->objectName(), "box");
    EXPECT_EQ(box->parentWidget(), f.views->widget(1));
    EXPECT_EQ(f.views->widget(1)->geometry(), QRect(0, 0, 400, 300));
    EXPECT_EQ(box->geometry(), QRect(10, 10, 50, 40));
    auto* button = f.views->widget(4);
    // The flexible view fills what the box and the button leave.
    EXPECT_EQ(f.views->widget(3)->geometry().left(), 65);
    EXPECT_EQ(f.views->widget(3)->geometry().right() + 1 + 5, button->geometry().left());
    EXPECT_EQ(button->geometry().right() + 1, 390);
    EXPECT_EQ(static_cast<QPushButton*>(button)->text(), "Go");
    EXPECT_EQ(button->accessibleName(), "Go");
    for (std::int64_t tag : { 1, 2, 3, 4 })
        EXPECT_EQ(f.views->frame(tag).size(), f.views->widget(tag)->size()) << tag;

    // The root container's size is the window's: a resize lays out again.
    f.root.resize(500, 200);
    EXPECT_EQ(f.views->widget(1)->geometry(), QRect(0, 0, 500, 200));
    EXPECT_EQ(button->geometry().right() + 1, 490);
}

TEST(HostViews, UpdatesTouchOnlyTheNodesTheyNameSoFocusAndTextSurvive)
{
    Fixture f;
    QApplication::setActiveWindow(&f.root);
    f.views->applyNow({
        op({ "create", 1, "TextInput", props({ { "value", "typed" }, { "placeholder", "Name" } }) }),
        op({ "create", 2, "Text", props({}) }),
        op({ "create", 3, "#text", props({}) }),
        op({ "text", 3, "count 1" }),
        op({ "insert", 2, 3, null }),
        op({ "insert", 0, 1, null }),
        op({ "insert", 0, 2, null }),
    });
    auto* input = qobject_cast<QLineEdit*>(f.views->widget(1));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->accessibleName(), "Name");
    input->setFocus();
    input->setCursorPosition(2);
    EXPECT_TRUE(input->hasFocus());

    f.views->applyNow(
        { op({ "text", 3, "count 2" }), op({ "props", 2, props({ { "style", style({ { "color", "blue" } }) } }) }),
            op({ "props", 1, props({ { "style", style({ { "backgroundColor", "yellow" } }) } }) }) });
    EXPECT_EQ(f.views->widget(1), input);
    EXPECT_TRUE(input->hasFocus());
    EXPECT_EQ(input->text(), "typed");
    EXPECT_EQ(input->cursorPosition(), 2);
    EXPECT_EQ(static_cast<host::views::TextWidget*>(f.views->widget(2))->text(), "count 2");

    // A controlled value from the script replaces the text; an equal one leaves the cursor be.
    f.views->applyNow({ op({ "props", 1, props({ { "value", "typed" } }) }) });
    EXPECT_EQ(input->cursorPosition(), 2);
    f.views->applyNow(
        { op({ "props", 1, props({ { "value", "new" }, { "maxLength", 3 }, { "type", "password" } }) }) });
    EXPECT_EQ(input->text(), "new");
    EXPECT_EQ(input->maxLength(), 3);
    EXPECT_EQ(input->echoMode(), QLineEdit::Password);
    f.views->applyNow({ op({ "props", 1, props({ { "type", null } }) }) });
    EXPECT_EQ(input->echoMode(), QLineEdit::Normal);
}

TEST(HostViews, AStyleSharedInABatchStylesEachViewThatRefersToItAndChangesStayWithTheirView)
{
    Fixture f;
    auto shared = style({ { "width", 50 }, { "height", 20 }, { "backgroundColor", "red" }, { "marginTop", 2 } });
    f.views->applyNow({
        op({ "style", 1, shared }),
        op({ "create", 1, "View", props({ { "style", 1 } }) }),
        op({ "create", 2, "View", props({ { "style", 1 }, { "testId", "second" } }) }),
        op({ "create", 3, "Text", props({ { "style", 1 } }) }),
        op({ "create", 4, "#text", props({ { "text", "shared" } }) }),
        op({ "insert", 3, 4, null }),
        op({ "insert", 0, 1, null }),
        op({ "insert", 0, 2, null }),
        op({ "insert", 0, 3, null }),
    });
    for (std::int64_t tag : { 1, 2, 3 })
        EXPECT_EQ(f.views->frame(tag).size(), QSize(50, 20)) << tag;
    EXPECT_EQ(f.views->frame(2).top(), 24);
    EXPECT_EQ(f.views->widget(2)->objectName(), "second");
    for (std::int64_t tag : { 1, 2 })
        EXPECT_EQ(static_cast<host::views::BoxWidget*>(f.views->widget(tag))->boxPaint().background, QColor(Qt::red));

    // A change to one view's style starts from the shared keys and leaves the other views alone.
    f.views->applyNow(
        { op({ "props", 2, props({ { "style", style({ { "width", 80 }, { "marginTop", null } }) } }) }) });
    EXPECT_EQ(f.views->frame(2), QRect(0, 22, 80, 20));
    EXPECT_EQ(static_cast<host::views::BoxWidget*>(f.views->widget(2))->boxPaint().background, QColor(Qt::red));
    EXPECT_EQ(f.views->frame(1).size(), QSize(50, 20));
    EXPECT_EQ(f.views->frame(3).size(), QSize(50, 20));

    // The number held for its batch only: a later batch that refers to it without sending it gets
    // no style (and the log says so), and so does a number never sent.
    auto log = std::make_shared<CapturedLog>();
    auto previous = platform::installLog(log);
    f.views->applyNow({
        op({ "create", 5, "View", props({ { "style", 1 } }) }),
        op({ "create", 6, "View", props({ { "style", 9 } }) }),
        op({ "insert", 0, 5, null }),
        op({ "insert", 0, 6, null }),
    });
    platform::installLog(previous);
    EXPECT_EQ(f.views->frame(5).width(), 400);
    EXPECT_EQ(f.views->frame(6).width(), 400);
    std::lock_guard lock(log->mutex);
    ASSERT_EQ(log->lines.size(), 1u) << "once per type and key";
    EXPECT_NE(log->lines[0].find("shared style that was not sent"), std::string::npos);
}

TEST(HostViews, InsertMovesRemoveDestroysTheSubtree)
{
    Fixture f;
    f.views->applyNow({
        op({ "create", 1, "View", props({}) }),
        op({ "create", 2, "View", props({ { "style", style({ { "height", 10 } }) } }) }),
        op({ "create", 3, "View", props({ { "style", style({ { "height", 20 } }) } }) }),
        op({ "create", 4, "View", props({ { "style", style({ { "height", 5 } }) } }) }),
        op({ "insert", 0, 1, null }),
        op({ "insert", 1, 2, null }),
        op({ "insert", 1, 3, null }),
        op({ "insert", 3, 4, null }),
    });
    EXPECT_EQ(f.views->frame(3).top(), 10);
    f.views->applyNow({ op({ "insert", 1, 3, 2 }) });
    EXPECT_EQ(f.views->frame(3).top(), 0);
    EXPECT_EQ(f.views->frame(2).top(), 20);
    EXPECT_EQ(f.views->widget(2)->geometry().top(), 20);

    QPointer<QWidget> grandchild = f.views->widget(4);
    f.views->applyNow({ op({ "remove", 1, 3 }) });
    EXPECT_EQ(f.views->widget(3), nullptr);
    EXPECT_EQ(f.views->widget(4), nullptr);
    EXPECT_EQ(f.views->frame(2).top(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(grandchild.isNull());
}

// The layout reads the views' own tree: a view that moves leaves its old parent laid out again
// without it, a scroll view's content included.
TEST(HostViews, AViewMovedToAnotherParentIsLaidOutInItsNewPlaceAndNoLongerInItsOld)
{
    Fixture f;
    auto box = [](std::int64_t tag, int height) {
        return op({ "create", tag, "View", props({ { "style", style({ { "height", height } }) } }) });
    };
    f.views->applyNow({
        op({ "create", 1, "View", props({}) }),
        op({ "create", 2, "ScrollView", props({ { "style", style({ { "height", 100 } }) } }) }),
        op({ "create", 3, "View", props({}) }),
        box(10, 10),
        box(11, 20),
        box(12, 30),
        box(20, 15),
        box(30, 5),
        op({ "insert", 0, 1, null }),
        op({ "insert", 0, 2, null }),
        op({ "insert", 0, 3, null }),
        op({ "insert", 1, 10, null }),
        op({ "insert", 1, 11, null }),
        op({ "insert", 1, 12, null }),
        op({ "insert", 2, 20, null }),
        op({ "insert", 3, 30, null }),
    });
    auto* scroll = qobject_cast<QScrollArea*>(f.views->widget(2));
    ASSERT_NE(scroll, nullptr);

    struct Place {
        std::int64_t tag;
        std::int64_t parent;
        int top; // in its parent's content
    };
    struct Step {
        char const* what;
        Value move;
        std::vector<Place> places;
        int oldParentHeight; // 1's or 3's height, the scroll view's content's for 2
        std::int64_t oldParent;
    };
    Step const steps[] = {
        { "to another view, before a sibling", op({ "insert", 3, 11, 30 }),
            { { 10, 1, 0 }, { 12, 1, 10 }, { 11, 3, 0 }, { 30, 3, 20 } }, 40, 1 },
        { "into a scroll view's content", op({ "insert", 2, 12, null }), { { 10, 1, 0 }, { 20, 2, 0 }, { 12, 2, 15 } },
            10, 1 },
        { "out of a scroll view's content", op({ "insert", 1, 20, null }),
            { { 12, 2, 0 }, { 10, 1, 0 }, { 20, 1, 10 } }, 30, 2 },
    };
    for (auto const& step : steps) {
        f.views->applyNow({ step.move });
        for (auto const& place : step.places) {
            auto* widget = f.views->widget(place.tag);
            ASSERT_NE(widget, nullptr) << step.what;
            EXPECT_EQ(widget->parentWidget(), place.parent == 2 ? scroll->widget() : f.views->widget(place.parent))
                << step.what << ", view " << place.tag;
            EXPECT_EQ(widget->geometry().top(), place.top) << step.what << ", view " << place.tag;
            if (place.parent != 2) {
                EXPECT_EQ(f.views->frame(place.tag).top() - f.views->frame(place.parent).top(), place.top)
                    << step.what << ", view " << place.tag;
            }
        }
        auto height = step.oldParent == 2 ? scroll->widget()->height() : f.views->widget(step.oldParent)->height();
        EXPECT_EQ(height, step.oldParentHeight) << step.what;
    }
}

TEST(HostViews, NestedTextIsOneParagraphWithStyledSpansAndClampedLines)
{
    Fixture f;
    f.views->applyNow({
        op({ "create", 1, "Text", props({ { "style", style({ { "fontSize", 20 }, { "width", 120 } }) } }) }),
        op({ "create", 2, "#text", props({}) }),
        op({ "create", 3, "Text",
            props({ { "style",
                style({ { "fontWeight", "bold" }, { "color", "#c00" }, { "textTransform", "uppercase" } }) } }) }),
        op({ "create", 4, "#text", props({}) }),
        op({ "text", 2, "Hello " }),
        op({ "text", 4, "world and more words to wrap" }),
        op({ "insert", 3, 4, null }),
        op({ "insert", 1, 2, null }),
        op({ "insert", 1, 3, null }),
        op({ "insert", 0, 1, null }),
    });
    auto* text = static_cast<host::views::TextWidget*>(f.views->widget(1));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(f.views->widget(3), nullptr) << "a span has no widget of its own";
    EXPECT_EQ(text->text(), "Hello WORLD AND MORE WORDS TO WRAP");
    auto wrapped = f.views->frame(1).height();
    EXPECT_GT(wrapped, 2 * 20) << "the paragraph wraps at 120 pixels";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(text)->text(QAccessible::Name), text->text());

    f.views->applyNow({ op({ "props", 1, props({ { "maxLines", 1 } }) }) });
    auto clamped = f.views->frame(1).height();
    EXPECT_LT(clamped, wrapped);
    EXPECT_GT(clamped, 15);

    f.views->applyNow({ op({ "text", 4, "you" }) });
    EXPECT_EQ(text->text(), "Hello YOU");
}

// A Text's own text comes with its create (a fifth element) and changes with text operations on
// the Text itself; it is the paragraph's first run, before its children's, in the Text's look.
TEST(HostViews, ATextsOwnTextComesWithItsCreateAndLeadsItsParagraph)
{
    Fixture f;
    f.views->applyNow({
        op({ "create", 1, "Text", props({}), "Hello " }),
        op({ "create", 2, "Text", props({ { "style", style({ { "textTransform", "uppercase" } }) } }), "world" }),
        op({ "create", 3, "View", props({ { "style", style({ { "height", 10 } }) } }), "ignored" }),
        op({ "insert", 1, 2, null }),
        op({ "insert", 0, 1, null }),
        op({ "insert", 0, 3, null }),
    });
    auto* text = static_cast<host::views::TextWidget*>(f.views->widget(1));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Hello WORLD");
    EXPECT_GT(f.views->frame(1).width(), 0);
    EXPECT_EQ(f.views->frame(3).height(), 10) << "own text on a view that is not a Text is ignored";

    struct Step {
        std::int64_t tag;
        char const* content;
        QString shown;
    };
    for (auto const& step : std::vector<Step> {
             { 2, "you", "Hello YOU" },
             { 1, "", "YOU" },
             { 1, "Bye ", "Bye YOU" },
             { 3, "nothing", "Bye YOU" },
         }) {
        SCOPED_TRACE(step.content);
        f.views->applyNow({ op({ "text", step.tag, step.content }) });
        EXPECT_EQ(text->text(), step.shown);
    }
    f.views->applyNow({ op({ "text", 1, "" }), op({ "text", 2, "" }) });
    EXPECT_EQ(f.views->frame(1).height(), 0) << "a paragraph without text takes no room";
}

// Sizes of one-font paragraphs are shared between widgets: the same words in another font, or
// wrapped narrower than their natural width, are measured anew.
TEST(HostViews, TheSameTextInAnotherFontOrWidthIsMeasuredAnew)
{
    Fixture f;
    Array batch { op({ "create", 1, "View", props({ { "style", style({ { "alignItems", "flex-start" } }) } }) }) };
    struct Case {
        std::int64_t tag;
        double fontSize;
        Value width;
    };
    std::vector<Case> const cases { { 10, 12, null }, { 20, 12, null }, { 30, 24, null }, { 40, 12, Value(40) } };
    for (auto const& c : cases) {
        auto textStyle = Object { { "fontSize", Value(c.fontSize) } };
        if (!c.width.isNull())
            textStyle.set("width", c.width);
        batch.push_back(op({ "create", c.tag, "Text", props({ { "style", Value(textStyle) } }) }));
        batch.push_back(op({ "create", c.tag + 1, "#text", props({ { "text", "the same few words" } }) }));
        batch.push_back(op({ "insert", c.tag, c.tag + 1, null }));
        batch.push_back(op({ "insert", 1, c.tag, null }));
    }
    batch.push_back(op({ "insert", 0, 1, null }));
    f.views->applyNow(batch);
    auto small = f.views->frame(10);
    EXPECT_EQ(f.views->frame(20).size(), small.size());
    EXPECT_GT(f.views->frame(30).width(), small.width());
    EXPECT_GT(f.views->frame(30).height(), small.height());
    EXPECT_EQ(f.views->frame(40).width(), 40);
    EXPECT_GT(f.views->frame(40).height(), small.height()) << "wrapped at 40 pixels";
}

TEST(HostViews, ScrollViewContentIsLaidOutInItsViewportAndScrollsByCommand)
{
    Fixture f;
    Array batch { op({ "create", 1, "ScrollView", props({ { "style", style({ { "height", 100 } }) } }) }),
        op({ "insert", 0, 1, null }) };
    for (int i = 0; i < 20; ++i) {
        batch.push_back(op({ "create", 10 + i, "View", props({ { "style", style({ { "height", 30 } }) } }) }));
        batch.push_back(op({ "insert", 1, 10 + i, null }));
    }
    f.views->applyNow(batch);
    auto* scroll = qobject_cast<QScrollArea*>(f.views->widget(1));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->geometry(), QRect(0, 0, 400, 100));
    EXPECT_EQ(scroll->widget()->height(), 600);
    EXPECT_EQ(f.views->widget(15)->geometry().top(), 150);
    EXPECT_EQ(f.views->widget(15)->parentWidget(), scroll->widget());
    f.views->applyNow({ op({ "command", 1, "scrollTo", props({ { "y", 250 } }) }) });
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 250);
    f.views->applyNow({ op({ "command", 1, "scrollToEnd", props({}) }) });
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 500);
}

TEST(HostViews, ARowThatGoesWithTheFocusLeavesItOnItsScrollAreaWhichDoesNotScroll)
{
    Fixture f;
    QApplication::setActiveWindow(&f.root);
    Array batch { op({ "create", 1, "ScrollView", props({ { "style", style({ { "height", 100 } }) } }) }),
        op({ "insert", 0, 1, null }) };
    // Rows of a button each, as a list keeps them: the focused one is recycled as it scrolls away.
    for (int i = 0; i < 20; ++i) {
        batch.push_back(op({ "create", 100 + i, "View", props({ { "style", style({ { "height", 30 } }) } }) }));
        batch.push_back(op({ "create", 200 + i, "Button", props({ { "title", "Row " + std::to_string(i) } }) }));
        batch.push_back(op({ "insert", 100 + i, 200 + i, null }));
        batch.push_back(op({ "insert", 1, 100 + i, null }));
    }
    f.views->applyNow(batch);
    auto* scroll = qobject_cast<QScrollArea*>(f.views->widget(1));
    ASSERT_NE(scroll, nullptr);
    f.views->widget(202)->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), f.views->widget(202));
    f.views->applyNow({ op({ "command", 1, "scrollTo", props({ { "y", 150 } }) }) });
    f.views->applyNow({ op({ "remove", 1, 102 }) });
    EXPECT_EQ(QApplication::focusWidget(), scroll) << "the focus stays with the list";
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 150) << "and the list stays where it was";
}

TEST(HostViews, ControlsTakeTheirProps)
{
    Fixture f;
    f.views->applyNow({
        op({ "create", 1, "Switch", props({ { "checked", true }, { "aria-label", "Wi-Fi" } }) }),
        op({ "create", 2, "ComboBox",
            props({ { "items",
                        Value(Array { props({ { "label", "One" }, { "value", 1 } }),
                            props({ { "label", "Two" }, { "value", "two" } }) }) },
                { "value", "two" } }) }),
        op({ "create", 3, "Slider", props({ { "value", 5 }, { "min", 0 }, { "max", 10 }, { "step", 1 } }) }),
        op({ "create", 4, "ProgressBar", props({ { "value", 0.25 } }) }),
        op({ "insert", 0, 1, null }),
        op({ "insert", 0, 2, null }),
        op({ "insert", 0, 3, null }),
        op({ "insert", 0, 4, null }),
    });
    auto* check = qobject_cast<QCheckBox*>(f.views->widget(1));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(check->accessibleName(), "Wi-Fi");
    auto* combo = qobject_cast<QComboBox*>(f.views->widget(2));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentIndex(), 1);
    auto* slider = qobject_cast<QSlider*>(f.views->widget(3));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->maximum(), 10);
    EXPECT_EQ(slider->value(), 5);
    EXPECT_EQ(qobject_cast<QProgressBar*>(f.views->widget(4))->value(), 250);
    // Controls are as high as they need and as wide as the column.
    EXPECT_GT(f.views->frame(1).height(), 0);
    EXPECT_EQ(f.views->frame(3).width(), 400);
}

TEST(HostViews, ControlsReportWhatThePersonChanged)
{
    ScriptedFixture f({ 300, 300 });
    auto& views = f.views;
    auto& harness = f.harness;
    harness.run("globalThis.seen = []; __fernwickNative.viewsSetHandler((tag, name, payload) => "
                "tag && name !== 'layout' && seen.push([tag, name, payload]));"
                "__fernwickNative.commitViews(["
                "['create', 1, 'Switch', {checked: false}],"
                "['create', 2, 'ComboBox', {items: [{label: 'One', value: 1}, {label: 'Two', value: 'two'}]}],"
                "['create', 3, 'Slider', {value: 0, min: 10, max: 20, step: 2}],"
                "['create', 4, 'Dialog', {open: true, title: 'Asked'}],"
                "['insert', 0, 1, null], ['insert', 0, 2, null], ['insert', 0, 3, null], ['insert', 0, 4, null]]);");
    ASSERT_TRUE(harness.await("new Promise(r => setTimeout(r, 50))").settled);
    auto* check = qobject_cast<QCheckBox*>(views->widget(1));
    auto* combo = qobject_cast<QComboBox*>(views->widget(2));
    auto* slider = qobject_cast<QSlider*>(views->widget(3));
    ASSERT_TRUE(check && combo && slider);
    check->click();
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    slider->setValue(3);
    auto* dialog = views->widget(4) ? views->node(4)->dialog.data() : nullptr;
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    auto events = harness.await("new Promise(r => setTimeout(() => r(JSON.stringify(seen)), 100))");
    ASSERT_TRUE(events.settled);
    auto text = events.value.asString();
    for (auto const* expected : { R"([1,"change",{"checked":true}])", R"([2,"change",{"value":"two","index":1}])",
             R"([3,"change",{"value":16}])", R"([4,"cancel")" })
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
}

// A text input is the toolkit's control, not a painted box: it still shows its style's
// background and borders, so that light text on a dark field stays readable.
TEST(HostViews, ATextInputPaintsItsStylesBackgroundAndBorders)
{
    Fixture f;
    f.views->applyNow({
        op({ "create", 1, "TextInput",
            props({ { "style",
                style({ { "width", 200 }, { "height", 40 }, { "backgroundColor", "#202020" }, { "color", "#ffffff" },
                    { "borderWidth", 3 }, { "borderColor", "#ff0000" } }) } }) }),
        op({ "create", 2, "TextInput",
            props({ { "multiline", true },
                { "style", style({ { "width", 200 }, { "height", 60 }, { "backgroundColor", "#003300" } }) } }) }),
        op({ "create", 3, "TextInput", props({ { "style", style({ { "width", 200 } }) } }) }),
        op({ "insert", 0, 1, null }),
        op({ "insert", 0, 2, null }),
        op({ "insert", 0, 3, null }),
    });
    QCoreApplication::processEvents();
    auto image = f.views->widget(1)->grab().toImage();
    EXPECT_EQ(image.pixelColor(1, 20), QColor("#ff0000")) << "its border";
    EXPECT_EQ(image.pixelColor(190, 20), QColor("#202020")) << "its background";
    auto multiline = f.views->widget(2)->grab().toImage();
    EXPECT_EQ(multiline.pixelColor(150, 45), QColor("#003300")) << "a multiline input's background";
    EXPECT_TRUE(f.views->widget(3)->styleSheet().isEmpty()) << "an input without paint keeps the desktop's look";

    // The paint goes with the style.
    f.views->applyNow({ op({ "props", 1,
        props({ { "style",
            style({ { "backgroundColor", null }, { "borderWidth", null }, { "borderColor", null },
                { "color", null } }) } }) }) });
    EXPECT_TRUE(f.views->widget(1)->styleSheet().isEmpty());
}

TEST(HostViews, BadStylesAreLoggedOncePerTypeAndKeyAndIgnored)
{
    auto log = std::make_shared<CapturedLog>();
    auto previous = platform::installLog(log);
    {
        Fixture f;
        Array batch;
        for (int i = 1; i <= 3; ++i) {
            batch.push_back(op({ "create", i, "View",
                props({ { "style",
                    style({ { "width", "wide" }, { "colour", "red" }, { "backgroundColor", "notacolour" },
                        { "height", 20 } }) } }) }));
            batch.push_back(op({ "insert", 0, i, null }));
        }
        batch.push_back(op({ "create", 9, "Blob", props({}) }));
        batch.push_back(op({ "insert", 0, 9, null }));
        f.views->applyNow(batch);
        EXPECT_EQ(f.views->frame(3).height(), 20) << "the good keys still apply";
        EXPECT_EQ(f.views->frame(3).width(), 400);
        ASSERT_NE(f.views->widget(9), nullptr) << "an unknown type is shown as a View";
    }
    platform::installLog(previous);
    std::lock_guard lock(log->mutex);
    auto count = [&](std::string const& needle) {
        return std::count_if(log->lines.begin(), log->lines.end(),
            [&](auto const& line) { return line.find(needle) != std::string::npos; });
    };
    EXPECT_EQ(count("View: the style width cannot be \"wide\""), 1);
    EXPECT_EQ(count("View: unknown style colour"), 1);
    EXPECT_EQ(count("View: the style backgroundColor cannot be \"notacolour\""), 1);
    EXPECT_EQ(count("unknown view type \"Blob\""), 1);
}

TEST(HostViews, OperationsBeforeTheRootIsAttachedWaitAndMalformedOnesAreIgnored)
{
    auto views = std::make_shared<host::HostViews>();
    views->applyNow({ op({ "create", 1, "View", props({ { "style", style({ { "flex", 1 } }) } }) }),
        op({ "insert", 0, 1, null }) });
    EXPECT_EQ(views->widget(1), nullptr);
    QWidget root;
    root.resize(100, 100);
    views->attachRoot(&root);
    ASSERT_NE(views->widget(1), nullptr);
    EXPECT_EQ(views->widget(1)->geometry(), QRect(0, 0, 100, 100));
    views->applyNow({ Value("not an array"), op({}), op({ 5 }), op({ "create" }), op({ "insert", 99, 1, null }),
        op({ "insert", 1, 1, null }), op({ "insert", 1, 0, null }), op({ "props", 42, props({}) }),
        op({ "remove", 7, 1 }), op({ "unknown", 1 }), op({ "command", 1, "fly", props({}) }), op({ "text", 1, 5 }) });
    EXPECT_EQ(views->widget(1)->geometry(), QRect(0, 0, 100, 100));
}

TEST(HostViews, EventsReachTheScript)
{
    ScriptedFixture f({ 300, 200 });
    auto& views = f.views;
    auto& harness = f.harness;
    harness.run("globalThis.seen = []; __fernwickNative.viewsSetHandler((tag, name, payload) => seen.push([tag, "
                "name, payload]));"
                "__fernwickNative.commitViews(["
                "['create', 1, 'MouseArea', {style: {height: 50}, onPointerDown: true}],"
                "['create', 2, 'TextInput', {onFocus: true}],"
                "['create', 3, 'View', {style: {height: 10}, onLayout: true}],"
                "['create', 4, 'TextInput', {}],"
                "['insert', 0, 1, null], ['insert', 0, 2, null], ['insert', 0, 3, null], ['insert', 0, 4, null]]);");
    auto result
        = harness.await("new Promise(r => setTimeout(() => r(seen.filter(e => e[1] === 'layout').length), 50))");
    ASSERT_TRUE(result.settled);
    auto* pressable = views->widget(1);
    ASSERT_NE(pressable, nullptr);
    QTest::mouseClick(pressable, Qt::LeftButton, {}, QPoint(10, 10));
    auto* input = views->widget(2);
    input->setFocus();
    QTest::keyClicks(input, "hi");
    views->widget(4)->setFocus();
    auto events = harness.await("new Promise(r => setTimeout(() => r(JSON.stringify(seen)), 100))");
    ASSERT_TRUE(events.settled);
    auto text = events.value.asString();
    EXPECT_NE(text.find("[1,\"pointerDown\""), std::string::npos) << text;
    EXPECT_NE(text.find("[1,\"click\""), std::string::npos) << text;
    EXPECT_EQ(text.find("[1,\"pointerUp\""), std::string::npos) << "no onPointerUp handler, no event: " << text;
    EXPECT_NE(text.find("[2,\"focus\""), std::string::npos) << text;
    EXPECT_NE(text.find("[2,\"blur\""), std::string::npos) << text;
    EXPECT_NE(text.find("[4,\"focus\""), std::string::npos) << "focus crosses without onFocus: " << text;
    EXPECT_NE(text.find("[2,\"change\",{\"text\":\"hi\"}]"), std::string::npos) << text;
    EXPECT_NE(text.find("[3,\"layout\",{\"x\":0,\"y\":"), std::string::npos) << text;
    EXPECT_NE(text.find("[0,\"windowSize\",{\"width\":300,\"height\":200}]"), std::string::npos) << text;
    EXPECT_NE(text.find("[0,\"appearance\""), std::string::npos) << text;
}

TEST(HostViews, ScreenReadersSeeTextAsTextAndMouseAreasAsButtonsTheyCanPress)
{
    ScriptedFixture f({ 300, 300 });
    auto& views = f.views;
    auto& harness = f.harness;
    harness.run("globalThis.seen = []; __fernwickNative.viewsSetHandler((tag, name) => tag && seen.push(tag + name));"
                "__fernwickNative.commitViews(["
                "['create', 1, 'Text', {}], ['create', 2, '#text', {text: 'first line\\nsecond → 42'}],"
                "['insert', 1, 2, null],"
                "['create', 3, 'Text', {'aria-label': 'Total'}], ['create', 4, '#text', {}],"
                "['text', 4, '42 €'], ['insert', 3, 4, null],"
                "['create', 5, 'MouseArea', {'aria-label': 'Open', onClick: true, style: {height: 20}}],"
                "['create', 6, 'MouseArea', {'aria-label': 'Closed', disabled: true, onClick: true}],"
                "['create', 7, 'View', {testId: 'plain', style: {height: 20}}],"
                "['create', 8, 'MouseArea', {testId: 'counter', onClick: true}], ['create', 9, 'Text', {}],"
                "['create', 10, '#text', {text: 'Pressed 0 times'}], ['insert', 9, 10, null],"
                "['insert', 8, 9, null],"
                "['create', 11, 'MouseArea', {testId: 'bare', onClick: true, style: {height: 20}}],"
                "['create', 12, 'ScrollView', {role: 'list', 'aria-label': 'Notes', style: {height: 40}}],"
                "['create', 13, 'View', {role: 'listitem', style: {height: 20}}], ['insert', 12, 13, null],"
                "['insert', 0, 1, null], ['insert', 0, 3, null], ['insert', 0, 5, null], ['insert', 0, 6, null],"
                "['insert', 0, 7, null], ['insert', 0, 8, null], ['insert', 0, 11, null], ['insert', 0, 12, null]]);");
    auto committed = harness.await("new Promise(r => setTimeout(() => r(true), 50))");
    ASSERT_TRUE(committed.settled);

    struct Case {
        std::int64_t tag;
        QAccessible::Role role;
        QString name;
        bool pressable;
    };
    for (auto const& c : std::vector<Case> {
             { 1, QAccessible::StaticText, "first line\nsecond → 42", false },
             { 3, QAccessible::StaticText, "Total", false },
             { 5, QAccessible::Button, "Open", true },
             { 6, QAccessible::Button, "Closed", false },
             { 7, QAccessible::Client, "plain", false },
             // Without a label a pressable is read as the text it shows, and by its test id only
             // when it shows none.
             { 8, QAccessible::Button, "Pressed 0 times", true },
             { 11, QAccessible::Button, "bare", true },
             // A list and its rows say so.
             { 12, QAccessible::List, "Notes", false },
             { 13, QAccessible::ListItem, "", false },
         }) {
        SCOPED_TRACE(c.tag);
        auto* widget = views->widget(c.tag);
        ASSERT_NE(widget, nullptr);
        auto* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), c.role);
        EXPECT_EQ(accessible->text(QAccessible::Name), c.name);
        auto* actions = accessible->actionInterface();
        bool canPress = actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(canPress, c.pressable);
        EXPECT_EQ(accessible->state().disabled, c.tag == 6);
    }

    // A reader's press reaches the script as the keyboard's does; a disabled one's does not.
    QAccessible::queryAccessibleInterface(views->widget(5))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QAccessible::queryAccessibleInterface(views->widget(6))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    auto events = harness.await("new Promise(r => setTimeout(() => r(seen.join(' ')), 50))");
    ASSERT_TRUE(events.settled);
    EXPECT_EQ(events.value.asString(), "5click");
}

TEST(Colour, ParsesTheFormsScriptsWrite)
{
    struct Case {
        char const* text;
        std::optional<QColor> colour;
    };
    Case const cases[] = {
        { "red", QColor(255, 0, 0) },
        { "RebeccaPurple", QColor(102, 51, 153) },
        { "transparent", QColor(0, 0, 0, 0) },
        { "#0f8", QColor(0, 255, 136) },
        { "#0f88", QColor(0, 255, 136, 136) },
        { "#102030", QColor(16, 32, 48) },
        { "#10203040", QColor(16, 32, 48, 64) },
        { "rgb(1, 2, 3)", QColor(1, 2, 3) },
        { "rgba(255, 0, 0, 0.5)", QColor(255, 0, 0, 128) },
        { "rgb(100%, 0%, 0%)", QColor(255, 0, 0) },
        { "hsl(120, 100%, 50%)", QColor(0, 255, 0) },
        { "hsla(240, 100%, 50%, 0.25)", QColor(0, 0, 255, 64) },
        { "#12", std::nullopt },
        { "#ggg", std::nullopt },
        { "rgb(1, 2)", std::nullopt },
        { "hsl(1, 2, 3)", std::nullopt },
        { "notacolour", std::nullopt },
        { "", std::nullopt },
    };
    for (auto const& c : cases) {
        auto parsed = host::parseColour(c.text);
        ASSERT_EQ(parsed.has_value(), c.colour.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->rgba(), c.colour->rgba()) << c.text;
        }
    }
}

TEST(HostViews, AHiddenModalCoversNothingAndAShownOneOpensOverTheWindow)
{
    // The views are made before the window first shows, as at start-up: nothing hidden may keep
    // a default size and cover the page.
    QWidget root;
    root.resize(400, 300);
    auto views = std::make_shared<host::HostViews>();
    views->attachRoot(&root);
    views->applyNow({
        op({ "create", 1, "View", props({ { "style", style({ { "flex", 1 } }) } }) }),
        op({ "create", 2, "Button", props({ { "title", "Under" } }) }),
        op({ "create", 3, "Dialog", props({ { "open", false }, { "title", "Asked" } }) }),
        op({ "create", 4, "Button", props({ { "title", "Inside" } }) }),
        op({ "create", 5, "View", props({ { "style", style({ { "display", "none" }, { "height", 50 } }) } }) }),
        op({ "insert", 0, 1, null }),
        op({ "insert", 1, 2, null }),
        op({ "insert", 1, 3, null }),
        op({ "insert", 3, 4, null }),
        op({ "insert", 1, 5, null }),
    });
    root.show();
    QCoreApplication::processEvents();
    auto* under = views->widget(2);
    ASSERT_NE(under, nullptr);
    EXPECT_FALSE(views->widget(3)->isVisible()) << "the hidden Dialog's place in the page";
    EXPECT_FALSE(views->widget(5)->isVisible()) << "a display:none view";
    auto centre = under->mapTo(&root, under->rect().center());
    EXPECT_EQ(root.childAt(centre), under) << "nothing lies over the button beneath the Dialog";
    auto* inside = views->widget(4);
    ASSERT_NE(inside, nullptr);
    auto* dialog = qobject_cast<QDialog*>(inside->window());
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());

    views->applyNow({ op({ "props", 3, props({ { "open", true } }) }) });
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(inside->isVisible());
    EXPECT_EQ(dialog->parentWidget(), root.window()) << "a dialog of the main window";
    EXPECT_EQ(dialog->windowTitle(), "Asked");

    views->applyNow({ op({ "props", 3, props({ { "open", false } }) }) });
    EXPECT_FALSE(dialog->isVisible());

    // A Dialog that arrives shown (as one mounted by `{open && <Dialog open>}`) opens at a size of
    // its own: its window reaches the screen.
    views->applyNow({
        op({ "create", 6, "Dialog", props({ { "open", true }, { "title", "Arrived shown" } }) }),
        op({ "create", 7, "Button", props({ { "title", "Inside too" } }) }),
        op({ "insert", 6, 7, null }),
        op({ "insert", 1, 6, null }),
    });
    QCoreApplication::processEvents();
    auto* shown = qobject_cast<QDialog*>(views->widget(7)->window());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    ASSERT_NE(shown->windowHandle(), nullptr);
    EXPECT_TRUE(shown->windowHandle()->isVisible()) << "the dialog's window is on the screen";
    EXPECT_GE(shown->width(), 200);
    EXPECT_EQ(views->widget(7)->width(), shown->width()) << "its content is laid out at its width";
}

TEST(HostViews, TabReachesAMouseAreaOrAButtonAndSpaceOrEnterPressesIt)
{
    ScriptedFixture f({ 300, 200 });
    auto& views = f.views;
    auto& harness = f.harness;
    harness.run("globalThis.presses = {2: 0, 5: 0}; __fernwickNative.viewsSetHandler((tag, name) => {"
                "  if (name === 'click') presses[tag]++; });"
                "__fernwickNative.commitViews(["
                "['create', 1, 'TextInput', {}], ['create', 2, 'MouseArea', {style: {height: 40}, onClick: true}],"
                "['create', 3, 'Text', {}], ['create', 4, '#text', {}], ['text', 4, 'Go'],"
                "['create', 5, 'Button', {title: 'Save'}],"
                "['insert', 3, 4, null], ['insert', 2, 3, null], ['insert', 0, 1, null], ['insert', 0, 2, null],"
                "['insert', 0, 5, null]]);");
    ASSERT_TRUE(harness.await("new Promise(r => setTimeout(() => r(true), 50))").settled);
    auto* input = views->widget(1);
    auto* pressable = views->widget(2);
    auto* button = views->widget(5);
    ASSERT_TRUE(input && pressable && button);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        char const* name;
    };
    Case const cases[] = {
        { Qt::Key_Space, Qt::NoModifier, "Space" },
        { Qt::Key_Return, Qt::NoModifier, "Return" },
        { Qt::Key_Enter, Qt::KeypadModifier, "keypad Enter" },
    };
    int expected = 0;
    for (auto const& c : cases) {
        input->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(input, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), pressable) << "Tab from the text input, before " << c.name;
        QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
        QTest::keyClick(pressable, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), button) << "Tab from the pressable, before " << c.name;
        QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
        ++expected;
        // A button shows itself pressed for a moment before it reports the press.
        auto presses = harness.await("new Promise(r => setTimeout(() => r(presses[2] + ' ' + presses[5]), 300))");
        ASSERT_TRUE(presses.settled);
        EXPECT_EQ(presses.value.asString(), std::to_string(expected) + " " + std::to_string(expected)) << c.name;
    }
    // Enter with a modifier is not a press: it may be a shortcut of the window.
    QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
    auto presses = harness.await("new Promise(r => setTimeout(() => r(presses[5]), 300))");
    ASSERT_TRUE(presses.settled);
    EXPECT_EQ(presses.value.asDouble(), expected);
    // A disabled MouseArea is skipped by Tab and ignores the keys.
    harness.run("__fernwickNative.commitViews([['props', 2, {disabled: true}]]);");
    ASSERT_TRUE(harness.await("new Promise(r => setTimeout(() => r(true), 50))").settled);
    EXPECT_EQ(pressable->focusPolicy(), Qt::NoFocus);
}

namespace {

// Images over HTTP and HTTPS from the loopback servers of the network tests; the HTTPS one has a
// certificate from a test authority that only this process trusts, the untrusted one from an
// authority nobody trusts.
class HostViewsNetworkImages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { net = std::make_unique<test::TrustedNetServers>(); }
    static void TearDownTestSuite() { net.reset(); }

    static std::string http(std::string const& path)
    {
        return "http://127.0.0.1:" + std::to_string(net->servers.http) + path;
    }
    static std::string https(std::string const& path)
    {
        return "https://localhost:" + std::to_string(net->servers.https) + path;
    }
    static std::string untrusted(std::string const& path)
    {
        return "https://localhost:" + std::to_string(net->servers.untrusted) + path;
    }

    static inline std::unique_ptr<test::TrustedNetServers> net;
};

Value image(std::int64_t tag, std::string const& source, std::string const& objectFit = "cover")
{
    return op({ "create", tag, "Image",
        props({ { "src", Value(source) }, { "objectFit", Value(objectFit) },
            { "style", style({ { "width", 40 }, { "height", 40 } }) }, { "onLoad", true }, { "onError", true } }) });
}

}

TEST_F(HostViewsNetworkImages, LoadThroughTheNetworkThreadOrSayWhyNot)
{
    ScriptedFixture f({ 400, 300 });
    auto& views = f.views;
    auto& harness = f.harness;
    harness.run("globalThis.seen = {}; __fernwickNative.viewsSetHandler((tag, name, payload) => {"
                "  if (name === 'load' || name === 'error') seen[tag] = name + ' ' + JSON.stringify(payload); });");
    struct Case {
        std::string source;
        std::string event; // what the script hears, or the start of it
        QColor colour; // of the loaded picture
    };
    std::vector<Case> const cases {
        { http("/image/8x4"), "load {\"width\":8,\"height\":4}", Qt::red },
        { https("/image/6x3?rgb=00ff00"), "load {\"width\":6,\"height\":3}", Qt::green },
        // A redirect is followed.
        { http("/redirect/302?to=/image/5x5?rgb=0000ff"), "load {\"width\":5,\"height\":5}", Qt::blue },
        { http("/status/404"),
            "error {\"message\":\"The image " + http("/status/404") + " could not be loaded: HTTP 404 Not Found\"}",
            {} },
        { http("/status/200"),
            "error {\"message\":\"The image " + http("/status/200") + " is not an image (text/plain): ", {} },
        { untrusted("/image/2x2"),
            "error {\"message\":\"The image " + untrusted("/image/2x2")
                + " could not be loaded: TLS verification failed",
            {} },
        { "http://", "error {\"message\":\"The image address http:// is not valid\"}", {} },
    };
    Array batch;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto tag = static_cast<std::int64_t>(i + 1);
        batch.push_back(image(tag, cases[i].source));
        batch.push_back(op({ "insert", 0, tag, null }));
    }
    views->applyNow(batch);
    auto result = harness.await("new Promise(r => { const t = setInterval(() => { if (Object.keys(seen).length === "
            + std::to_string(cases.size()) + ") { clearInterval(t); r(JSON.stringify(seen)); } }, 20); })",
        std::chrono::seconds(30));
    ASSERT_TRUE(result.settled) << "every image loads or fails";
    auto seen = result.value.asString();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto const& expected = cases[i];
        auto key = "\"" + std::to_string(i + 1) + "\":\"";
        auto at = seen.find(key);
        ASSERT_NE(at, std::string::npos) << expected.source << "\n" << seen;
        // The event as the script has it, quotes escaped inside the JSON of `seen`.
        auto escaped = QString::fromStdString(expected.event).replace("\"", "\\\"").toStdString();
        EXPECT_EQ(seen.compare(at + key.size(), escaped.size(), escaped), 0) << expected.source << "\n"
                                                                             << seen.substr(at, 300);
        auto const& picture
            = static_cast<host::views::ImageWidget*>(views->widget(static_cast<std::int64_t>(i + 1)))->image();
        if (expected.colour.isValid()) {
            ASSERT_FALSE(picture.isNull()) << expected.source;
            EXPECT_EQ(picture.pixelColor(0, 0), expected.colour) << expected.source;
        } else {
            EXPECT_TRUE(picture.isNull()) << expected.source;
        }
    }

    // The fitting modes are those of any image: the 8 x 4 picture in a 40 x 40 box.
    auto* first = views->widget(1);
    auto middleTop = [&] { return first->grab().toImage().pixelColor(20, 2); };
    EXPECT_EQ(middleTop(), QColor(Qt::red)) << "cover fills the box";
    views->applyNow({ op({ "props", 1, props({ { "objectFit", "contain" } }) }) });
    EXPECT_NE(middleTop(), QColor(Qt::red)) << "contain leaves bands above and below";
}

TEST_F(HostViewsNetworkImages, ANewSourceOrARemovedViewCancelsTheDownload)
{
    Fixture f;
    auto running
        = [](int count) { return QTest::qWaitFor([&] { return host::net::Download::running() == count; }, 5000); };
    // The server holds /hang for ten seconds without answering.
    f.views->applyNow({ image(1, http("/hang")), op({ "insert", 0, 1, null }) });
    ASSERT_TRUE(running(1));
    f.views->applyNow({ op({ "props", 1, props({ { "src", Value(http("/image/3x3")) } }) }) });
    auto* widget = static_cast<host::views::ImageWidget*>(f.views->widget(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !widget->image().isNull(); }, 5000));
    EXPECT_EQ(widget->image().size(), QSize(3, 3));
    EXPECT_TRUE(running(0)) << "the first source's download was cancelled";

    f.views->applyNow({ image(2, https("/hang")), op({ "insert", 0, 2, null }) });
    ASSERT_TRUE(running(1));
    f.views->applyNow({ op({ "remove", 0, 2 }) });
    EXPECT_TRUE(running(0)) << "the removed view's download was cancelled";
}
