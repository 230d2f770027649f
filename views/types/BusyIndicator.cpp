// "BusyIndicator": a turning arc while `running`, small or "large", in the text colour or
// its `color`.

#include "views/Colour.h"
#include "views/ViewNode.h"
#include "views/ViewType.h"

namespace fernwick::host::views::types {

namespace {

    // The node's props drive a SpinnerWidget: the layout asks for its size through a callback,
    // while running state and colour are pushed in as props change.
    class BusyIndicator final : public ViewType {
    public:
        QWidget* create(HostViews&, ViewNode& node, QWidget* parent) const override
        {
            ViewNode* self = &node;
            // Reads `size` at each measurement and ignores the offered width: "large" gives 36 by
            // 36, anything else, or no size, 20 by 20.
            node.layout.setMeasureFunction([self](double) {
                auto const* size = self->prop("size");
                double side = size && size->isString() && size->asString() == "large" ? 36 : 20;
                return layout::Size { side, side };
            });
            return new SpinnerWidget(parent);
        }

        void applyProps(HostViews&, ViewNode& node, PropChanges const& changes) const override
        {
            auto* spinner = static_cast<SpinnerWidget*>(node.widget.data());
            if (changes.touched("running"))
                spinner->setRunning(node.flag("running", true));
            if (node.textStyle.colour)
                spinner->setColour(*node.textStyle.colour);
            // Comes after the text colour so that `color` wins when both are set; a string that
            // does not parse gives an invalid QColor.
            if (auto const* colour = node.prop("color"); colour && colour->isString())
                spinner->setColour(parseColour(colour->asString()).value_or(QColor()));
            if (changes.touched("size"))
                node.layout.markDirty();
        }
    };

}

ViewType const& busyIndicator()
{
    static BusyIndicator const type;
    return type;
}

}
