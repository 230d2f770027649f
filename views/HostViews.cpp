#include "views/HostViews.h"

#include "host/Queues.h"
#include "platform/Log.h"
#include "views/KeyEvents.h"
#include "views/ViewNode.h"
#include "views/ViewType.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>
#include <set>

namespace fernwick::host {

namespace views {

    // Watches the root container: its size and the desktop's colours.
    class RootWatcher final : public QObject {
    public:
        explicit RootWatcher(HostViews& host)
            : m_host(host)
        {
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Resize) {
                m_host.layoutNow();
                if (m_host.m_scriptSeen)
                    m_host.sendWindowEvents(false);
            } else if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
                && m_host.m_scriptSeen) {
                m_host.sendWindowEvents(false);
            }
            return QObject::eventFilter(watched, event);
        }

    private:
        HostViews& m_host;
    };

}

using views::ViewNode;

namespace {

    Object rectPayload(layout::Rect const& rect)
    {
        return Object { { "x", Value(rect.x) }, { "y", Value(rect.y) }, { "width", Value(rect.width) },
            { "height", Value(rect.height) } };
    }

    // The commands of the view protocol; a view type runs those that mean something for it.
    bool isProtocolCommand(std::string const& name)
    {
        static std::set<std::string> const names { "focus", "blur", "scrollTo", "scrollToEnd", "clear", "selectAll" };
        return names.contains(name);
    }

}

HostViews::HostViews()
{
    auto root = std::make_unique<ViewNode>();
    root->type = "root";
    m_nodes.emplace(0, std::move(root));
}

HostViews::~HostViews()
{
    if (m_root && m_watcher)
        m_root->removeEventFilter(m_watcher.get());
    for (auto& [tag, node] : m_nodes) {
        if (node->dialog)
            delete node->dialog.data();
    }
}

void HostViews::attachRoot(QWidget* root)
{
    m_root = root;
    m_rootAttached = true;
    auto* rootNode = node(0);
    rootNode->widget = root;
    rootNode->container = root;
    if (root) {
        m_watcher = std::make_unique<views::RootWatcher>(*this);
        root->installEventFilter(m_watcher.get());
    }
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    applyNow(waiting);
}

void HostViews::setMenuBar(QMenuBar* bar)
{
    m_menuBar = bar;
    // A MenuBar that came first fills the bar now.
    for (auto& [tag, at] : m_nodes) {
        if (at->type == "MenuBar" && at->widget)
            at->viewType->childrenChanged(*this, *at);
    }
}

ViewNode* HostViews::node(std::int64_t tag) const
{
    auto found = m_nodes.find(tag);
    return found == m_nodes.end() ? nullptr : found->second.get();
}

QWidget* HostViews::widget(std::int64_t tag) const
{
    auto* found = node(tag);
    return found && found->tag != 0 ? found->widget.data() : nullptr;
}

QRect HostViews::frame(std::int64_t tag) const
{
    auto* target = node(tag);
    if (!target)
        return {};
    double x = 0, y = 0;
    for (auto* at = target; at && at->tag != 0; at = at->parent) {
        x += at->layout.layout().x;
        y += at->layout.layout().y;
    }
    auto const& rect = target->layout.layout();
    return QRect(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
        static_cast<int>(std::lround(rect.width)), static_cast<int>(std::lround(rect.height)));
}

void HostViews::applyNow(Array const& operations)
{
    if (!m_rootAttached) {
        m_waiting.insert(m_waiting.end(), operations.begin(), operations.end());
        return;
    }
    if (!m_root)
        return;
    m_inBatch = true;
    // A batch makes at most one node per operation: the table grows once, not step by step.
    m_nodes.reserve(m_nodes.size() + operations.size());
    for (auto const& operation : operations) {
        auto const* parts = operation.array();
        if (!parts || parts->empty() || !(*parts)[0].isString())
            continue;
        auto const& name = (*parts)[0].asString();
        auto tagAt = [&](std::size_t i) {
            return i < parts->size() && (*parts)[i].isNumber() ? static_cast<std::int64_t>((*parts)[i].asDouble()) : -1;
        };
        auto objectAt = [&](std::size_t i) -> Object const& {
            static Object const empty;
            return i < parts->size() && (*parts)[i].isObject() ? (*parts)[i].asObject() : empty;
        };
        static Value const none = Value(Null {});
        auto valueAt = [&](std::size_t i) -> Value const& { return i < parts->size() ? (*parts)[i] : none; };
        if (name == "style") {
            defineStyle(tagAt(1), objectAt(2));
        } else if (name == "create" && parts->size() >= 3 && (*parts)[2].isString()) {
            create(tagAt(1), (*parts)[2].asString(), objectAt(3), valueAt(4));
        } else if (name == "props") {
            if (auto* target = node(tagAt(1)); target && target->tag != 0)
                setProps(*target, objectAt(2), false);
        } else if (name == "text") {
            if (auto* target = node(tagAt(1)); target && valueAt(2).isString())
                setText(*target, valueAt(2).asString());
        } else if (name == "insert") {
            insert(tagAt(1), tagAt(2), valueAt(3));
        } else if (name == "remove") {
            removeChild(tagAt(1), tagAt(2));
        } else if (name == "command" && parts->size() >= 3 && (*parts)[2].isString()) {
            command(tagAt(1), (*parts)[2].asString(), objectAt(3));
        }
    }
    m_inBatch = false;
    // Shared styles hold for their batch; the views that use one keep it.
    m_sharedStyles.clear();
    layoutNow();
    // The script is running once its first batch arrives: it hears the window's size then.
    bool first = !m_scriptSeen && !operations.empty();
    m_scriptSeen = m_scriptSeen || first;
    if (m_scriptSeen)
        sendWindowEvents(first);
}

void HostViews::warnOnce(std::string const& type, std::string const& key, std::string const& message)
{
    if (m_warned.insert(type + "\n" + key).second)
        platform::log(type + ": " + message);
}

void HostViews::sendEvent(std::int64_t tag, std::string name, Value payload)
{
    if (tag != 0) {
        auto* target = node(tag);
        if (!target)
            return;
        // Frequent events cross only to a view whose script listens for them. Focus and blur
        // always cross: they are rare, and the script's views answer isFocused() from them.
        static std::map<std::string, char const*> const optional {
            { "layout", "onLayout" },
            { "scroll", "onScroll" },
            { "pointerEnter", "onPointerEnter" },
            { "pointerLeave", "onPointerLeave" },
            { "keyDown", "onKeyDown" },
            { "keyUp", "onKeyUp" },
            { "pointerDown", "onPointerDown" },
            { "pointerUp", "onPointerUp" },
        };
        if (auto found = optional.find(name); found != optional.end() && !target->handles(found->second))
            return;
    }
    if (m_eventSink)
        m_eventSink(tag, std::move(name), std::move(payload));
}

void HostViews::sendWindowEvents(bool force)
{
    if (!m_root)
        return;
    auto size = m_root->size();
    if (force || size != m_sentSize) {
        m_sentSize = size;
        sendEvent(
            0, "windowSize", Value(Object { { "width", Value(size.width()) }, { "height", Value(size.height()) } }));
    }
    auto scheme = QApplication::palette().color(QPalette::Window).lightness() < 128 ? "dark" : "light";
    if (force || scheme != m_sentScheme) {
        m_sentScheme = scheme;
        sendEvent(0, "appearance", Value(Object { { "colorScheme", Value(std::string(scheme)) } }));
    }
}

// ---- creating views and giving them props

void HostViews::defineStyle(std::int64_t id, Object const& style)
{
    auto shared = std::make_shared<views::SharedStyle>();
    for (auto const& [key, value] : style) {
        if (!value.isAbsent())
            shared->keys.emplace(key, value);
    }
    m_sharedStyles[id] = std::move(shared);
}

void HostViews::create(std::int64_t tag, std::string const& type, Object const& props, Value const& content)
{
    if (tag <= 0 || m_nodes.contains(tag))
        return;
    auto owned = std::make_unique<ViewNode>();
    auto& created = *owned;
    created.tag = tag;
    created.type = type;
    created.viewType = views::findViewType(type);
    if (!created.viewType) {
        warnOnce(type, "", "unknown view type \"" + type + "\", shown as a View");
        created.type = "View";
        created.viewType = views::findViewType(created.type);
    }
    m_nodes.emplace(tag, std::move(owned));
    // A Text's own text (its runs come before its children's) comes with its create.
    if (created.type == "Text" && content.isString())
        created.text = content.asString();
    if (created.type == "#text") {
        // A raw text node's first content comes with it; later ones in "text" operations.
        if (auto const* text = props.find("text"); text && text->isString())
            created.text = text->asString();
        return;
    }
    // Children may arrive before the view has a widget: their layout root exists from the start.
    if (created.viewType->hasContentTree()) {
        created.contentRoot = std::make_unique<views::ViewBox>(created, views::ViewBox::Part::Content);
        m_contentOwners.insert(tag);
    }
    setProps(created, props, true);
}

views::ParsedStyle HostViews::parseStyle(ViewNode const& node, std::map<std::string, Value> const& style)
{
    layout::Style defaults;
    node.viewType->styleDefaults(defaults);
    return views::parseStyle(std::move(defaults), style,
        [&](std::string const& key, std::string const& message) { warnOnce(node.type, key, message); });
}

void HostViews::setProps(ViewNode& target, Object const& props, bool replace, bool newWidget)
{
    // A new widget takes everything the node already has: its props and its computed style.
    replace = replace || newWidget;
    if (replace && !newWidget) {
        target.props.clear();
        target.style.clear();
        target.sharedStyle.reset();
    }
    bool styleChanged = mergeProps(target, props) || replace;

    // Style: layout keys to the view's box, paint keys to the painter, text keys kept for text.
    if (styleChanged && !newWidget) {
        views::ParsedStyle parsed;
        if (auto* shared = target.sharedStyle.get()) {
            auto found = shared->parsed.find(target.type);
            if (found == shared->parsed.end())
                found = shared->parsed.emplace(target.type, parseStyle(target, shared->keys)).first;
            parsed = found->second;
        } else {
            parsed = parseStyle(target, target.style);
        }
        target.layout.setStyle(parsed.layout);
        target.textStyle = std::move(parsed.text);
        target.paint = parsed.paint;
        target.opacity = parsed.opacity;
    }

    // Contents of the paragraph this node belongs to, when it is text.
    if (target.isText()) {
        auto* paragraph = &paragraphChanged(target);
        if (paragraph != &target) {
            // A span's own widget never exists; its paragraph rebuilds on the next layout pass.
            return;
        }
    }
    auto* widget = target.widget.data();
    if (!widget)
        return;
    if (styleChanged)
        styleWidget(target);
    views::PropChanges const changes { props, replace, styleChanged };
    if (changes.touched("testId"))
        widget->setObjectName(target.string("testId"));
    // A menu part's widget only holds its place: its action takes the props (a MenuItem's role is
    // what it does, not what screen readers see).
    if (target.viewType->isMenuPart()) {
        target.viewType->applyProps(*this, target, changes);
        // Hidden as a view is hidden (a suspended tree): its entry leaves the menu's sight.
        if (changes.styleChanged && target.action)
            target.action->setVisible(target.layout.style().display != layout::Display::None);
        return;
    }
    if (changes.touched("role") && !views::setAccessibleRole(widget, target.string("role")))
        warnOnce(target.type, "role " + target.string("role").toStdString(),
            "unknown role \"" + target.string("role").toStdString() + "\"; the view keeps its own");
    target.viewType->applyProps(*this, target, changes);
    // Keys cross only for a view whose script handles them; once asked for, its widget reports
    // them for as long as it lives (the events stop at sendEvent without a handler).
    if (!target.watchingKeys && (target.handles("onKeyDown") || target.handles("onKeyUp"))) {
        target.watchingKeys = true;
        views::watchKeys(widget, views::ViewEvents(*this, target.tag));
    }

    // The accessible name: the label, else what the control shows, else its test id. The host's
    // own boxes (views, pressables, paragraphs, images) are named by their accessible interface
    // when no label is set, from their text or test id, so that a list of them does not make an
    // accessibility object per row while no reader asks.
    QString name = target.string("aria-label");
    if (!dynamic_cast<views::BoxWidget*>(widget)) {
        if (name.isEmpty())
            name = target.string("title");
        if (name.isEmpty())
            name = target.string("placeholder");
        if (name.isEmpty())
            name = target.string("testId");
    }
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

bool HostViews::mergeProps(ViewNode& target, Object const& props)
{
    bool styleChanged = false;
    for (auto const& [key, value] : props) {
        if (key != "style") {
            if (value.isAbsent())
                target.props.erase(key);
            else
                target.props[key] = value;
            continue;
        }
        styleChanged = true;
        if (value.isNumber()) {
            // A shared style of this batch: the view uses its keys until a change comes.
            target.style.clear();
            target.sharedStyle.reset();
            if (auto found = m_sharedStyles.find(static_cast<std::int64_t>(value.asDouble()));
                found != m_sharedStyles.end())
                target.sharedStyle = found->second;
            else
                warnOnce(target.type, "style", "the style refers to a shared style that was not sent; it is ignored");
        } else if (value.isObject()) {
            // Changes apply to the keys the view has, shared ones included.
            if (target.sharedStyle) {
                target.style = target.sharedStyle->keys;
                target.sharedStyle.reset();
            }
            for (auto const& [styleKey, styleValue] : value.asObject()) {
                if (styleValue.isAbsent())
                    target.style.erase(styleKey);
                else
                    target.style[styleKey] = styleValue;
            }
        } else if (value.isAbsent()) {
            target.style.clear();
            target.sharedStyle.reset();
        }
    }
    return styleChanged;
}

namespace {

    QString cssColour(QColor const& colour)
    {
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(colour.red())
            .arg(colour.green())
            .arg(colour.blue())
            .arg(colour.alphaF());
    }

    // A text input's own style sheet for its style's background, borders and corners (and its
    // text colour, which a style sheet would otherwise take from the desktop); empty when the
    // style paints none of them, so that it keeps the desktop's look.
    QString inputStyleSheet(views::BoxPaint const& paint, std::optional<QColor> const& text)
    {
        bool const rounded = paint.radius != std::array<double, 4> {};
        if (paint.paintsNothing() && !rounded)
            return {};
        static constexpr std::array<char const*, 4> sides { "left", "top", "right", "bottom" };
        static constexpr std::array<char const*, 4> corners { "top-left", "top-right", "bottom-right", "bottom-left" };
        QString rule = QStringLiteral("background-color: %1;").arg(cssColour(paint.background));
        for (std::size_t side = 0; side < sides.size(); ++side)
            rule += QStringLiteral(" border-%1: %2px %3 %4;")
                        .arg(QLatin1String(sides[side]))
                        .arg(paint.borderWidth[side])
                        .arg(paint.borderStyle == Qt::DashLine     ? QStringLiteral("dashed")
                                : paint.borderStyle == Qt::DotLine ? QStringLiteral("dotted")
                                                                   : QStringLiteral("solid"))
                        .arg(cssColour(paint.borderColour[side]));
        for (std::size_t corner = 0; corner < corners.size(); ++corner)
            rule += QStringLiteral(" border-%1-radius: %2px;")
                        .arg(QLatin1String(corners[corner]))
                        .arg(paint.radius[corner]);
        if (text)
            rule += QStringLiteral(" color: %1;").arg(cssColour(*text));
        return QStringLiteral("QLineEdit, QPlainTextEdit { %1 }").arg(rule);
    }

}

void HostViews::styleWidget(ViewNode& target)
{
    auto* widget = target.widget.data();
    if (auto* box = dynamic_cast<views::BoxWidget*>(widget))
        box->setPaint(target.paint);
    // A text input is the toolkit's own control: it paints its style's background, borders and
    // corners through a style sheet (white text on the desktop's white field was unreadable).
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget)) {
        auto sheet = inputStyleSheet(target.paint, target.textStyle.colour);
        if (sheet != widget->styleSheet())
            widget->setStyleSheet(sheet);
    }
    if (target.opacity < 1) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(widget);
            widget->setGraphicsEffect(effect);
        }
        effect->setOpacity(target.opacity);
    } else if (widget->graphicsEffect()) {
        widget->setGraphicsEffect(nullptr);
    }
    auto const& text = target.textStyle;
    if (!target.isText() && (text.colour || text.size || text.family || text.weight)) {
        widget->setFont(views::fontOf(text, QApplication::font()));
        if (text.colour) {
            auto palette = widget->palette();
            palette.setColor(QPalette::Text, *text.colour);
            palette.setColor(QPalette::ButtonText, *text.colour);
            palette.setColor(QPalette::WindowText, *text.colour);
            widget->setPalette(palette);
        }
    }
}

ViewNode& HostViews::paragraphChanged(ViewNode& text)
{
    auto* paragraph = &text;
    while (paragraph->parent && paragraph->parent->isText())
        paragraph = paragraph->parent;
    paragraph->layout.markDirty();
    if (!paragraph->paragraphQueued) {
        paragraph->paragraphQueued = true;
        m_changedParagraphs.push_back(paragraph->tag);
    }
    return *paragraph;
}

void HostViews::setText(ViewNode& target, std::string text)
{
    if ((target.type != "#text" && !target.isText()) || target.text == text)
        return;
    target.text = std::move(text);
    if (target.isText())
        paragraphChanged(target);
    else if (target.parent && target.parent->isText())
        paragraphChanged(*target.parent);
}

// ---- the tree

void HostViews::realise(ViewNode& target)
{
    // Made under its parent's container: a widget reparented after it is made resolves its font,
    // palette and window again and hears of the change.
    auto* widget = target.viewType->create(*this, target, target.parent ? target.parent->container.data() : nullptr);
    target.widget = widget;
    if (!target.container)
        target.container = widget;
    // Everything the node was given so far, now that it has a widget.
    setProps(target, {}, true, true);
    for (auto* child : target.children) {
        if (child->isSpan() || !target.container)
            continue;
        if (!child->widget) {
            realise(*child);
        } else if (child->widget->parentWidget() != target.container) {
            child->widget->setParent(target.container);
            child->shown.reset();
            child->placed.reset();
        }
    }
    if (!target.children.empty())
        target.viewType->childrenChanged(*this, target);
}

void HostViews::insert(std::int64_t parentTag, std::int64_t childTag, Value const& beforeTag)
{
    auto* parent = node(parentTag);
    auto* child = node(childTag);
    if (!parent || !child || child == parent || child->tag == 0)
        return;
    for (auto* at = parent; at; at = at->parent) {
        if (at == child)
            return; // a view cannot go under itself
    }
    ViewNode* before = beforeTag.isNumber() ? node(static_cast<std::int64_t>(beforeTag.asDouble())) : nullptr;
    if (before == child)
        return;
    // The layout reads this tree: the box the child leaves is laid out again, as is the child's
    // box wherever it goes.
    auto* leftBox = child->layout.parent();
    auto* oldParent = child->parent;
    if (child->parent) {
        auto& siblings = child->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    }
    auto position
        = before ? std::find(parent->children.begin(), parent->children.end(), before) : parent->children.end();
    parent->children.insert(position, child);
    bool wasDetached = child->parent != parent;
    child->parent = parent;
    if (leftBox)
        leftBox->markDirty();

    if (child->isSpan() || parent->isText()) {
        // Text inside text: part of the paragraph, no widget, no box in the layout.
        child->layout.setMeasureFunction({});
        if (child->widget) {
            child->widget->hide();
            child->widget->deleteLater();
            child->widget = nullptr;
        }
        paragraphChanged(*parent);
        return;
    }

    // A view gets its widget once it is under one that has a widget: a subtree made before it
    // enters the tree gets its widgets top-down when it does, each made once under its parent.
    if (!child->widget && parent->container)
        realise(*child);
    child->layout.markDirty();
    if (parent->container && child->widget) {
        stackWidget(*parent, *child, wasDetached);
        if (parent->viewType)
            parent->viewType->childrenChanged(*this, *parent);
    }
    if (oldParent && oldParent != parent && oldParent->viewType && oldParent->widget)
        oldParent->viewType->childrenChanged(*this, *oldParent);
}

// The child's widget goes under the parent's container, stacked in child order (later ones on
// top).
void HostViews::stackWidget(ViewNode& parent, ViewNode& child, bool wasDetached)
{
    auto* widget = child.widget.data();
    if (widget->parentWidget() != parent.container)
        widget->setParent(parent.container);
    QWidget* above = nullptr;
    for (auto it = std::find(parent.children.begin(), parent.children.end(), &child) + 1; it != parent.children.end();
         ++it) {
        if ((*it)->widget && (*it)->widget->parentWidget() == parent.container) {
            above = (*it)->widget;
            break;
        }
    }
    if (above)
        widget->stackUnder(above);
    else if (!wasDetached)
        widget->raise();
    child.shown.reset();
    child.placed.reset();
}

void HostViews::removeChild(std::int64_t parentTag, std::int64_t childTag)
{
    auto* parent = node(parentTag);
    auto* child = node(childTag);
    if (!parent || !child || child->parent != parent)
        return;
    destroy(child);
}

namespace {

    // A view that goes while it holds the focus hands it to the scroll area around it, which does
    // not scroll for that, or else lets it go. Left to itself the toolkit passes the focus along the
    // tab chain, and a scroll area scrolls to whatever takes it: a list that recycles its focused
    // row would jump to the next row that takes focus, and recycle that one in turn.
    void keepFocusNear(QWidget* leaving)
    {
        auto* focused = QApplication::focusWidget();
        if (!focused || (focused != leaving && !leaving->isAncestorOf(focused)))
            return;
        for (auto* above = leaving->parentWidget(); above && !above->isWindow(); above = above->parentWidget()) {
            if (auto* scroll = qobject_cast<QAbstractScrollArea*>(above); scroll && scroll->isVisible()) {
                scroll->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
        focused->clearFocus();
    }

}

void HostViews::destroy(ViewNode* target)
{
    auto* formerParent = target->parent;
    if (target->parent) {
        // The box the view leaves is laid out again without it.
        if (auto* leftBox = target->layout.parent())
            leftBox->markDirty();
        auto& siblings = target->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), target), siblings.end());
        if (target->isSpan())
            paragraphChanged(*target->parent);
        target->parent = nullptr;
    }
    if (target->widget) {
        keepFocusNear(target->widget.data());
        target->widget->hide();
        target->widget->deleteLater();
    }
    std::vector<ViewNode*> pending { target };
    std::vector<std::int64_t> tags;
    while (!pending.empty()) {
        auto* at = pending.back();
        pending.pop_back();
        tags.push_back(at->tag);
        if (at->dialog) {
            at->dialog->hide();
            at->dialog->deleteLater();
        }
        for (auto* child : at->children)
            pending.push_back(child);
    }
    // Children first, so that a node's parent, which its box reads, outlives it.
    for (auto it = tags.rbegin(); it != tags.rend(); ++it) {
        m_contentOwners.erase(*it);
        m_nodes.erase(*it);
    }
    if (formerParent && formerParent->viewType && formerParent->widget)
        formerParent->viewType->childrenChanged(*this, *formerParent);
}

void HostViews::command(std::int64_t tag, std::string const& name, Object const& args)
{
    auto* target = node(tag);
    if (!target || !target->widget)
        return;
    if (name == "focus")
        target->widget->setFocus(Qt::OtherFocusReason);
    else if (name == "blur")
        target->widget->clearFocus();
    else if (!target->viewType->command(*this, *target, name, args) && !isProtocolCommand(name))
        warnOnce(target->type, "command " + name, "unknown command \"" + name + "\"");
}

// ---- layout and placement

void HostViews::scheduleLayout()
{
    if (m_layoutScheduled || m_inBatch)
        return;
    m_layoutScheduled = true;
    std::weak_ptr<HostViews> weak = weak_from_this();
    MainQueue::async([weak] {
        if (auto views = weak.lock(); views && views->m_layoutScheduled)
            views->layoutNow();
    });
}

void HostViews::layoutNow()
{
    m_layoutScheduled = false;
    if (!m_root)
        return;
    ++m_layoutPasses;
    // Paragraphs whose text or spans changed are rebuilt first: their size feeds the layout.
    for (auto tag : std::exchange(m_changedParagraphs, {})) {
        auto* paragraph = node(tag);
        if (!paragraph)
            continue;
        paragraph->paragraphQueued = false;
        if (paragraph->isText() && paragraph->widget)
            paragraph->viewType->rebuild(*paragraph);
    }
    // A change inside a scroll view's or modal's own layout tree resizes the view itself (and
    // so, for one inside another, the outer one's tree: repeated until nothing changes).
    for (bool changed = true; changed;) {
        changed = false;
        for (auto tag : m_contentOwners) {
            auto* owner = node(tag);
            if (owner && owner->contentRoot->isDirty() && !owner->layout.isDirty()) {
                owner->layout.markDirty();
                changed = true;
            }
        }
    }
    auto* root = node(0);
    layout::calculateLayout(root->layout, m_root->width(), m_root->height());
    placeWidgets(*root, 0, 0);
}

void HostViews::placeWidgets(ViewNode& at, double originX, double originY)
{
    for (auto* child : at.children) {
        if (!child->widget || child->isSpan())
            continue;
        auto const& rect = child->layout.layout();
        double x = originX + rect.x, y = originY + rect.y;
        auto left = std::lround(x), top = std::lround(y);
        QRect geometry(static_cast<int>(left - std::lround(originX)), static_cast<int>(top - std::lround(originY)),
            static_cast<int>(std::lround(x + rect.width) - left), static_cast<int>(std::lround(y + rect.height) - top));
        auto* widget = child->widget.data();
        auto const& type = *child->viewType;
        bool hidden = child->layout.style().display == layout::Display::None || !type.inPage();
        if (geometry != child->placed) {
            widget->setGeometry(geometry);
            child->placed = geometry;
        }
        // Shown after its children are placed and shown: a widget shown into a visible parent
        // does the work of showing on its own, one shown last shows its whole subtree in one go.
        auto show = [&] {
            if (child->shown != !hidden) {
                widget->setVisible(!hidden);
                child->shown = !hidden;
            }
        };
        if (child->handles("onLayout") && (!child->reported || !(*child->reported == rect))) {
            child->reported = rect;
            sendEvent(child->tag, "layout", Value(rectPayload(rect)));
        }
        if (hidden && type.inPage()) {
            show();
            continue;
        }
        if (type.hasContentTree()) {
            // Its children are laid out in its own tree, from its content's origin.
            type.layOutContent(*child, geometry);
            placeWidgets(*child, 0, 0);
        } else if (child->childrenOrigin != QPointF(x, y) || child->childrenPlacements != child->layout.placements()) {
            placeWidgets(*child, x, y);
            child->childrenOrigin = QPointF(x, y);
            child->childrenPlacements = child->layout.placements();
        }
        show();
    }
}

}
