// "Menu": a menu titled `title` (greyed out when `disabled`) of the MenuItems, MenuSeparators and
// Menus inside it, in their order. Inside a MenuBar it is one of the bar's menus, inside a Menu a
// submenu; inside any other view it is that view's context menu, which the right button or the
// Menu key opens over the view and the views inside it (one of them with a context menu of its
// own shows that one instead).

#include "views/HostViews.h"
#include "views/Menus.h"
#include "views/ViewNode.h"
#include "views/ViewType.h"

#include <QMenu>
#include <QPointer>

namespace fernwick::host::views::types {

namespace {

    bool isMenuContainer(ViewNode const* node) { return node && (node->type == "MenuBar" || node->type == "Menu"); }

    // The editing items of `menu` (its submenus' too) show, as it opens, whether they can act on
    // the control that has the focus; once it closes they take the script's state again.
    void enableRolesWhileOpen(QMenu* menu)
    {
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
            for (auto* action : menu->actions()) {
                auto const role = action->property(roleProperty);
                if (role.isValid() && !action->property(disabledProperty).toBool())
                    action->setEnabled(roleAvailable(static_cast<ItemRole>(role.toInt())));
            }
        });
        QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
            for (auto* action : menu->actions()) {
                if (action->property(roleProperty).isValid())
                    action->setEnabled(!action->property(disabledProperty).toBool());
            }
        });
    }

    // The context menu of `target`: shown where the person asks for one over it.
    void offerOver(QWidget* target, QMenu* menu, QWidget* placeholder)
    {
        auto const policy = target->contextMenuPolicy();
        target->setContextMenuPolicy(Qt::CustomContextMenu);
        QPointer<QWidget> guardedTarget(target);
        QPointer<QMenu> guardedMenu(menu);
        QObject::connect(target, &QWidget::customContextMenuRequested, menu, [guardedTarget, guardedMenu](QPoint at) {
            if (guardedTarget && guardedMenu && !guardedMenu->isEmpty())
                guardedMenu->popup(guardedTarget->mapToGlobal(at));
        });
        // The view gets back its own context menu (a text input's) when this one goes.
        new OnDestroy(placeholder, [guardedTarget, policy] {
            if (guardedTarget)
                guardedTarget->setContextMenuPolicy(policy);
        });
    }

    class Menu final : public ViewType {
    public:
        [[nodiscard]] bool inPage() const override { return false; }
        [[nodiscard]] bool isMenuPart() const override { return true; }

        QWidget* create(HostViews&, ViewNode& node, QWidget* parent) const override
        {
            auto* placeholder = menuPlaceholder(parent);
            auto* menu = new QMenu(placeholder);
            node.menu = menu;
            enableRolesWhileOpen(menu);
            if (isMenuContainer(node.parent))
                node.action = menu->menuAction();
            else if (node.parent && node.parent->widget)
                offerOver(node.parent->widget, menu, placeholder);
            return placeholder;
        }

        void applyProps(HostViews&, ViewNode& node, PropChanges const& changes) const override
        {
            if (!node.menu)
                return;
            if (changes.touched("title"))
                node.menu->setTitle(node.string("title"));
            if (changes.touched("disabled"))
                node.menu->menuAction()->setEnabled(!node.flag("disabled"));
            if (changes.touched("testId"))
                node.menu->setObjectName(node.string("testId"));
        }

        void childrenChanged(HostViews&, ViewNode& node) const override
        {
            if (node.menu)
                showChildActions(*node.menu, node);
        }
    };

}

ViewType const& menu()
{
    static Menu const type;
    return type;
}

}
