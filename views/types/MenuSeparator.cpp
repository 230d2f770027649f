// "MenuSeparator": a line between the items of a Menu.

#include "views/Menus.h"
#include "views/ViewNode.h"
#include "views/ViewType.h"

namespace fernwick::host::views::types {

namespace {

    class MenuSeparator final : public ViewType {
    public:
        [[nodiscard]] bool inPage() const override { return false; }
        [[nodiscard]] bool isMenuPart() const override { return true; }

        QWidget* create(HostViews&, ViewNode& node, QWidget* parent) const override
        {
            auto* placeholder = menuPlaceholder(parent);
            auto* action = new QAction(placeholder);
            action->setSeparator(true);
            node.action = action;
            return placeholder;
        }
    };

}

ViewType const& menuSeparator()
{
    static MenuSeparator const type;
    return type;
}

}
