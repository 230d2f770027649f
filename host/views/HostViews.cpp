#include "host/views/HostViews.h"

#include "host/Queues.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>

namespace fernwick::host {

namespace {

constexpr char const* flexProperty = "fernwickFlex";

std::string stringProp(Object const& props, char const* key)
{
    auto const* value = props.find(key);
    return value && value->isString() ? value->asString() : std::string();
}

std::optional<double> numberProp(Object const& props, char const* key)
{
    auto const* value = props.find(key);
    return value ? value->number() : std::nullopt;
}

QString colourText(Value const& value)
{
    return value.isString() ? QString::fromStdString(value.asString()) : QString();
}

// The layout that holds a container's children: the widget's own, or a scroll area's content's.
QBoxLayout* childLayout(QWidget* widget)
{
    if (auto* scroll = qobject_cast<QScrollArea*>(widget))
        return scroll->widget() ? qobject_cast<QBoxLayout*>(scroll->widget()->layout()) : nullptr;
    return qobject_cast<QBoxLayout*>(widget->layout());
}

void applyStyle(QWidget* widget, Object const& style)
{
    QStringList rules;
    if (auto const* colour = style.find("backgroundColor"); colour && colour->isString()) {
        rules << QStringLiteral("background-color: %1;").arg(colourText(*colour));
        widget->setAttribute(Qt::WA_StyledBackground, true);
    }
    if (auto const* colour = style.find("color"); colour && colour->isString())
        rules << QStringLiteral("color: %1;").arg(colourText(*colour));
    if (auto size = numberProp(style, "fontSize"))
        rules << QStringLiteral("font-size: %1px;").arg(*size);
    if (auto const* weight = style.find("fontWeight")) {
        auto text = weight->isString() ? QString::fromStdString(weight->asString())
                                       : QString::number(weight->asDouble());
        rules << QStringLiteral("font-weight: %1;").arg(text);
    }
    bool isContainer = childLayout(widget) != nullptr;
    if (auto padding = numberProp(style, "padding")) {
        int p = static_cast<int>(*padding);
        if (isContainer)
            childLayout(widget)->setContentsMargins(p, p, p, p);
        else
            rules << QStringLiteral("padding: %1px;").arg(p);
    }
    if (auto margin = numberProp(style, "margin")) {
        int m = static_cast<int>(*margin);
        widget->setContentsMargins(m, m, m, m);
    }
    if (auto gap = numberProp(style, "gap"); gap && isContainer)
        childLayout(widget)->setSpacing(static_cast<int>(*gap));
    if (auto const* direction = style.find("flexDirection"); direction && direction->isString() && isContainer) {
        auto row = direction->asString() == "row";
        childLayout(widget)->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }
    if (auto width = numberProp(style, "width"))
        widget->setFixedWidth(static_cast<int>(*width));
    if (auto height = numberProp(style, "height"))
        widget->setFixedHeight(static_cast<int>(*height));
    widget->setProperty(flexProperty, numberProp(style, "flex").value_or(0));
    if (!rules.isEmpty())
        widget->setStyleSheet(QStringLiteral("#%1 { %2 }").arg(widget->objectName(), rules.join(' ')));
}

QBoxLayout* makeColumn(QWidget* owner)
{
    auto* layout = new QBoxLayout(QBoxLayout::TopToBottom, owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

}

void HostViews::attachRoot(QWidget* root)
{
    m_root = root;
    m_rootAttached = true;
    if (root && !root->layout())
        makeColumn(root);
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    applyNow(waiting);
}

void HostViews::apply(Array operations)
{
    auto self = weak_from_this();
    MainQueue::async([self, operations = std::move(operations)] {
        if (auto views = self.lock())
            views->applyNow(operations);
    });
}

void HostViews::applyNow(Array const& operations)
{
    if (!m_rootAttached) {
        m_waiting.insert(m_waiting.end(), operations.begin(), operations.end());
        return;
    }
    for (auto const& operation : operations) {
        auto const* parts = operation.array();
        if (!parts || parts->empty() || !(*parts)[0].isString())
            continue;
        auto const& name = (*parts)[0].asString();
        auto tagAt = [&](std::size_t i) { return i < parts->size() && (*parts)[i].isNumber() ? static_cast<std::int64_t>((*parts)[i].asDouble()) : -1; };
        auto objectAt = [&](std::size_t i) -> Object const& {
            static Object const empty;
            return i < parts->size() && (*parts)[i].isObject() ? (*parts)[i].asObject() : empty;
        };
        if (name == "create" && parts->size() >= 3 && (*parts)[2].isString())
            create(tagAt(1), (*parts)[2].asString(), objectAt(3));
        else if (name == "update")
            update(tagAt(1), objectAt(2));
        else if (name == "children" && parts->size() >= 3 && (*parts)[2].isArray())
            setChildren(tagAt(1), (*parts)[2].asArray());
        else if (name == "remove")
            remove(tagAt(1));
        else if (name == "root")
            setRoot(tagAt(1));
    }
}

QWidget* HostViews::widget(std::int64_t tag) const
{
    auto found = m_views.find(tag);
    return found == m_views.end() ? nullptr : found->second.data();
}

void HostViews::create(std::int64_t tag, std::string const& type, Object const& props)
{
    if (!m_root || m_views.contains(tag))
        return;
    QWidget* widget = nullptr;
    if (type == "Text") {
        auto* label = new QLabel(m_root);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        widget = label;
    } else if (type == "Button") {
        auto* button = new QPushButton(m_root);
        QObject::connect(button, &QPushButton::clicked, [this, tag] { sendEvent(tag, "press", Value(Object {})); });
        widget = button;
    } else if (type == "TextInput") {
        auto* input = new QLineEdit(m_root);
        QObject::connect(input, &QLineEdit::textEdited, [this, tag](QString const& text) {
            sendEvent(tag, "changeText", Value(Object { { "text", Value(text.toStdString()) } }));
        });
        QObject::connect(input, &QLineEdit::returnPressed, [this, tag, input] {
            sendEvent(tag, "submitEditing", Value(Object { { "text", Value(input->text().toStdString()) } }));
        });
        widget = input;
    } else if (type == "ScrollView") {
        auto* scroll = new QScrollArea(m_root);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* content = new QWidget;
        makeColumn(content);
        scroll->setWidget(content);
        widget = scroll;
    } else if (type == "Image") {
        widget = new QLabel(m_root);
    } else {
        widget = new QWidget(m_root);
        makeColumn(widget);
    }
    widget->setObjectName(QStringLiteral("v%1").arg(tag));
    widget->hide();
    m_views[tag] = widget;
    m_types[tag] = type;
    update(tag, props);
}

void HostViews::update(std::int64_t tag, Object const& props)
{
    auto* target = widget(tag);
    if (!target)
        return;
    auto const& type = m_types[tag];
    if (auto const* style = props.find("style"); style && style->isObject())
        applyStyle(target, style->asObject());
    if (auto const* testId = props.find("testID"); testId && testId->isString())
        target->setProperty("testID", QString::fromStdString(testId->asString()));
    if (type == "Text" && props.contains("text"))
        static_cast<QLabel*>(target)->setText(QString::fromStdString(stringProp(props, "text")));
    if (type == "Button" && props.contains("title"))
        static_cast<QPushButton*>(target)->setText(QString::fromStdString(stringProp(props, "title")));
    if (type == "Button" && props.contains("disabled")) {
        auto const* disabled = props.find("disabled");
        target->setEnabled(!(disabled->isBool() && disabled->asBool()));
    }
    if (type == "TextInput") {
        auto* input = static_cast<QLineEdit*>(target);
        if (props.contains("value")) {
            auto text = QString::fromStdString(stringProp(props, "value"));
            if (input->text() != text)
                input->setText(text);
        }
        if (props.contains("placeholder"))
            input->setPlaceholderText(QString::fromStdString(stringProp(props, "placeholder")));
    }
    if (type == "Image" && props.contains("source")) {
        auto source = stringProp(props, "source");
        auto comma = source.find(',');
        QPixmap pixmap;
        if (source.starts_with("data:") && comma != std::string::npos)
            pixmap.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(source.substr(comma + 1))));
        static_cast<QLabel*>(target)->setPixmap(pixmap);
    }
}

void HostViews::setChildren(std::int64_t tag, Array const& children)
{
    auto* parent = widget(tag);
    if (!parent)
        return;
    auto* layout = childLayout(parent);
    if (!layout)
        return;
    // Detached children go back to the root, hidden, so that they live on independently of
    // their old parent until the script places or removes them.
    while (auto* taken = layout->takeAt(0)) {
        std::unique_ptr<QLayoutItem> item(taken);
        if (auto* child = item->widget()) {
            child->hide();
            child->setParent(m_root);
        }
    }
    bool anyFlex = false;
    for (auto const& childTag : children) {
        auto* child = childTag.isNumber() ? widget(static_cast<std::int64_t>(childTag.asDouble())) : nullptr;
        if (!child)
            continue;
        auto flex = child->property(flexProperty).toDouble();
        anyFlex = anyFlex || flex > 0;
        layout->addWidget(child, static_cast<int>(flex));
        child->show();
    }
    // Children pack toward the start, as a script author expects, unless one of them flexes.
    if (!anyFlex)
        layout->addStretch(1);
}

void HostViews::remove(std::int64_t tag)
{
    auto found = m_views.find(tag);
    if (found == m_views.end())
        return;
    auto widget = found->second;
    // Children of the removed view leave with it; forget their tags too.
    for (auto it = m_views.begin(); it != m_views.end();) {
        if (it->second && widget && widget->isAncestorOf(it->second) && it->first != tag) {
            m_types.erase(it->first);
            it = m_views.erase(it);
        } else {
            ++it;
        }
    }
    m_views.erase(tag);
    m_types.erase(tag);
    if (widget) {
        widget->hide();
        widget->deleteLater();
    }
}

void HostViews::setRoot(std::int64_t tag)
{
    auto* view = widget(tag);
    if (!m_root || !view)
        return;
    auto* layout = m_root->layout();
    while (auto* taken = layout->takeAt(0)) {
        std::unique_ptr<QLayoutItem> item(taken);
        if (auto* child = item->widget())
            child->hide();
    }
    layout->addWidget(view);
    view->show();
}

void HostViews::sendEvent(std::int64_t tag, std::string name, Value payload)
{
    if (auto runtime = m_runtime.lock())
        runtime->dispatchViewEvent(tag, std::move(name), std::move(payload));
}

}
