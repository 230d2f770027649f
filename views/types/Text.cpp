// "Text": a paragraph. Its own text and its children's ("#text" runs and nested Texts, which are
// styled spans of the same paragraph, with no widgets of their own) are painted by one widget;
// nested spans inherit the look their Text leaves unset.

#include "views/ViewNode.h"
#include "views/ViewType.h"

#include <QApplication>
#include <QPointer>

namespace fernwick::host::views::types {

namespace {

    QString transformed(QString text, int transform, bool& wordStart)
    {
        switch (transform) {
        case 1:
            return text.toUpper();
        case 2:
            return text.toLower();
        case 3:
            for (auto& c : text) {
                if (c.isLetterOrNumber()) {
                    if (wordStart)
                        c = c.toUpper();
                    wordStart = false;
                } else {
                    wordStart = true;
                }
            }
            return text;
        default:
            return text;
        }
    }

    // The runs of a paragraph: its raw text under the styles of the spans around it.
    void collectRuns(ViewNode const& node, TextStyle const& inherited, std::vector<TextRun>& runs, bool& wordStart)
    {
        auto addRun = [&](std::string const& text) {
            QTextCharFormat format;
            format.setFont(fontOf(inherited, QApplication::font()), QTextCharFormat::FontPropertiesAll);
            if (inherited.colour)
                format.setForeground(*inherited.colour);
            runs.push_back(
                { transformed(QString::fromStdString(text), inherited.transform.value_or(0), wordStart), format });
        };
        // A Text's own text, then its children's.
        if (node.isText() && !node.text.empty())
            addRun(node.text);
        for (auto const* child : node.children) {
            if (child->type == "#text") {
                addRun(child->text);
            } else if (child->isText()) {
                auto style = inherited;
                style.mergeFrom(child->textStyle);
                collectRuns(*child, style, runs, wordStart);
            }
        }
    }

    class Text final : public ViewType {
    public:
        QWidget* create(HostViews&, ViewNode& node, QWidget* parent) const override
        {
            auto* text = new TextWidget(parent);
            QPointer<TextWidget> guarded(text);
            node.layout.setMeasureFunction([guarded](double width) {
                if (!guarded)
                    return layout::Size {};
                auto size = guarded->measure(width);
                return layout::Size { size.width(), size.height() };
            });
            return text;
        }

        void applyProps(HostViews&, ViewNode& node, PropChanges const& changes) const override
        {
            auto* text = static_cast<TextWidget*>(node.widget.data());
            if (changes.touched("maxLines"))
                text->setNumberOfLines(static_cast<int>(node.number("maxLines").value_or(0)));
            if (changes.touched("selectable"))
                text->setSelectable(node.flag("selectable"));
        }

        void rebuild(ViewNode& node) const override
        {
            if (!node.widget)
                return;
            auto* text = static_cast<TextWidget*>(node.widget.data());
            std::vector<TextRun> runs;
            bool wordStart = true;
            auto const& style = node.textStyle;
            collectRuns(node, style, runs, wordStart);
            text->setParagraph(std::move(runs), style.alignment.value_or(Qt::AlignLeft), style.lineHeight.value_or(0),
                fontOf(style, QApplication::font()));
            auto const& layoutStyle = node.layout.style();
            auto inset = [&](layout::Edge edge) {
                return (layoutStyle.padding[edge].unit == layout::Length::Unit::Points ? layoutStyle.padding[edge].value
                                                                                       : 0.0)
                    + layoutStyle.border[edge];
            };
            text->setContentInsets(
                QMarginsF(inset(layout::Left), inset(layout::Top), inset(layout::Right), inset(layout::Bottom)));
        }
    };

}

ViewType const& text()
{
    static Text const type;
    return type;
}

}
