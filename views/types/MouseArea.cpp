// "MouseArea": a box that the person presses with the mouse, Tab and Space or Enter, or a screen
// reader; it reports click, pointerDown, pointerUp, pointerEnter, pointerLeave, focus and blur.

#include "views/ViewNode.h"
#include "views/ViewType.h"

namespace fernwick::host::views::types {

namespace {

    class MouseArea final : public ViewType {
    public:
        QWidget* create(HostViews& views, ViewNode& node, QWidget* parent) const override
        {
            auto* box = new BoxWidget(parent);
            box->setPressable(true, ViewEvents(views, node.tag).report());
            return box;
        }

        void applyProps(HostViews&, ViewNode& node, PropChanges const& changes) const override
        {
            if (changes.touched("disabled"))
                static_cast<BoxWidget*>(node.widget.data())->setDisabled(node.flag("disabled"));
        }
    };

}

ViewType const& mouseArea()
{
    static MouseArea const type;
    return type;
}

}
