// "Button": a push button with a title; it reports press, pressIn and pressOut.

#include "views/ViewNode.h"
#include "views/ViewType.h"

#include <QPushButton>

namespace fernwick::host::views::types {

namespace {

    class Button final : public ViewType {
    public:
        QWidget* create(HostViews& views, ViewNode& node, QWidget* parent) const override
        {
            auto* button = new QPushButton(parent);
            auto report = ViewEvents(views, node.tag).report();
            QObject::connect(button, &QPushButton::clicked, button, [report] { report("press"); });
            QObject::connect(button, &QPushButton::pressed, button, [report] { report("pressIn"); });
            QObject::connect(button, &QPushButton::released, button, [report] { report("pressOut"); });
            button->setAutoDefault(false);
            watchControl(button, ViewEvents(views, node.tag));
            measureBySizeHint(node, button);
            return button;
        }

        void applyProps(HostViews&, ViewNode& node, PropChanges const& changes) const override
        {
            auto* button = static_cast<QPushButton*>(node.widget.data());
            if (changes.styleChanged && node.paint.background.alpha() > 0) {
                auto palette = button->palette();
                palette.setColor(QPalette::Button, node.paint.background);
                button->setPalette(palette);
            }
            if (changes.touched("title"))
                button->setText(node.string("title"));
            if (changes.touched("disabled"))
                button->setEnabled(!node.flag("disabled"));
            if (changes.touched("title"))
                node.layout.markDirty();
        }
    };

}

ViewType const& button()
{
    static Button const type;
    return type;
}

}
