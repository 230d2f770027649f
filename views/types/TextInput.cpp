// "TextInput": a line of text to edit, or several with `multiline` (fixed when the widget is
// made); it reports change {text} and submit {text} (its keys, as any view's, are
// views/KeyEvents.h's), and runs the commands "clear" and "selectAll".

#include "views/HostViews.h"
#include "views/ViewNode.h"
#include "views/ViewType.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace fernwick::host::views::types {

namespace {

    Value textPayload(QString const& text) { return Value(Object { { "text", Value(text.toStdString()) } }); }

    QWidget* makeArea(ViewEvents const& events, QWidget* parent)
    {
        auto* edit = new QPlainTextEdit(parent);
        edit->setTabChangesFocus(true);
        QPointer<QPlainTextEdit> guarded(edit);
        QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [events, guarded] {
            auto views = events.views();
            auto* target = views ? events.node(*views) : nullptr;
            if (!target || !guarded || target->settingValue)
                return;
            auto text = guarded->toPlainText();
            if (auto limit = target->number("maxLength"); limit && text.size() > *limit) {
                target->settingValue = true;
                text.truncate(static_cast<qsizetype>(*limit));
                guarded->setPlainText(text);
                guarded->moveCursor(QTextCursor::End);
                target->settingValue = false;
            }
            events.send("change", textPayload(text));
        });
        return edit;
    }

    QWidget* makeLine(ViewEvents const& events, QWidget* parent)
    {
        auto* edit = new QLineEdit(parent);
        QPointer<QLineEdit> guarded(edit);
        QObject::connect(edit, &QLineEdit::textEdited, edit,
            [events](QString const& text) { events.send("change", textPayload(text)); });
        QObject::connect(edit, &QLineEdit::returnPressed, edit, [events, guarded] {
            if (guarded)
                events.send("submit", textPayload(guarded->text()));
        });
        return edit;
    }

    class TextInput final : public ViewType {
    public:
        QWidget* create(HostViews& views, ViewNode& node, QWidget* parent) const override
        {
            ViewEvents events(views, node.tag);
            auto* widget = node.flag("multiline") ? makeArea(events, parent) : makeLine(events, parent);
            watchControl(widget, events);
            measureBySizeHint(node, widget);
            return widget;
        }

        void applyProps(HostViews&, ViewNode& node, PropChanges const& changes) const override
        {
            auto* widget = node.widget.data();
            auto* line = qobject_cast<QLineEdit*>(widget);
            auto* area = qobject_cast<QPlainTextEdit*>(widget);
            auto current = [&] { return line ? line->text() : area->toPlainText(); };
            auto setCurrent = [&](QString const& text) {
                node.settingValue = true;
                if (line) {
                    auto cursor = line->cursorPosition();
                    line->setText(text);
                    line->setCursorPosition(std::min<int>(cursor, static_cast<int>(text.size())));
                } else {
                    area->setPlainText(text);
                    area->moveCursor(QTextCursor::End);
                }
                node.settingValue = false;
            };
            if (changes.touched("maxLength") && line) {
                auto limit = node.number("maxLength");
                line->setMaxLength(limit && *limit >= 0 ? static_cast<int>(*limit) : 32767);
            }
            if (changes.touched("value") && node.prop("value")) {
                auto text = node.string("value");
                if (current() != text)
                    setCurrent(text);
            } else if (changes.all && node.prop("defaultValue") && current().isEmpty()) {
                setCurrent(node.string("defaultValue"));
            }
            if (changes.touched("placeholder")) {
                if (line)
                    line->setPlaceholderText(node.string("placeholder"));
                else
                    area->setPlaceholderText(node.string("placeholder"));
            }
            if (changes.touched("type") && line)
                line->setEchoMode(
                    node.string("type") == QStringLiteral("password") ? QLineEdit::Password : QLineEdit::Normal);
            if (changes.touched("readOnly")) {
                if (line)
                    line->setReadOnly(node.flag("readOnly"));
                else
                    area->setReadOnly(node.flag("readOnly"));
            }
            if (changes.all && node.flag("autoFocus")) {
                QPointer<QWidget> guarded(widget);
                QTimer::singleShot(0, widget, [guarded] {
                    if (guarded)
                        guarded->setFocus(Qt::OtherFocusReason);
                });
            }
        }

        bool command(HostViews&, ViewNode& node, std::string const& name, Object const&) const override
        {
            auto* line = qobject_cast<QLineEdit*>(node.widget.data());
            auto* area = qobject_cast<QPlainTextEdit*>(node.widget.data());
            if (name == "clear") {
                if (line)
                    line->clear();
                else if (area)
                    area->clear();
            } else if (name == "selectAll") {
                if (line)
                    line->selectAll();
                else if (area)
                    area->selectAll();
            } else {
                return false;
            }
            return true;
        }
    };

}

ViewType const& textInput()
{
    static TextInput const type;
    return type;
}

}
