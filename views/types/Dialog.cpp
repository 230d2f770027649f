// "Dialog": its children in a dialog of the main window, above it, centred on it and blocking only
// it while `open`; titled `title`. Its place in the page is an empty widget that is never shown.
// It reports cancel when the person closes the dialog.

#include "views/HostViews.h"
#include "views/ViewNode.h"
#include "views/ViewType.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace fernwick::host::views::types {

namespace {

    // The dialog's width until the person resizes it, and its least height.
    constexpr int modalWidth = 480;
    constexpr int modalMinimumHeight = 120;

    class Dialog final : public ViewType {
    public:
        void styleDefaults(layout::Style& style) const override { style.position = layout::PositionType::Absolute; }
        [[nodiscard]] bool hasContentTree() const override { return true; }
        [[nodiscard]] bool inPage() const override { return false; }

        QWidget* create(HostViews& views, ViewNode& node, QWidget* parent) const override
        {
            auto* placeholder = new QWidget(parent);
            auto* rootNode = views.node(0);
            auto* dialog = new QDialog(rootNode && rootNode->widget ? rootNode->widget->window() : nullptr);
            dialog->setModal(true);
            auto* content = new BoxWidget(dialog);
            auto* column = new QVBoxLayout(dialog);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(content);
            auto report = ViewEvents(views, node.tag).report();
            QObject::connect(dialog, &QDialog::rejected, dialog, [report] { report("cancel"); });
            node.dialog = dialog;
            node.container = content;
            node.layout.setMeasureFunction([](double) { return layout::Size {}; });
            return placeholder;
        }

        void applyProps(HostViews&, ViewNode& node, PropChanges const& changes) const override
        {
            if (!node.dialog)
                return;
            if (changes.touched("title"))
                node.dialog->setWindowTitle(node.string("title"));
            if (!changes.touched("open"))
                return;
            if (node.flag("open")) {
                // A dialog shown before the layout has sized it would open at its content's size
                // hint (none): an empty window that never reaches the screen. It opens at the
                // layout's width; the layout pass after the batch sets its height.
                if (!node.dialog->testAttribute(Qt::WA_Resized))
                    node.dialog->resize(modalWidth, modalMinimumHeight);
                node.dialog->show();
            } else {
                node.dialog->hide();
            }
        }

        void layOutContent(ViewNode& node, QRect) const override
        {
            auto& content = *node.contentRoot;
            // A shown dialog keeps the width it has (the person may have resized it).
            double width = node.dialog && node.dialog->isVisible() && node.dialog->width() > 0 ? node.dialog->width()
                                                                                               : modalWidth;
            layout::calculateLayout(content, width, layout::undefinedSize);
            if (node.dialog) {
                QSize size(static_cast<int>(std::ceil(content.layout().width)),
                    std::max(modalMinimumHeight, static_cast<int>(std::ceil(content.layout().height))));
                if (node.dialog->size() != size)
                    node.dialog->resize(size);
            }
        }
    };

}

ViewType const& dialog()
{
    static Dialog const type;
    return type;
}

}
