#pragma once

// One host view type ("View", "Button", "Image", ...): how its widget is made, how it takes its
// props, what it does when placed and which commands it runs. Each type lives in a file of its
// own under views/types/ and has one row in the table of views/ViewType.cpp; the tree, the
// styles and the placement that all views share stay in views/HostViews.cpp.

#include "host/Value.h"
#include "layout/FlexLayout.h"
#include "views/ViewWidgets.h"

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace fernwick::host {
class HostViews;
}

namespace fernwick::host::views {

struct ViewNode;

// The props a node was just given.
struct PropChanges {
    Object const& props; // those that came with this change
    bool all; // the widget is new or the props were replaced: every prop counts as changed
    bool styleChanged;

    [[nodiscard]] bool touched(char const* key) const { return all || props.contains(key); }
};

class ViewType {
public:
    virtual ~ViewType() = default;

    // The type's layout style before the view's own style applies.
    virtual void styleDefaults(layout::Style&) const { }
    // Whether the children are laid out in a tree of their own (the node holds its root from its
    // create on), sized by layOutContent.
    [[nodiscard]] virtual bool hasContentTree() const { return false; }
    // Whether the widget takes a place in the page (a Dialog's content is a dialog of its own).
    [[nodiscard]] virtual bool inPage() const { return true; }
    // Whether the view is part of a menu or a shortcut (views/Menus.h): no box in the layout, and
    // a widget that only holds its place in the tree and owns its actions.
    [[nodiscard]] virtual bool isMenuPart() const { return false; }

    // Main thread: makes the node's widget under `parent`. Sets the node's container when the
    // children's widgets go elsewhere, and the layout's measure function for a widget that has a
    // size of its own.
    virtual QWidget* create(HostViews& views, ViewNode& node, QWidget* parent) const = 0;
    // Main thread: gives the widget the props that changed.
    virtual void applyProps(HostViews&, ViewNode&, PropChanges const&) const { }
    // Main thread, before a layout pass, for a node queued by HostViews (a Text whose paragraph
    // changed): remakes what the widget shows from the node and its children.
    virtual void rebuild(ViewNode&) const { }
    // Main thread: once the view has its rectangle, lays out its content tree (hasContentTree).
    virtual void layOutContent(ViewNode&, QRect) const { }
    // Main thread: a child came, went or moved (and once the widget is made, for the children it
    // already has).
    virtual void childrenChanged(HostViews&, ViewNode&) const { }
    // Main thread: runs a command of the view protocol; false when the type has no such command.
    virtual bool command(HostViews&, ViewNode&, std::string const&, Object const&) const { return false; }
};

// The type of a host type name; null when there is none.
[[nodiscard]] ViewType const* findViewType(std::string_view name);

// Sends the events of one view, for as long as its views live: what the widgets' signals call,
// at any later time. Main thread.
class ViewEvents {
public:
    ViewEvents(HostViews& views, std::int64_t tag);

    void send(char const* name, Value payload = Value(Object {})) const;
    // The views and the node, while both exist; the pointer keeps the views alive.
    [[nodiscard]] std::shared_ptr<HostViews> views() const { return m_views.lock(); }
    [[nodiscard]] ViewNode* node(HostViews& views) const;
    // The form the widgets of views/ViewWidgets.h report in: an event without a payload.
    [[nodiscard]] Report report() const;

private:
    std::weak_ptr<HostViews> m_views;
    std::int64_t m_tag;
};

// Lays the widget out at its size hint.
void measureBySizeHint(ViewNode& node, QWidget* widget);
// Reports the control's focus, blur, pointerEnter and pointerLeave.
void watchControl(QWidget* control, ViewEvents const& events);

}
