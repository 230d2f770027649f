// "ComboBox": one of `items` ([{label, value}]), the one whose value is `value`; it reports
// change {value, index} when the person picks one.

#include "views/HostViews.h"
#include "views/ViewNode.h"
#include "views/ViewType.h"

#include <QComboBox>

namespace fernwick::host::views::types {

namespace {

    // Row i of the combo box and node.pickerValues[i] describe the same item: applyProps fills
    // both together, and the activated handler turns the picked row back into the script's value.
    class ComboBox final : public ViewType {
    public:
        QWidget* create(HostViews& views, ViewNode& node, QWidget* parent) const override
        {
            auto* combo = new QComboBox(parent);
            ViewEvents events(views, node.tag);
            // Qt emits activated only for a person's choice, so the setCurrentIndex in applyProps
            // reports no change. The node is looked up anew each time, as it or the views may be
            // gone by then.
            QObject::connect(combo, &QComboBox::activated, combo, [events](int index) {
                auto views = events.views();
                auto* target = views ? events.node(*views) : nullptr;
                if (!target || index < 0 || static_cast<std::size_t>(index) >= target->pickerValues.size())
                    return;
                events.send("change",
                    Value(Object { { "value", target->pickerValues[static_cast<std::size_t>(index)] },
                        { "index", Value(static_cast<double>(index)) } }));
            });
            watchControl(combo, events);
            measureBySizeHint(node, combo);
            return combo;
        }

        void applyProps(HostViews&, ViewNode& node, PropChanges const& changes) const override
        {
            auto* combo = static_cast<QComboBox*>(node.widget.data());
            if (changes.touched("items")) {
                node.pickerValues.clear();
                combo->clear();
                if (auto const* items = node.prop("items"); items && items->isArray()) {
                    for (auto const& item : items->asArray()) {
                        // An item that is not an object is skipped in both lists, so they stay in
                        // step: of [{A}, 5, {B}], B is row 1 and pickerValues[1].
                        auto const* object = item.object();
                        if (!object)
                            continue;
                        auto const* label = object->find("label");
                        auto const* value = object->find("value");
                        combo->addItem(
                            label && label->isString() ? QString::fromStdString(label->asString()) : QString());
                        node.pickerValues.push_back(value ? *value : Value(Null {}));
                    }
                }
                // The size hint depends on the labels, so new items call for a new measurement.
                node.layout.markDirty();
            }
            // New items need this too, since clear() dropped the selection. With duplicate values
            // the last match is selected; with no match the combo box keeps its current row.
            if (changes.touched("value") || changes.touched("items")) {
                auto const* selected = node.prop("value");
                for (std::size_t i = 0; selected && i < node.pickerValues.size(); ++i) {
                    if (node.pickerValues[i] == *selected)
                        combo->setCurrentIndex(static_cast<int>(i));
                }
            }
            if (changes.touched("disabled"))
                combo->setEnabled(!node.flag("disabled"));
        }
    };

}

ViewType const& comboBox()
{
    static ComboBox const type;
    return type;
}

}
