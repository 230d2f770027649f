// "Slider": a value between `min` and `max`, in steps of `step` (or smoothly); it
// reports change {value}.

#include "views/HostViews.h"
#include "views/ViewNode.h"
#include "views/ViewType.h"

#include <QSlider>

#include <algorithm>
#include <cmath>

namespace fernwick::host::views::types {

namespace {

    // The positions of a slider without steps.
    constexpr int smoothPositions = 1000;

    class Slider final : public ViewType {
    public:
        QWidget* create(HostViews& views, ViewNode& node, QWidget* parent) const override
        {
            auto* slider = new QSlider(Qt::Horizontal, parent);
            ViewEvents events(views, node.tag);
            QObject::connect(slider, &QSlider::valueChanged, slider, [events](int position) {
                auto views = events.views();
                auto* target = views ? events.node(*views) : nullptr;
                if (!target || target->settingValue)
                    return;
                double minimum = target->number("min").value_or(0);
                double maximum = target->number("max").value_or(1);
                double step = target->number("step").value_or(0);
                double value = step > 0
                    ? minimum + position * step
                    : minimum + (maximum - minimum) * position / static_cast<double>(smoothPositions);
                events.send("change", Value(Object { { "value", Value(std::min(value, maximum)) } }));
            });
            watchControl(slider, events);
            measureBySizeHint(node, slider);
            return slider;
        }

        void applyProps(HostViews&, ViewNode& node, PropChanges const& changes) const override
        {
            auto* slider = static_cast<QSlider*>(node.widget.data());
            double minimum = node.number("min").value_or(0);
            double maximum = std::max(minimum, node.number("max").value_or(1));
            double step = node.number("step").value_or(0);
            node.settingValue = true;
            int steps = step > 0 ? static_cast<int>(std::lround((maximum - minimum) / step)) : smoothPositions;
            slider->setRange(0, std::max(1, steps));
            double value = std::clamp(node.number("value").value_or(minimum), minimum, maximum);
            double fraction = maximum > minimum ? (value - minimum) / (maximum - minimum) : 0;
            slider->setValue(static_cast<int>(std::lround(fraction * slider->maximum())));
            node.settingValue = false;
            if (changes.touched("disabled"))
                slider->setEnabled(!node.flag("disabled"));
        }
    };

}

ViewType const& slider()
{
    static Slider const type;
    return type;
}

}
