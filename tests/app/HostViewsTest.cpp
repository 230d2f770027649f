// The host views turn the script's view operations into widgets.

#include "host/views/HostViews.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace fernwick;
using host::Array;
using host::Object;
using host::Value;

namespace {

// Packs one operation as the views expect it: an array with the operation's name, then usually a
// view id and its arguments.
Value op(std::initializer_list<Value> parts)
{
    return Value(Array(parts));
}

// Reads the layout and not the widget's child list, because the layout's order is the order on
// screen. Items without a widget, such as spacers, are passed over. The container must already
// have a layout.
std::vector<QWidget*> layoutChildren(QWidget* container)
{
    std::vector<QWidget*> children;
    auto* layout = container->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (auto* widget = layout->itemAt(i)->widget())
            children.push_back(widget);
    }
    return children;
}

}

TEST(HostViews, CreatesOrdersUpdatesAndRemovesViews)
{
    QWidget root;
    auto views = std::make_shared<host::HostViews>();
    views->attachRoot(&root);
    // The children are listed as 3, 2, 4 although they were created as 2, 3, 4, so the order check
    // below cannot pass on creation order alone.
    views->applyNow({
        op({ "create", 1, "View", Value(Object { { "style", Value(Object { { "flexDirection", "row" }, { "gap", 4 } }) } }) }),
        op({ "create", 2, "Text", Value(Object { { "text", "hello" } }) }),
        op({ "create", 3, "Button", Value(Object { { "title", "Go" } }) }),
        op({ "create", 4, "TextInput", Value(Object { { "value", "typed" }, { "placeholder", "hint" } }) }),
        op({ "children", 1, Value(Array { 3, 2, 4 }) }),
        op({ "root", 1 }),
    });
    auto* container = views->widget(1);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(layoutChildren(container), (std::vector<QWidget*> { views->widget(3), views->widget(2), views->widget(4) }));
    EXPECT_EQ(qobject_cast<QBoxLayout*>(container->layout())->direction(), QBoxLayout::LeftToRight);
    EXPECT_EQ(container->layout()->spacing(), 4);
    EXPECT_EQ(qobject_cast<QPushButton*>(views->widget(3))->text(), "Go");
    EXPECT_EQ(qobject_cast<QLineEdit*>(views->widget(4))->placeholderText(), "hint");

    // A new list of children replaces the old one. Views 3 and 4 leave the layout but are not
    // destroyed: 3 is put back below and 4 is still found at the end.
    views->applyNow({ op({ "update", 2, Value(Object { { "text", "changed" } }) }), op({ "children", 1, Value(Array { 2 }) }) });
    EXPECT_EQ(qobject_cast<QLabel*>(views->widget(2))->text(), "changed");
    EXPECT_EQ(layoutChildren(container), (std::vector<QWidget*> { views->widget(2) }));

    // Removing a view forgets its children too.
    views->applyNow({ op({ "children", 1, Value(Array { 2, 3 }) }), op({ "remove", 1 }) });
    EXPECT_EQ(views->widget(1), nullptr);
    EXPECT_EQ(views->widget(2), nullptr);
    EXPECT_EQ(views->widget(3), nullptr);
    // View 4 was no longer a child of view 1 when that was removed, so it stays.
    EXPECT_NE(views->widget(4), nullptr);
}

TEST(HostViews, OperationsBeforeTheRootIsAttachedWaitForIt)
{
    auto views = std::make_shared<host::HostViews>();
    views->applyNow({ op({ "create", 1, "Text", Value(Object { { "text", "early" } }) }), op({ "root", 1 }) });
    // No widget exists yet. The waiting operations are carried out within attachRoot itself, as
    // the check after it runs no event loop.
    EXPECT_EQ(views->widget(1), nullptr);
    QWidget root;
    views->attachRoot(&root);
    ASSERT_NE(views->widget(1), nullptr);
    EXPECT_EQ(layoutChildren(&root), (std::vector<QWidget*> { views->widget(1) }));
}

TEST(HostViews, MalformedOperationsAreIgnored)
{
    QWidget root;
    auto views = std::make_shared<host::HostViews>();
    views->attachRoot(&root);
    // In order: no array, an empty one, a number for the name, a missing id, children for an
    // unknown view, an update and a removal of unknown views, and an unknown name. They go in one
    // batch, so none may throw, and none may leave a widget behind.
    views->applyNow({ Value("not an array"), op({}), op({ 5 }), op({ "create" }), op({ "children", 99, Value(Array { 1 }) }),
        op({ "update", 42, Value(Object {}) }), op({ "remove", 7 }), op({ "unknown", 1 }) });
    EXPECT_TRUE(root.findChildren<QWidget*>().empty());
}
