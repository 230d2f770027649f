#pragma once

// What the menu parts share (MenuBar, Menu, MenuItem, MenuSeparator and Shortcut, one file each
// under views/types/). They are nodes of the views' tree like any view, so that they come and go,
// change and report in the same batches and events, but they take no room: each holds its place
// with a widget that is never shown and that owns what the part is on the desktop (a QAction, a
// QMenu, a QShortcut), which goes with it.
//
// A Menu inside a MenuBar or a Menu is an entry there; a Menu anywhere else is the context menu of
// the view it is in, shown where the person asks for it (right button, the Menu key) there or in
// any view inside it that has no context menu of its own.

#include <QObject>

#include <functional>
#include <string>

class QAction;
class QWidget;

namespace fernwick::host {
class HostViews;
}

namespace fernwick::host::views {

struct ViewNode;

// The widget a menu part holds its place in the tree with.
[[nodiscard]] QWidget* menuPlaceholder(QWidget* parent);

// Runs `undo` when it is destroyed (with the widget it belongs to).
class OnDestroy final : public QObject {
public:
    OnDestroy(QObject* parent, std::function<void()> undo)
        : QObject(parent)
        , m_undo(std::move(undo))
    {
    }
    ~OnDestroy() override
    {
        if (m_undo)
            m_undo();
    }
    OnDestroy(OnDestroy const&) = delete;
    OnDestroy& operator=(OnDestroy const&) = delete;

private:
    std::function<void()> m_undo;
};

// Makes `target` (a QMenu or a QMenuBar) hold the actions of the node's children, in their order,
// after the actions in `leading`.
void showChildActions(QWidget& target, ViewNode const& node, QList<QAction*> const& leading = {});

// The standard items a MenuItem's `role` names: quit, about, and the editing ones, which act on
// the control that has the keyboard focus (cut, copy, paste, undo, redo, selectAll).
enum class ItemRole { None, Quit, About, Cut, Copy, Paste, Undo, Redo, SelectAll, Unknown };
[[nodiscard]] ItemRole itemRole(std::string const& name);
// Whether the role can act now (an editing role: whether the focused control can do it).
[[nodiscard]] bool roleAvailable(ItemRole role);
// Does what the role says; `window` is the one the About box opens over.
void runRole(ItemRole role, QWidget* window);

// A MenuItem's action learns its role, and whether the script disabled it, so that the menu it is
// in can tell, as it opens, which editing items can act.
inline constexpr char const* roleProperty = "fernwickMenuRole";
inline constexpr char const* disabledProperty = "fernwickMenuDisabled";

}
