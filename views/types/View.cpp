// "View": a box that paints its background and borders and holds other views. With a `tabIndex`
// it takes the keyboard focus, as on the web: 0 or more from Tab and a click, below 0 from a
// click (and focus()) only; it then reports focus and blur, and keys to onKeyDown and onKeyUp.

#include "views/ViewNode.h"
#include "views/ViewType.h"

namespace fernwick::host::views::types {

namespace {

    class View final : public ViewType {
    public:
        QWidget* create(HostViews&, ViewNode&, QWidget* parent) const override { return new BoxWidget(parent); }

        void applyProps(HostViews& views, ViewNode& node, PropChanges const& changes) const override
        {
            if (!changes.touched("tabIndex"))
                return;
            auto* box = node.widget.data();
            auto const index = node.number("tabIndex");
            if (!index && box->focusPolicy() == Qt::NoFocus)
                return; // most views: never focusable
            box->setFocusPolicy(!index ? Qt::NoFocus : *index >= 0 ? Qt::StrongFocus : Qt::ClickFocus);
            if (index && !box->property(focusWatched).toBool()) {
                box->setProperty(focusWatched, true);
                watchControl(box, ViewEvents(views, node.tag));
            }
        }

    private:
        static constexpr char const* focusWatched = "fernwickFocusWatched";
    };

}

ViewType const& view()
{
    static View const type;
    return type;
}

}
