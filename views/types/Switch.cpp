// "Switch": an on/off control, on while `checked`; it reports change {checked}.

#include "views/ViewNode.h"
#include "views/ViewType.h"

#include <QCheckBox>

namespace fernwick::host::views::types {

namespace {

    class Switch final : public ViewType {
    public:
        QWidget* create(HostViews& views, ViewNode& node, QWidget* parent) const override
        {
            auto* check = new QCheckBox(parent);
            ViewEvents events(views, node.tag);
            QObject::connect(check, &QCheckBox::clicked, check, [events](bool on) {
                events.send("change", Value(Object { { "checked", Value(on) } }));
            });
            watchControl(check, events);
            measureBySizeHint(node, check);
            return check;
        }

        void applyProps(HostViews&, ViewNode& node, PropChanges const& changes) const override
        {
            auto* check = static_cast<QCheckBox*>(node.widget.data());
            if (changes.touched("checked"))
                check->setChecked(node.flag("checked"));
            if (changes.touched("disabled"))
                check->setEnabled(!node.flag("disabled"));
        }
    };

}

ViewType const& switchControl()
{
    static Switch const type;
    return type;
}

}
