// "ScrollView": its children scroll in a viewport, vertically or `horizontal`ly; they are laid
// out in a tree of their own (styled by `contentStyle`) as wide as the viewport (or as
// high). It reports scroll {x, y, contentWidth, contentHeight, width, height} and runs the
// commands "scrollTo" {x, y} and "scrollToEnd".

#include "layout/StyleProperties.h"
#include "views/Colour.h"
#include "views/HostViews.h"
#include "views/ViewNode.h"
#include "views/ViewType.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace fernwick::host::views::types {

namespace {

    class ScrollView final : public ViewType {
    public:
        void styleDefaults(layout::Style& style) const override { style.overflow = layout::Overflow::Scroll; }
        [[nodiscard]] bool hasContentTree() const override { return true; }

        QWidget* create(HostViews& views, ViewNode& node, QWidget* parent) const override
        {
            auto* scroll = new QScrollArea(parent);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(false);
            auto* content = new BoxWidget;
            scroll->setWidget(content);
            scroll->viewport()->setAutoFillBackground(false);
            content->setAutoFillBackground(false);
            node.container = content;
            QPointer<QScrollArea> guarded(scroll);
            auto sendScroll = [events = ViewEvents(views, node.tag), guarded] {
                if (!guarded || !guarded->widget())
                    return;
                auto* content = guarded->widget();
                events.send("scroll",
                    Value(Object { { "x", Value(guarded->horizontalScrollBar()->value()) },
                        { "y", Value(guarded->verticalScrollBar()->value()) },
                        { "contentWidth", Value(content->width()) }, { "contentHeight", Value(content->height()) },
                        { "width", Value(guarded->viewport()->width()) },
                        { "height", Value(guarded->viewport()->height()) } }));
            };
            QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, scroll, sendScroll);
            QObject::connect(scroll->horizontalScrollBar(), &QScrollBar::valueChanged, scroll, sendScroll);
            // Its height follows its content unless the layout bounds it.
            auto* contentRoot = node.contentRoot.get();
            bool horizontal = node.flag("horizontal");
            // Measured without placing, so the content keeps the layout layOutContent gave it.
            node.layout.setMeasureFunction([contentRoot, horizontal](double width) {
                if (horizontal) {
                    auto size = layout::measureLayout(*contentRoot, layout::undefinedSize, layout::undefinedSize);
                    return layout::Size { std::min(width, size.width), size.height };
                }
                return layout::measureLayout(
                    *contentRoot, std::isinf(width) ? layout::undefinedSize : width, layout::undefinedSize);
            });
            return scroll;
        }

        void applyProps(HostViews& views, ViewNode& node, PropChanges const& changes) const override
        {
            auto* scroll = static_cast<QScrollArea*>(node.widget.data());
            if (changes.touched("horizontal")) {
                bool horizontal = node.flag("horizontal");
                scroll->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
                scroll->setVerticalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
            }
            if (changes.touched("contentStyle"))
                styleContent(views, node, *scroll);
        }

        void layOutContent(ViewNode& node, QRect geometry) const override
        {
            // The content is laid out in the viewport: as wide as it (vertical) or as high.
            auto* scroll = static_cast<QScrollArea*>(node.widget.data());
            auto& content = *node.contentRoot;
            double viewportWidth = geometry.width(), viewportHeight = geometry.height();
            if (node.flag("horizontal")) {
                layout::calculateLayout(content, layout::undefinedSize, viewportHeight);
            } else {
                // Content taller than the viewport leaves room for the scroll bar: measured first
                // (cached), so that the content is laid out once, at its final width.
                if (layout::measureLayout(content, viewportWidth, layout::undefinedSize).height > viewportHeight)
                    viewportWidth = std::max(0.0, viewportWidth - scroll->verticalScrollBar()->sizeHint().width());
                layout::calculateLayout(content, viewportWidth, layout::undefinedSize);
            }
            auto* contentWidget = node.container.data();
            QSize size(static_cast<int>(std::ceil(content.layout().width)),
                static_cast<int>(std::ceil(content.layout().height)));
            if (contentWidget && contentWidget->size() != size)
                contentWidget->resize(size);
        }

        bool command(HostViews& views, ViewNode& node, std::string const& name, Object const& args) const override
        {
            if (name != "scrollTo" && name != "scrollToEnd")
                return false;
            auto* scroll = static_cast<QScrollArea*>(node.widget.data());
            views.layoutNow(); // the content's size must be current before scrolling
            auto* vertical = scroll->verticalScrollBar();
            auto* horizontal = scroll->horizontalScrollBar();
            auto number = [&](char const* key) {
                auto const* value = args.find(key);
                return value && value->isNumber() ? std::optional(value->asDouble()) : std::nullopt;
            };
            if (name == "scrollToEnd") {
                vertical->setValue(vertical->maximum());
                horizontal->setValue(horizontal->maximum());
            } else {
                if (auto x = number("x"))
                    horizontal->setValue(static_cast<int>(std::lround(*x)));
                if (auto y = number("y"))
                    vertical->setValue(static_cast<int>(std::lround(*y)));
            }
            return true;
        }

    private:
        // The content tree's own style: its layout keys and background.
        static void styleContent(HostViews& views, ViewNode& node, QScrollArea& scroll)
        {
            layout::Style contentStyle;
            if (node.flag("horizontal"))
                contentStyle.flexDirection = layout::FlexDirection::Row;
            BoxPaint contentPaint;
            if (auto const* style = node.prop("contentStyle"); style && style->isObject()) {
                for (auto const& [key, value] : style->asObject()) {
                    auto result = layout::applyStyleProperty(contentStyle, key, styleValueOf(value));
                    if (result == layout::StyleResult::BadValue)
                        views.warnOnce(node.type, "contentStyle." + key,
                            "the style " + key + " cannot be " + describeStyleValue(value) + "; it is ignored");
                    else if (result == layout::StyleResult::NotLayout && key == "backgroundColor" && value.isString())
                        contentPaint.background = parseColour(value.asString()).value_or(Qt::transparent);
                }
            }
            for (int edge = 0; edge < 4; ++edge)
                contentPaint.borderWidth[static_cast<std::size_t>(edge)] = contentStyle.border[edge];
            node.contentRoot->setStyle(contentStyle);
            static_cast<BoxWidget*>(scroll.widget())->setPaint(contentPaint);
            node.layout.markDirty();
        }
    };

}

ViewType const& scrollView()
{
    static ScrollView const type;
    return type;
}

}
