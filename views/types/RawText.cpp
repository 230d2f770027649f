// "#text": a run of raw text inside a Text. It has no widget: its Text's paragraph shows it.

#include "views/ViewNode.h"
#include "views/ViewType.h"

namespace fernwick::host::views::types {

namespace {

    class RawText final : public ViewType {
    public:
        // Never asked: a raw text node is always a span of its paragraph.
        QWidget* create(HostViews&, ViewNode&, QWidget*) const override { return nullptr; }
    };

}

ViewType const& rawText()
{
    static RawText const type;
    return type;
}

}
