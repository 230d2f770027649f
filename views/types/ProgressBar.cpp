// "ProgressBar": how far something is (`value`, 0..1), or that it runs (`indeterminate`).

#include "views/ViewNode.h"
#include "views/ViewType.h"

#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace fernwick::host::views::types {

namespace {

    constexpr int steps = 1000;

    class ProgressBar final : public ViewType {
    public:
        QWidget* create(HostViews&, ViewNode& node, QWidget* parent) const override
        {
            auto* bar = new QProgressBar(parent);
            bar->setTextVisible(false);
            bar->setRange(0, steps);
            measureBySizeHint(node, bar);
            return bar;
        }

        void applyProps(HostViews&, ViewNode& node, PropChanges const&) const override
        {
            auto* bar = static_cast<QProgressBar*>(node.widget.data());
            if (node.flag("indeterminate")) {
                bar->setRange(0, 0);
            } else {
                bar->setRange(0, steps);
                bar->setValue(
                    static_cast<int>(std::lround(std::clamp(node.number("value").value_or(0), 0.0, 1.0) * steps)));
            }
        }
    };

}

ViewType const& progressBar()
{
    static ProgressBar const type;
    return type;
}

}
