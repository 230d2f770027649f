#pragma once

// Renders the script's views into Qt widgets: the tree of view nodes, one layout pass per batch,
// and the widgets placed. The view protocol between the script's renderer and this side (the
// operations, host types, props, styles and events) is written once, in
// docs/reference/view-protocol.md.

#include "host/Value.h"
#include "layout/FlexLayout.h"

#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace fernwick::host {

namespace views {
    struct ViewNode;
    struct ParsedStyle;
    struct SharedStyle;
    class RootWatcher;
}

// The tree of the script's views, their styles and their placement; each view type's own widget
// and props are in views/types/ (views/ViewType.h).

class HostViews final : public std::enable_shared_from_this<HostViews> {
public:
    // Where events go: to the script of the runtime the views serve. Callable from any thread.
    using EventSink = std::function<void(std::int64_t tag, std::string name, Value payload)>;

    HostViews();
    ~HostViews();
    HostViews(HostViews const&) = delete;
    HostViews& operator=(HostViews const&) = delete;

    // Main thread: `root` shows the script's views. Operations that arrive before it is attached
    // wait for it; a root destroyed later makes them do nothing.
    void attachRoot(QWidget* root);

    // Main thread: where events go from now on (the views' extension sets it when its runtime
    // installs it). Without one, events go nowhere.
    void setEventSink(EventSink sink) { m_eventSink = std::move(sink); }

    // Main thread: the window's menu bar, which a MenuBar of the script fills (the menus the bar
    // has until then come back when the script's MenuBar goes). Null: a MenuBar shows nothing.
    void setMenuBar(QMenuBar* bar);
    [[nodiscard]] QMenuBar* menuBar() const { return m_menuBar; }

    // Main thread: carries out one batch, then lays the views out once.
    void applyNow(Array const& operations);

    // Main thread: the widget of a tag (null for raw text and spans), for tests.
    [[nodiscard]] QWidget* widget(std::int64_t tag) const;
    // Main thread: the layout rectangle of a tag relative to the root container, for tests.
    [[nodiscard]] QRect frame(std::int64_t tag) const;
    // Main thread: the number of layout passes so far, for tests.
    [[nodiscard]] int layoutPasses() const { return m_layoutPasses; }

    // Main thread: lays out and places the views (after a batch, a resize, an image load).
    void layoutNow();
    // Main thread: lays out and places the views in a later turn, unless a batch is being applied
    // (its end lays them out).
    void scheduleLayout();
    // Sends an event to the script.
    void sendEvent(std::int64_t tag, std::string name, Value payload = Value(Object {}));
    // Logs a problem with a prop once per host type and key.
    void warnOnce(std::string const& type, std::string const& key, std::string const& message);
    // The node of a tag (0: the root container), or null.
    [[nodiscard]] views::ViewNode* node(std::int64_t tag) const;

private:
    friend class views::RootWatcher;

    void create(std::int64_t tag, std::string const& type, Object const& props, Value const& content);
    // A shared style of the batch being applied, under its number.
    void defineStyle(std::int64_t id, Object const& style);
    // What style keys mean for the node's type; bad keys and values are logged once.
    views::ParsedStyle parseStyle(views::ViewNode const& node, std::map<std::string, Value> const& style);
    // Merges `props` into the node (all of them when `replace`) and gives them to its widget;
    // `newWidget`: the node's widget was just made and takes what the node already has.
    void setProps(views::ViewNode& node, Object const& props, bool replace, bool newWidget = false);
    // Merges `props` into the node's props and style keys; true when the style changed.
    bool mergeProps(views::ViewNode& node, Object const& props);
    // Gives the node's widget its paint, opacity and (for controls) font and text colour.
    void styleWidget(views::ViewNode& node);
    void setText(views::ViewNode& node, std::string text);
    // Marks the paragraph that `text` (a Text or a span of one) belongs to for rebuilding; returns it.
    views::ViewNode& paragraphChanged(views::ViewNode& text);
    // Makes the widget of a node that entered the tree under a widget, then its children's.
    void realise(views::ViewNode& node);
    void insert(std::int64_t parentTag, std::int64_t childTag, Value const& beforeTag);
    void stackWidget(views::ViewNode& parent, views::ViewNode& child, bool wasDetached);
    void removeChild(std::int64_t parentTag, std::int64_t childTag);
    void destroy(views::ViewNode* node);
    void command(std::int64_t tag, std::string const& name, Object const& args);
    void placeWidgets(views::ViewNode& node, double x, double y);
    void sendWindowEvents(bool force);

    QPointer<QWidget> m_root;
    QPointer<QMenuBar> m_menuBar;
    bool m_rootAttached = false;
    Array m_waiting;
    std::unordered_map<std::int64_t, std::unique_ptr<views::ViewNode>> m_nodes;
    std::unordered_map<std::int64_t, std::shared_ptr<views::SharedStyle>> m_sharedStyles; // this batch's
    EventSink m_eventSink;
    std::set<std::string> m_warned;
    // Paragraphs to rebuild before the next layout, each once (its node says it is queued).
    std::vector<std::int64_t> m_changedParagraphs;
    std::set<std::int64_t> m_contentOwners; // scroll views and modals: their own layout trees
    std::unique_ptr<views::RootWatcher> m_watcher;
    bool m_layoutScheduled = false;
    bool m_inBatch = false;
    bool m_scriptSeen = false;
    int m_layoutPasses = 0;
    QSize m_sentSize;
    std::string m_sentScheme;
};

}
