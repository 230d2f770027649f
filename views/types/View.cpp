// "View": a box that paints its background and borders and holds other views.

#include "views/ViewNode.h"
#include "views/ViewType.h"

namespace fernwick::host::views::types {

namespace {

    class View final : public ViewType {
    public:
        QWidget* create(HostViews&, ViewNode&, QWidget* parent) const override { return new BoxWidget(parent); }
    };

}

ViewType const& view()
{
    static View const type;
    return type;
}

}
