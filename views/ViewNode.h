#pragma once

// A node of the views' tree (views/HostViews.cpp keeps the tree): what the script gave a view,
// its box in the layout and its widget. The view types (views/ViewType.h) read and fill it. The
// layout reads the same tree through the views' boxes (ViewBox), so there is no second one.

#include "host/Value.h"
#include "layout/FlexLayout.h"
#include "views/ImageLoader.h"
#include "views/ViewStyle.h"
#include "views/ViewWidgets.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QShortcut>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fernwick::host::views {

class ViewType;
struct ViewNode;

// A view's box in the layout, through which the layout reads the views' tree: its children are
// its view's. A view whose children are laid out in a tree of their own (a ScrollView's or a
// Dialog's content) has two boxes: its frame, a leaf in its parent's tree, and the root of its
// content's tree. Text inside a Text, which its paragraph measures as a whole, and raw text take
// no part in the layout.
class ViewBox final : public layout::Box {
public:
    enum class Part { Frame, Content };

    ViewBox(ViewNode& view, Part part)
        : m_view(view)
        , m_part(part)
    {
    }

    [[nodiscard]] std::size_t childCount() const override;
    [[nodiscard]] layout::Box* child(std::size_t index) const override;
    [[nodiscard]] layout::Box* parent() const override;

private:
    ViewNode& m_view;
    Part const m_part;
};

// A style the script sent once in a batch ("style" operation) for the views of that batch that
// share it: its keys, and what they mean for each host type, worked out once for the first view
// of that type that uses it.
struct SharedStyle {
    std::map<std::string, Value> keys;
    std::map<std::string, ParsedStyle, std::less<>> parsed;
};

struct ViewNode {
    std::int64_t tag = 0;
    std::string type;
    ViewType const* viewType = nullptr; // null for the root container
    ViewBox layout { *this, ViewBox::Part::Frame };
    // The style keys: its own, or those of a shared style while it has one and no changes.
    std::map<std::string, Value> style;
    std::shared_ptr<SharedStyle> sharedStyle;
    std::map<std::string, Value> props;
    ViewNode* parent = nullptr;
    std::vector<ViewNode*> children;
    QPointer<QWidget> widget;
    QPointer<QWidget> container; // where the children's widgets live
    QPointer<QDialog> dialog; // Dialog
    QPointer<QAction> action; // a menu part's entry in the menu it is in (a Menu's own menu action)
    QPointer<QMenu> menu; // Menu
    QPointer<QShortcut> shortcut; // Shortcut
    std::unique_ptr<ViewBox> contentRoot; // ScrollView and Dialog: their children's layout root
    std::string text; // #text
    TextStyle textStyle;
    BoxPaint paint;
    double opacity = 1;
    std::vector<Value> pickerValues;
    // What the widget was last given; unset until it is placed under its current parent (a
    // widget never explicitly hidden would otherwise appear with its parent's first show).
    std::optional<bool> shown;
    bool settingValue = false;
    bool watchingKeys = false; // its widget reports keyDown and keyUp
    bool paragraphQueued = false; // in HostViews::m_changedParagraphs
    std::optional<QRect> placed;
    // Where the children were placed from, and after which layout of this node: while both
    // stay, the children's widgets are where they should be.
    std::optional<QPointF> childrenOrigin;
    std::uint64_t childrenPlacements = 0;
    std::optional<layout::Rect> reported;
    std::unique_ptr<ImageLoad> imageLoad; // an Image's source on its way

    [[nodiscard]] bool isText() const { return type == "Text"; }
    [[nodiscard]] bool isSpan() const { return type == "#text" || (isText() && parent && parent->isText()); }
    [[nodiscard]] bool handles(char const* handler) const
    {
        auto found = props.find(handler);
        return found != props.end() && found->second.isBool() && found->second.asBool();
    }
    [[nodiscard]] Value const* prop(char const* key) const
    {
        auto found = props.find(key);
        return found == props.end() ? nullptr : &found->second;
    }
    [[nodiscard]] bool flag(char const* key, bool fallback = false) const
    {
        auto const* value = prop(key);
        return value && value->isBool() ? value->asBool() : fallback;
    }
    [[nodiscard]] std::optional<double> number(char const* key) const
    {
        auto const* value = prop(key);
        return value ? value->number() : std::nullopt;
    }
    [[nodiscard]] QString string(char const* key) const
    {
        auto const* value = prop(key);
        return value && value->isString() ? QString::fromStdString(value->asString()) : QString();
    }
    // The box whose children are this node's children's boxes.
    [[nodiscard]] ViewBox& childLayout() { return contentRoot ? *contentRoot : layout; }
};

}
