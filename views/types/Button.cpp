// "Button": a push button with a title; it reports click, pointerDown and pointerUp. Space, Enter
// and the keypad's Enter, with no modifier, press it when it has the focus.

#include "views/ViewNode.h"
#include "views/ViewType.h"

#include <QKeyEvent>
#include <QPushButton>

namespace fernwick::host::views::types {

namespace {

    // A button that Enter presses as Space does, and that neither presses with a modifier held,
    // as a MouseArea (isPressKey). A plain push button takes Enter only as a dialog's default
    // button, which a view never is: it would press a button the person did not choose.
    class PushButton final : public QPushButton {
    public:
        using QPushButton::QPushButton;

    protected:
        void keyPressEvent(QKeyEvent* event) override
        {
            auto const key = event->key();
            if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)
                return QPushButton::keyPressEvent(event);
            if (!isPressKey(*event)) {
                event->ignore();
                return;
            }
            if (key == Qt::Key_Space)
                return QPushButton::keyPressEvent(event);
            if (!event->isAutoRepeat())
                animateClick();
            event->accept();
        }
    };

    class Button final : public ViewType {
    public:
        QWidget* create(HostViews& views, ViewNode& node, QWidget* parent) const override
        {
            auto* button = new PushButton(parent);
            auto report = ViewEvents(views, node.tag).report();
            QObject::connect(button, &QPushButton::clicked, button, [report] { report("click"); });
            QObject::connect(button, &QPushButton::pressed, button, [report] { report("pointerDown"); });
            QObject::connect(button, &QPushButton::released, button, [report] { report("pointerUp"); });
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
