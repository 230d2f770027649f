#include "views/HostViews.h"

#include "host/Queues.h"
#include "layout/StyleProperties.h"
#include "platform/Log.h"
#include "views/Colour.h"
#include "views/ViewWidgets.h"
#include "web/net/Download.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QImageReader>
#include <QKeyEvent>
#include <QScrollBar>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace fernwick::host {

namespace views {

    // The look of text, as far as a Text or a span sets it; spans inherit what they leave unset.
    struct TextStyle {
        std::optional<QColor> colour;
        std::optional<QString> family;
        std::optional<double> size;
        std::optional<int> weight;
        std::optional<bool> italic;
        std::optional<Qt::Alignment> alignment;
        std::optional<double> lineHeight;
        std::optional<double> letterSpacing;
        std::optional<bool> underline;
        std::optional<bool> strikeOut;
        std::optional<int> transform; // 0 none, 1 upper, 2 lower, 3 capitalise

        void mergeFrom(TextStyle const& over)
        {
            auto take = [](auto& mine, auto const& theirs) {
                if (theirs)
                    mine = theirs;
            };
            take(colour, over.colour);
            take(family, over.family);
            take(size, over.size);
            take(weight, over.weight);
            take(italic, over.italic);
            take(alignment, over.alignment);
            take(lineHeight, over.lineHeight);
            take(letterSpacing, over.letterSpacing);
            take(underline, over.underline);
            take(strikeOut, over.strikeOut);
            take(transform, over.transform);
        }
    };

    // What a view's style keys mean: its layout style, paint, text style and opacity.
    struct ParsedStyle {
        layout::Style layout;
        BoxPaint paint;
        TextStyle text;
        double opacity = 1;
    };

    // A style the script sent once in a batch ("style" operation) for the views of that batch
    // that share it: its keys, and what they mean for each host type, worked out once for the
    // first view of that type that uses it.
    struct SharedStyle {
        std::map<std::string, Value> keys;
        std::map<std::string, ParsedStyle, std::less<>> parsed;
    };

    struct ViewNode {
        std::int64_t tag = 0;
        std::string type;
        layout::Node layout;
        // The style keys: its own, or those of a shared style while it has one and no changes.
        std::map<std::string, Value> style;
        std::shared_ptr<SharedStyle> sharedStyle;
        std::map<std::string, Value> props;
        ViewNode* parent = nullptr;
        std::vector<ViewNode*> children;
        QPointer<QWidget> widget;
        QPointer<QWidget> container; // where the children's widgets live
        QPointer<QDialog> dialog; // Modal
        std::unique_ptr<layout::Node> contentRoot; // ScrollView and Modal: their children's layout root
        std::string text; // #text
        TextStyle textStyle;
        BoxPaint paint;
        double opacity = 1;
        std::vector<Value> pickerValues;
        // What the widget was last given; unset until it is placed under its current parent (a
        // widget never explicitly hidden would otherwise appear with its parent's first show).
        std::optional<bool> shown;
        bool settingValue = false;
        bool paragraphQueued = false; // in HostViews::m_changedParagraphs
        std::optional<QRect> placed;
        // Where the children were placed from, and after which layout of this node: while both
        // stay, the children's widgets are where they should be.
        std::optional<QPointF> childrenOrigin;
        std::uint64_t childrenPlacements = 0;
        std::optional<layout::Rect> reported;
        int imageGeneration = 0;
        std::unique_ptr<net::Download> download; // an Image's http(s): source on its way

        [[nodiscard]] bool isText() const { return type == "Text"; }
        [[nodiscard]] bool isSpan() const { return type == "#text" || (isText() && parent && parent->isText()); }
        [[nodiscard]] bool handles(char const* handler) const
        {
            auto found = props.find(handler);
            return found != props.end() && found->second.isBool() && found->second.asBool();
        }
        [[nodiscard]] Value const* prop(char const* key) const
        {
            auto found = props.find(key);
            return found == props.end() ? nullptr : &found->second;
        }
        [[nodiscard]] bool flag(char const* key, bool fallback = false) const
        {
            auto const* value = prop(key);
            return value && value->isBool() ? value->asBool() : fallback;
        }
        [[nodiscard]] std::optional<double> number(char const* key) const
        {
            auto const* value = prop(key);
            return value ? value->number() : std::nullopt;
        }
        [[nodiscard]] QString string(char const* key) const
        {
            auto const* value = prop(key);
            return value && value->isString() ? QString::fromStdString(value->asString()) : QString();
        }
        // The layout node that holds this node's children.
        [[nodiscard]] layout::Node& childLayout() { return contentRoot ? *contentRoot : layout; }
    };

    // Watches the root container: its size and the desktop's colours.
    class RootWatcher final : public QObject {
    public:
        explicit RootWatcher(HostViews& host)
            : m_host(host)
        {
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Resize) {
                m_host.layoutNow();
                if (m_host.m_scriptSeen)
                    m_host.sendWindowEvents(false);
            } else if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
                && m_host.m_scriptSeen) {
                m_host.sendWindowEvents(false);
            }
            return QObject::eventFilter(watched, event);
        }

    private:
        HostViews& m_host;
    };

}

using views::ViewNode;

namespace {

    constexpr double defaultFontSize = 14;
    // A Modal's dialog: its width until the user resizes it, and its least height.
    constexpr int modalWidth = 480;
    constexpr int modalMinimumHeight = 120;

    layout::StyleValue styleValueOf(Value const& value)
    {
        if (value.isNumber())
            return value.asDouble();
        if (value.isString())
            return value.asString();
        return std::monostate {};
    }

    std::string describe(Value const& value)
    {
        if (value.isString())
            return "\"" + value.asString() + "\"";
        if (value.isNumber())
            return std::to_string(value.asDouble());
        if (value.isBool())
            return value.asBool() ? "true" : "false";
        return "a value of another kind";
    }

    // Shorthands first, then the axis forms, then single sides, so that the specific key wins.
    int stylePriority(std::string const& key)
    {
        static constexpr std::array<std::string_view, 8> shorthands { "margin", "padding", "borderWidth", "gap", "flex",
            "borderRadius", "borderColor", "inset" };
        if (std::find(shorthands.begin(), shorthands.end(), key) != shorthands.end())
            return 0;
        if (key.ends_with("Horizontal") || key.ends_with("Vertical"))
            return 1;
        return 2;
    }

    std::optional<int> fontWeight(Value const& value)
    {
        if (value.isNumber())
            return static_cast<int>(value.asDouble());
        if (!value.isString())
            return std::nullopt;
        auto const& text = value.asString();
        if (text == "normal")
            return 400;
        if (text == "bold")
            return 700;
        try {
            std::size_t used = 0;
            int weight = std::stoi(text, &used);
            if (used == text.size() && weight >= 1 && weight <= 1000)
                return weight;
        } catch (...) {
        }
        return std::nullopt;
    }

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

    QFont fontOf(views::TextStyle const& style, QFont base)
    {
        base.setPixelSize(static_cast<int>(std::lround(style.size.value_or(defaultFontSize))));
        if (style.family)
            base.setFamilies({ *style.family });
        if (style.weight)
            base.setWeight(static_cast<QFont::Weight>(std::clamp(*style.weight, 1, 1000)));
        if (style.italic)
            base.setItalic(*style.italic);
        if (style.underline)
            base.setUnderline(*style.underline);
        if (style.strikeOut)
            base.setStrikeOut(*style.strikeOut);
        if (style.letterSpacing)
            base.setLetterSpacing(QFont::AbsoluteSpacing, *style.letterSpacing);
        return base;
    }

    QString keyName(QKeyEvent const& event)
    {
        switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return QStringLiteral("Enter");
        case Qt::Key_Backspace:
            return QStringLiteral("Backspace");
        case Qt::Key_Tab:
            return QStringLiteral("Tab");
        case Qt::Key_Escape:
            return QStringLiteral("Escape");
        case Qt::Key_Delete:
            return QStringLiteral("Delete");
        case Qt::Key_Left:
            return QStringLiteral("ArrowLeft");
        case Qt::Key_Right:
            return QStringLiteral("ArrowRight");
        case Qt::Key_Up:
            return QStringLiteral("ArrowUp");
        case Qt::Key_Down:
            return QStringLiteral("ArrowDown");
        default:
            return event.text();
        }
    }

    // Reports each key a text input receives.
    class KeyWatcher final : public QObject {
    public:
        KeyWatcher(QObject* parent, std::function<void(QString)> report)
            : QObject(parent)
            , m_report(std::move(report))
        {
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress) {
                auto name = keyName(*static_cast<QKeyEvent*>(event));
                if (!name.isEmpty())
                    m_report(name);
            }
            return QObject::eventFilter(watched, event);
        }

    private:
        std::function<void(QString)> m_report;
    };

    // Decodes the bytes of an image file (turned as its EXIF orientation says), or says why not.
    QImage decodeImage(QByteArray bytes, QString& error)
    {
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        auto picture = reader.read();
        if (picture.isNull())
            error = reader.errorString();
        return picture;
    }

    Object rectPayload(layout::Rect const& rect)
    {
        return Object { { "x", Value(rect.x) }, { "y", Value(rect.y) }, { "width", Value(rect.width) },
            { "height", Value(rect.height) } };
    }

}

HostViews::HostViews()
{
    auto root = std::make_unique<ViewNode>();
    root->type = "root";
    m_nodes.emplace(0, std::move(root));
}

HostViews::~HostViews()
{
    if (m_root && m_watcher)
        m_root->removeEventFilter(m_watcher.get());
    for (auto& [tag, node] : m_nodes) {
        if (node->dialog)
            delete node->dialog.data();
    }
}

void HostViews::attachRoot(QWidget* root)
{
    m_root = root;
    m_rootAttached = true;
    auto* rootNode = node(0);
    rootNode->widget = root;
    rootNode->container = root;
    if (root) {
        m_watcher = std::make_unique<views::RootWatcher>(*this);
        root->installEventFilter(m_watcher.get());
    }
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    applyNow(waiting);
}

ViewNode* HostViews::node(std::int64_t tag) const
{
    auto found = m_nodes.find(tag);
    return found == m_nodes.end() ? nullptr : found->second.get();
}

QWidget* HostViews::widget(std::int64_t tag) const
{
    auto* found = node(tag);
    return found && found->tag != 0 ? found->widget.data() : nullptr;
}

QRect HostViews::frame(std::int64_t tag) const
{
    auto* target = node(tag);
    if (!target)
        return {};
    double x = 0, y = 0;
    for (auto* at = target; at && at->tag != 0; at = at->parent) {
        x += at->layout.layout().x;
        y += at->layout.layout().y;
    }
    auto const& rect = target->layout.layout();
    return QRect(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
        static_cast<int>(std::lround(rect.width)), static_cast<int>(std::lround(rect.height)));
}

void HostViews::applyNow(Array const& operations)
{
    if (!m_rootAttached) {
        m_waiting.insert(m_waiting.end(), operations.begin(), operations.end());
        return;
    }
    if (!m_root)
        return;
    m_inBatch = true;
    // A batch makes at most one node per operation: the table grows once, not step by step.
    m_nodes.reserve(m_nodes.size() + operations.size());
    for (auto const& operation : operations) {
        auto const* parts = operation.array();
        if (!parts || parts->empty() || !(*parts)[0].isString())
            continue;
        auto const& name = (*parts)[0].asString();
        auto tagAt = [&](std::size_t i) {
            return i < parts->size() && (*parts)[i].isNumber() ? static_cast<std::int64_t>((*parts)[i].asDouble()) : -1;
        };
        auto objectAt = [&](std::size_t i) -> Object const& {
            static Object const empty;
            return i < parts->size() && (*parts)[i].isObject() ? (*parts)[i].asObject() : empty;
        };
        static Value const none = Value(Null {});
        auto valueAt = [&](std::size_t i) -> Value const& { return i < parts->size() ? (*parts)[i] : none; };
        if (name == "style") {
            defineStyle(tagAt(1), objectAt(2));
        } else if (name == "create" && parts->size() >= 3 && (*parts)[2].isString()) {
            create(tagAt(1), (*parts)[2].asString(), objectAt(3), valueAt(4));
        } else if (name == "props") {
            if (auto* target = node(tagAt(1)); target && target->tag != 0)
                setProps(*target, objectAt(2), false);
        } else if (name == "text") {
            if (auto* target = node(tagAt(1)); target && valueAt(2).isString())
                setText(*target, valueAt(2).asString());
        } else if (name == "insert") {
            insert(tagAt(1), tagAt(2), valueAt(3));
        } else if (name == "remove") {
            removeChild(tagAt(1), tagAt(2));
        } else if (name == "command" && parts->size() >= 3 && (*parts)[2].isString()) {
            command(tagAt(1), (*parts)[2].asString(), objectAt(3));
        }
    }
    m_inBatch = false;
    // Shared styles hold for their batch; the views that use one keep it.
    m_sharedStyles.clear();
    layoutNow();
    // The script is running once its first batch arrives: it hears the window's size then.
    bool first = !m_scriptSeen && !operations.empty();
    m_scriptSeen = m_scriptSeen || first;
    if (m_scriptSeen)
        sendWindowEvents(first);
}

void HostViews::warnOnce(std::string const& type, std::string const& key, std::string const& message)
{
    if (m_warned.insert(type + "\n" + key).second)
        platform::log(type + ": " + message);
}

void HostViews::sendEvent(std::int64_t tag, std::string name, Value payload)
{
    if (tag != 0) {
        auto* target = node(tag);
        if (!target)
            return;
        // Frequent events cross only to a view whose script listens for them.
        static std::map<std::string, char const*> const optional {
            { "layout", "onLayout" },
            { "scroll", "onScroll" },
            { "hoverIn", "onHoverIn" },
            { "hoverOut", "onHoverOut" },
            { "focus", "onFocus" },
            { "blur", "onBlur" },
            { "keyPress", "onKeyPress" },
            { "pressIn", "onPressIn" },
            { "pressOut", "onPressOut" },
        };
        if (auto found = optional.find(name); found != optional.end() && !target->handles(found->second))
            return;
    }
    if (m_eventSink)
        m_eventSink(tag, std::move(name), std::move(payload));
}

void HostViews::sendWindowEvents(bool force)
{
    if (!m_root)
        return;
    auto size = m_root->size();
    if (force || size != m_sentSize) {
        m_sentSize = size;
        sendEvent(
            0, "windowSize", Value(Object { { "width", Value(size.width()) }, { "height", Value(size.height()) } }));
    }
    auto scheme = QApplication::palette().color(QPalette::Window).lightness() < 128 ? "dark" : "light";
    if (force || scheme != m_sentScheme) {
        m_sentScheme = scheme;
        sendEvent(0, "appearance", Value(Object { { "colorScheme", Value(std::string(scheme)) } }));
    }
}

// ---- creating widgets

void HostViews::defineStyle(std::int64_t id, Object const& style)
{
    auto shared = std::make_shared<views::SharedStyle>();
    for (auto const& [key, value] : style) {
        if (!value.isAbsent())
            shared->keys.emplace(key, value);
    }
    m_sharedStyles[id] = std::move(shared);
}

void HostViews::create(std::int64_t tag, std::string const& type, Object const& props, Value const& content)
{
    if (tag <= 0 || m_nodes.contains(tag))
        return;
    static std::set<std::string> const known { "View", "Text", "#text", "Image", "TextInput", "ScrollView", "Pressable",
        "Button", "Switch", "Slider", "ActivityIndicator", "ProgressBar", "Modal", "Picker" };
    auto owned = std::make_unique<ViewNode>();
    auto& created = *owned;
    created.tag = tag;
    created.type = type;
    if (!known.contains(type)) {
        warnOnce(type, "", "unknown view type \"" + type + "\", shown as a View");
        created.type = "View";
    }
    m_nodes.emplace(tag, std::move(owned));
    // A Text's own text (its runs come before its children's) comes with its create.
    if (created.type == "Text" && content.isString())
        created.text = content.asString();
    if (created.type == "#text") {
        // A raw text node's first content comes with it; later ones in "text" operations.
        if (auto const* text = props.find("text"); text && text->isString())
            created.text = text->asString();
        return;
    }
    // Children may arrive before the view has a widget: their layout root exists from the start.
    if (created.type == "ScrollView" || created.type == "Modal") {
        created.contentRoot = std::make_unique<layout::Node>();
        m_contentOwners.insert(tag);
    }
    setProps(created, props, true);
}

// The widget of a node, made under `parent` when the node first enters the tree (a Text then
// knows whether it is a paragraph or a span of one).
static void makeWidget(HostViews& host, ViewNode& node, std::weak_ptr<HostViews> weak, QWidget* parent)
{
    auto tag = node.tag;
    auto report = [weak, tag](char const* event) {
        if (auto views = weak.lock())
            views->sendEvent(tag, event);
    };
    auto watch = [&](QWidget* control) { control->installEventFilter(new views::ControlWatcher(control, report)); };
    auto measureHint = [&node](QWidget* control) {
        QPointer<QWidget> guarded(control);
        node.layout.setMeasureFunction([guarded](double) {
            if (!guarded)
                return layout::Size {};
            auto hint = guarded->sizeHint();
            return layout::Size { static_cast<double>(hint.width()), static_cast<double>(hint.height()) };
        });
    };
    auto const& type = node.type;
    QWidget* widget = nullptr;
    if (type == "View" || type == "Pressable") {
        auto* box = new views::BoxWidget(parent);
        if (type == "Pressable")
            box->setPressable(true, report);
        widget = box;
    } else if (type == "Text") {
        auto* text = new views::TextWidget(parent);
        QPointer<views::TextWidget> guarded(text);
        node.layout.setMeasureFunction([guarded](double width) {
            if (!guarded)
                return layout::Size {};
            auto size = guarded->measure(width);
            return layout::Size { size.width(), size.height() };
        });
        widget = text;
    } else if (type == "Image") {
        auto* image = new views::ImageWidget(parent);
        QPointer<views::ImageWidget> guarded(image);
        node.layout.setMeasureFunction([guarded](double) {
            if (!guarded)
                return layout::Size {};
            return layout::Size { static_cast<double>(guarded->image().width()),
                static_cast<double>(guarded->image().height()) };
        });
        widget = image;
    } else if (type == "TextInput") {
        auto keys = [weak, tag](QString key) {
            if (auto views = weak.lock())
                views->sendEvent(tag, "keyPress", Value(Object { { "key", Value(key.toStdString()) } }));
        };
        if (node.flag("multiline")) {
            auto* edit = new QPlainTextEdit(parent);
            edit->setTabChangesFocus(true);
            QPointer<QPlainTextEdit> guarded(edit);
            QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [weak, tag, guarded] {
                auto views = weak.lock();
                auto* target = views ? views->node(tag) : nullptr;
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
                views->sendEvent(tag, "changeText", Value(Object { { "text", Value(text.toStdString()) } }));
            });
            edit->installEventFilter(new KeyWatcher(edit, keys));
            widget = edit;
        } else {
            auto* edit = new QLineEdit(parent);
            QPointer<QLineEdit> guarded(edit);
            QObject::connect(edit, &QLineEdit::textEdited, edit, [weak, tag](QString const& text) {
                if (auto views = weak.lock())
                    views->sendEvent(tag, "changeText", Value(Object { { "text", Value(text.toStdString()) } }));
            });
            QObject::connect(edit, &QLineEdit::returnPressed, edit, [weak, tag, guarded] {
                if (auto views = weak.lock(); views && guarded)
                    views->sendEvent(
                        tag, "submitEditing", Value(Object { { "text", Value(guarded->text().toStdString()) } }));
            });
            edit->installEventFilter(new KeyWatcher(edit, keys));
            widget = edit;
        }
        watch(widget);
        measureHint(widget);
    } else if (type == "ScrollView") {
        auto* scroll = new QScrollArea(parent);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(false);
        auto* content = new views::BoxWidget;
        scroll->setWidget(content);
        scroll->viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
        node.container = content;
        QPointer<QScrollArea> guarded(scroll);
        auto sendScroll = [weak, tag, guarded] {
            auto views = weak.lock();
            if (!views || !guarded || !guarded->widget())
                return;
            auto* content = guarded->widget();
            views->sendEvent(tag, "scroll",
                Value(Object { { "x", Value(guarded->horizontalScrollBar()->value()) },
                    { "y", Value(guarded->verticalScrollBar()->value()) }, { "contentWidth", Value(content->width()) },
                    { "contentHeight", Value(content->height()) }, { "width", Value(guarded->viewport()->width()) },
                    { "height", Value(guarded->viewport()->height()) } }));
        };
        QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, scroll, sendScroll);
        QObject::connect(scroll->horizontalScrollBar(), &QScrollBar::valueChanged, scroll, sendScroll);
        // Its height follows its content unless the layout bounds it.
        auto* contentRoot = node.contentRoot.get();
        bool horizontal = node.flag("horizontal");
        // Measured without placing, so the content keeps the layout placeWidgets gave it.
        node.layout.setMeasureFunction([contentRoot, horizontal](double width) {
            if (horizontal) {
                auto size = layout::measureLayout(*contentRoot, layout::undefinedSize, layout::undefinedSize);
                return layout::Size { std::min(width, size.width), size.height };
            }
            return layout::measureLayout(
                *contentRoot, std::isinf(width) ? layout::undefinedSize : width, layout::undefinedSize);
        });
        widget = scroll;
    } else if (type == "Button") {
        auto* button = new QPushButton(parent);
        QObject::connect(button, &QPushButton::clicked, button, [report] { report("press"); });
        QObject::connect(button, &QPushButton::pressed, button, [report] { report("pressIn"); });
        QObject::connect(button, &QPushButton::released, button, [report] { report("pressOut"); });
        button->setAutoDefault(false);
        watch(button);
        measureHint(button);
        widget = button;
    } else if (type == "Switch") {
        auto* check = new QCheckBox(parent);
        QObject::connect(check, &QCheckBox::clicked, check, [weak, tag](bool on) {
            if (auto views = weak.lock())
                views->sendEvent(tag, "valueChange", Value(Object { { "value", Value(on) } }));
        });
        watch(check);
        measureHint(check);
        widget = check;
    } else if (type == "Slider") {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        QObject::connect(slider, &QSlider::valueChanged, slider, [weak, tag](int position) {
            auto views = weak.lock();
            auto* target = views ? views->node(tag) : nullptr;
            if (!target || target->settingValue)
                return;
            double minimum = target->number("minimumValue").value_or(0);
            double maximum = target->number("maximumValue").value_or(1);
            double step = target->number("step").value_or(0);
            double value = step > 0 ? minimum + position * step : minimum + (maximum - minimum) * position / 1000.0;
            views->sendEvent(tag, "valueChange", Value(Object { { "value", Value(std::min(value, maximum)) } }));
        });
        watch(slider);
        measureHint(slider);
        widget = slider;
    } else if (type == "ActivityIndicator") {
        auto* spinner = new views::SpinnerWidget(parent);
        QPointer<views::SpinnerWidget> guarded(spinner);
        ViewNode* self = &node;
        node.layout.setMeasureFunction([self](double) {
            auto const* size = self->prop("size");
            double side = size && size->isString() && size->asString() == "large" ? 36 : 20;
            return layout::Size { side, side };
        });
        widget = spinner;
    } else if (type == "ProgressBar") {
        auto* bar = new QProgressBar(parent);
        bar->setTextVisible(false);
        bar->setRange(0, 1000);
        measureHint(bar);
        widget = bar;
    } else if (type == "Modal") {
        auto* placeholder = new QWidget(parent);
        // A dialog of the main window: above it, centred on it, and blocking only it while shown.
        auto* rootNode = host.node(0);
        auto* dialog = new QDialog(rootNode && rootNode->widget ? rootNode->widget->window() : nullptr);
        dialog->setModal(true);
        auto* content = new views::BoxWidget(dialog);
        auto* column = new QVBoxLayout(dialog);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(content);
        QObject::connect(dialog, &QDialog::rejected, dialog, [report] { report("requestClose"); });
        node.dialog = dialog;
        node.container = content;
        node.layout.setMeasureFunction([](double) { return layout::Size {}; });
        widget = placeholder;
    } else if (type == "Picker") {
        auto* combo = new QComboBox(parent);
        QObject::connect(combo, &QComboBox::activated, combo, [weak, tag](int index) {
            auto views = weak.lock();
            auto* target = views ? views->node(tag) : nullptr;
            if (!target || index < 0 || static_cast<std::size_t>(index) >= target->pickerValues.size())
                return;
            views->sendEvent(tag, "valueChange",
                Value(Object { { "value", target->pickerValues[static_cast<std::size_t>(index)] } }));
        });
        watch(combo);
        measureHint(combo);
        widget = combo;
    }
    node.widget = widget;
    if (!node.container)
        node.container = widget;
}

views::ParsedStyle HostViews::parseStyle(std::string const& type, std::map<std::string, Value> const& style)
{
    std::vector<std::pair<std::string const*, Value const*>> ordered;
    for (auto const& [key, value] : style)
        ordered.emplace_back(&key, &value);
    std::stable_sort(ordered.begin(), ordered.end(),
        [](auto const& a, auto const& b) { return stylePriority(*a.first) < stylePriority(*b.first); });
    layout::Style layoutStyle;
    if (type == "ScrollView")
        layoutStyle.overflow = layout::Overflow::Scroll;
    if (type == "Modal")
        layoutStyle.position = layout::PositionType::Absolute;
    views::BoxPaint paint;
    views::TextStyle text;
    double opacity = 1;
    auto bad = [&](std::string const& key, Value const& value) {
        warnOnce(type, key, "the style " + key + " cannot be " + describe(value) + "; it is ignored");
    };
    auto colourOf = [&](std::string const& key, Value const& value) -> std::optional<QColor> {
        std::optional<QColor> colour;
        if (value.isString())
            colour = parseColour(value.asString());
        else if (value.isNumber()) {
            auto packed = static_cast<std::uint32_t>(value.asDouble());
            colour = QColor((packed >> 24) & 0xff, (packed >> 16) & 0xff, (packed >> 8) & 0xff, packed & 0xff);
        }
        if (!colour)
            bad(key, value);
        return colour;
    };
    auto numberOf = [&](std::string const& key, Value const& value) -> std::optional<double> {
        auto number = value.number();
        if (!number || !std::isfinite(*number))
            bad(key, value);
        return number;
    };
    static std::map<std::string, int> const corners { { "borderTopLeftRadius", 0 }, { "borderTopRightRadius", 1 },
        { "borderBottomRightRadius", 2 }, { "borderBottomLeftRadius", 3 } };
    static std::map<std::string, int> const sides { { "borderLeftColor", 0 }, { "borderTopColor", 1 },
        { "borderRightColor", 2 }, { "borderBottomColor", 3 }, { "borderStartColor", 0 }, { "borderEndColor", 2 } };
    for (auto const& [keyPointer, valuePointer] : ordered) {
        auto const& key = *keyPointer;
        auto const& value = *valuePointer;
        auto result = layout::applyStyleProperty(layoutStyle, key, styleValueOf(value));
        if (result == layout::StyleResult::Applied)
            continue;
        if (result == layout::StyleResult::BadValue) {
            bad(key, value);
            continue;
        }
        if (key == "backgroundColor") {
            if (auto colour = colourOf(key, value))
                paint.background = *colour;
        } else if (key == "opacity") {
            if (auto number = numberOf(key, value))
                opacity = std::clamp(*number, 0.0, 1.0);
        } else if (key == "borderRadius") {
            if (auto number = numberOf(key, value))
                paint.radius.fill(std::max(0.0, *number));
        } else if (auto corner = corners.find(key); corner != corners.end()) {
            if (auto number = numberOf(key, value))
                paint.radius[static_cast<std::size_t>(corner->second)] = std::max(0.0, *number);
        } else if (key == "borderColor") {
            if (auto colour = colourOf(key, value))
                paint.borderColour.fill(*colour);
        } else if (auto side = sides.find(key); side != sides.end()) {
            if (auto colour = colourOf(key, value))
                paint.borderColour[static_cast<std::size_t>(side->second)] = *colour;
        } else if (key == "borderStyle") {
            auto name = value.string().value_or("");
            if (name == "solid")
                paint.borderStyle = Qt::SolidLine;
            else if (name == "dashed")
                paint.borderStyle = Qt::DashLine;
            else if (name == "dotted")
                paint.borderStyle = Qt::DotLine;
            else
                bad(key, value);
        } else if (key == "color") {
            text.colour = colourOf(key, value);
        } else if (key == "fontFamily") {
            if (value.isString())
                text.family = QString::fromStdString(value.asString());
            else
                bad(key, value);
        } else if (key == "fontSize") {
            if (auto number = numberOf(key, value); number && *number > 0)
                text.size = *number;
        } else if (key == "fontWeight") {
            text.weight = fontWeight(value);
            if (!text.weight)
                bad(key, value);
        } else if (key == "fontStyle") {
            auto name = value.string().value_or("");
            if (name == "italic" || name == "normal")
                text.italic = name == "italic";
            else
                bad(key, value);
        } else if (key == "textAlign") {
            static std::map<std::string, Qt::Alignment> const alignments { { "auto", Qt::AlignLeft },
                { "left", Qt::AlignLeft }, { "right", Qt::AlignRight }, { "center", Qt::AlignHCenter },
                { "justify", Qt::AlignJustify } };
            if (auto found = alignments.find(value.string().value_or("")); found != alignments.end())
                text.alignment = found->second;
            else
                bad(key, value);
        } else if (key == "lineHeight") {
            text.lineHeight = numberOf(key, value);
        } else if (key == "letterSpacing") {
            text.letterSpacing = numberOf(key, value);
        } else if (key == "textDecorationLine") {
            auto name = value.string().value_or("");
            if (name == "none" || name == "underline" || name == "line-through" || name == "underline line-through") {
                text.underline = name.find("underline") != std::string::npos;
                text.strikeOut = name.find("line-through") != std::string::npos;
            } else {
                bad(key, value);
            }
        } else if (key == "textTransform") {
            static std::map<std::string, int> const transforms { { "none", 0 }, { "uppercase", 1 }, { "lowercase", 2 },
                { "capitalize", 3 } };
            if (auto found = transforms.find(value.string().value_or("")); found != transforms.end())
                text.transform = found->second;
            else
                bad(key, value);
        } else {
            warnOnce(type, key, "unknown style " + key + "; it is ignored");
        }
    }
    for (int edge = 0; edge < 4; ++edge)
        paint.borderWidth[static_cast<std::size_t>(edge)] = layoutStyle.border[edge];
    paint.clip = layoutStyle.overflow != layout::Overflow::Visible;
    return views::ParsedStyle { layoutStyle, paint, text, opacity };
}

void HostViews::setProps(ViewNode& target, Object const& props, bool replace, bool newWidget)
{
    // A new widget takes everything the node already has: its props and its computed style.
    replace = replace || newWidget;
    if (replace && !newWidget) {
        target.props.clear();
        target.style.clear();
        target.sharedStyle.reset();
    }
    bool styleChanged = replace;
    for (auto const& [key, value] : props) {
        if (key == "style") {
            styleChanged = true;
            if (value.isNumber()) {
                // A shared style of this batch: the view uses its keys until a change comes.
                target.style.clear();
                target.sharedStyle.reset();
                if (auto found = m_sharedStyles.find(static_cast<std::int64_t>(value.asDouble()));
                    found != m_sharedStyles.end())
                    target.sharedStyle = found->second;
                else
                    warnOnce(
                        target.type, "style", "the style refers to a shared style that was not sent; it is ignored");
            } else if (value.isObject()) {
                // Changes apply to the keys the view has, shared ones included.
                if (target.sharedStyle) {
                    target.style = target.sharedStyle->keys;
                    target.sharedStyle.reset();
                }
                for (auto const& [styleKey, styleValue] : value.asObject()) {
                    if (styleValue.isAbsent())
                        target.style.erase(styleKey);
                    else
                        target.style[styleKey] = styleValue;
                }
            } else if (value.isAbsent()) {
                target.style.clear();
                target.sharedStyle.reset();
            }
            continue;
        }
        if (value.isAbsent())
            target.props.erase(key);
        else
            target.props[key] = value;
    }
    auto* widget = target.widget.data();
    auto touched = [&](char const* key) { return replace || props.contains(key); };

    // Style: layout keys to the layout node, paint keys to the painter, text keys kept for text.
    if (styleChanged && !newWidget) {
        views::ParsedStyle parsed;
        if (auto* shared = target.sharedStyle.get()) {
            auto found = shared->parsed.find(target.type);
            if (found == shared->parsed.end())
                found = shared->parsed.emplace(target.type, parseStyle(target.type, shared->keys)).first;
            parsed = found->second;
        } else {
            parsed = parseStyle(target.type, target.style);
        }
        target.layout.setStyle(parsed.layout);
        target.textStyle = std::move(parsed.text);
        target.paint = parsed.paint;
        target.opacity = parsed.opacity;
    }

    // Contents of the paragraph this node belongs to, when it is text.
    if (target.isText()) {
        auto* paragraph = &paragraphChanged(target);
        if (paragraph != &target) {
            // A span's own widget never exists; its paragraph rebuilds on the next layout pass.
            return;
        }
    }
    if (!widget)
        return;

    if (styleChanged) {
        if (auto* box = dynamic_cast<views::BoxWidget*>(widget))
            box->setPaint(target.paint);
        if (target.opacity < 1) {
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
            if (!effect) {
                effect = new QGraphicsOpacityEffect(widget);
                widget->setGraphicsEffect(effect);
            }
            effect->setOpacity(target.opacity);
        } else if (widget->graphicsEffect()) {
            widget->setGraphicsEffect(nullptr);
        }
        if (!target.isText()
            && (target.textStyle.colour || target.textStyle.size || target.textStyle.family
                || target.textStyle.weight)) {
            widget->setFont(fontOf(target.textStyle, QApplication::font()));
            if (target.textStyle.colour) {
                auto palette = widget->palette();
                palette.setColor(QPalette::Text, *target.textStyle.colour);
                palette.setColor(QPalette::ButtonText, *target.textStyle.colour);
                palette.setColor(QPalette::WindowText, *target.textStyle.colour);
                widget->setPalette(palette);
            }
        }
        if (target.type == "Button" && target.paint.background.alpha() > 0) {
            auto palette = widget->palette();
            palette.setColor(QPalette::Button, target.paint.background);
            widget->setPalette(palette);
        }
    }

    if (touched("testID"))
        widget->setObjectName(target.string("testID"));
    auto const& type = target.type;
    if (type == "Text") {
        auto* text = static_cast<views::TextWidget*>(widget);
        if (touched("numberOfLines"))
            text->setNumberOfLines(static_cast<int>(target.number("numberOfLines").value_or(0)));
        if (touched("selectable"))
            text->setSelectable(target.flag("selectable"));
    } else if (type == "Pressable") {
        if (touched("disabled"))
            static_cast<views::BoxWidget*>(widget)->setDisabled(target.flag("disabled"));
    } else if (type == "Button") {
        auto* button = static_cast<QPushButton*>(widget);
        if (touched("title"))
            button->setText(target.string("title"));
        if (touched("disabled"))
            button->setEnabled(!target.flag("disabled"));
        if (touched("title"))
            target.layout.markDirty();
    } else if (type == "TextInput") {
        auto* line = qobject_cast<QLineEdit*>(widget);
        auto* area = qobject_cast<QPlainTextEdit*>(widget);
        auto current = [&] { return line ? line->text() : area->toPlainText(); };
        auto setCurrent = [&](QString const& text) {
            target.settingValue = true;
            if (line) {
                auto cursor = line->cursorPosition();
                line->setText(text);
                line->setCursorPosition(std::min<int>(cursor, static_cast<int>(text.size())));
            } else {
                area->setPlainText(text);
                area->moveCursor(QTextCursor::End);
            }
            target.settingValue = false;
        };
        if (touched("maxLength") && line) {
            auto limit = target.number("maxLength");
            line->setMaxLength(limit && *limit >= 0 ? static_cast<int>(*limit) : 32767);
        }
        if (touched("value") && target.prop("value")) {
            auto text = target.string("value");
            if (current() != text)
                setCurrent(text);
        } else if (replace && target.prop("defaultValue") && current().isEmpty()) {
            setCurrent(target.string("defaultValue"));
        }
        if (touched("placeholder")) {
            if (line)
                line->setPlaceholderText(target.string("placeholder"));
            else
                area->setPlaceholderText(target.string("placeholder"));
        }
        if (touched("secureTextEntry") && line)
            line->setEchoMode(target.flag("secureTextEntry") ? QLineEdit::Password : QLineEdit::Normal);
        if (touched("editable")) {
            if (line)
                line->setReadOnly(!target.flag("editable", true));
            else
                area->setReadOnly(!target.flag("editable", true));
        }
        if (replace && target.flag("autoFocus")) {
            QPointer<QWidget> guarded(widget);
            QTimer::singleShot(0, widget, [guarded] {
                if (guarded)
                    guarded->setFocus(Qt::OtherFocusReason);
            });
        }
    } else if (type == "ScrollView") {
        auto* scroll = static_cast<QScrollArea*>(widget);
        if (touched("horizontal")) {
            bool horizontal = target.flag("horizontal");
            scroll->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            scroll->setVerticalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        }
        if (touched("contentContainerStyle")) {
            layout::Style contentStyle;
            if (target.flag("horizontal"))
                contentStyle.flexDirection = layout::FlexDirection::Row;
            views::BoxPaint contentPaint;
            if (auto const* style = target.prop("contentContainerStyle"); style && style->isObject()) {
                for (auto const& [key, value] : style->asObject()) {
                    auto result = layout::applyStyleProperty(contentStyle, key, styleValueOf(value));
                    if (result == layout::StyleResult::BadValue)
                        warnOnce(type, "contentContainerStyle." + key,
                            "the style " + key + " cannot be " + describe(value) + "; it is ignored");
                    else if (result == layout::StyleResult::NotLayout && key == "backgroundColor" && value.isString())
                        contentPaint.background = parseColour(value.asString()).value_or(Qt::transparent);
                }
            }
            for (int edge = 0; edge < 4; ++edge)
                contentPaint.borderWidth[static_cast<std::size_t>(edge)] = contentStyle.border[edge];
            target.contentRoot->setStyle(contentStyle);
            static_cast<views::BoxWidget*>(scroll->widget())->setPaint(contentPaint);
            target.layout.markDirty();
        }
    } else if (type == "Image") {
        auto* image = static_cast<views::ImageWidget*>(widget);
        if (touched("resizeMode")) {
            static std::map<QString, views::ImageWidget::Fit> const fits { { "cover", views::ImageWidget::Fit::Cover },
                { "contain", views::ImageWidget::Fit::Contain }, { "stretch", views::ImageWidget::Fit::Stretch },
                { "center", views::ImageWidget::Fit::Center } };
            auto name = target.string("resizeMode");
            auto found = fits.find(name.isEmpty() ? QStringLiteral("cover") : name);
            if (found != fits.end())
                image->setFit(found->second);
            else
                warnOnce(type, "resizeMode", "resizeMode cannot be \"" + name.toStdString() + "\"");
        }
        if (touched("source")) {
            QString uri;
            if (auto const* source = target.prop("source")) {
                if (source->isString())
                    uri = QString::fromStdString(source->asString());
                else if (auto const* object = source->object();
                         object && object->find("uri") && object->find("uri")->isString())
                    uri = QString::fromStdString(object->find("uri")->asString());
            }
            int generation = ++target.imageGeneration;
            auto tag = target.tag;
            std::weak_ptr<HostViews> weak = weak_from_this();
            auto deliver = [weak, tag, generation](QImage picture, QString error) {
                auto views = weak.lock();
                auto* node = views ? views->node(tag) : nullptr;
                if (!node || node->imageGeneration != generation || !node->widget)
                    return;
                node->download.reset();
                static_cast<views::ImageWidget*>(node->widget.data())->setImage(picture);
                node->layout.markDirty();
                views->scheduleLayout();
                if (picture.isNull())
                    views->sendEvent(tag, "error", Value(Object { { "message", Value(error.toStdString()) } }));
                else
                    views->sendEvent(tag, "load",
                        Value(Object { { "width", Value(picture.width()) }, { "height", Value(picture.height()) } }));
            };
            target.download.reset();
            image->setImage({});
            target.layout.markDirty();
            if (uri.isEmpty()) {
                // No source: nothing to show and nothing to report.
            } else if (uri.startsWith(QLatin1String("http:")) || uri.startsWith(QLatin1String("https:"))) {
                // Fetched on the network thread, decoded on a worker thread, shown on the main
                // thread; a new source or the view's removal cancels the download.
                QUrl url(uri, QUrl::StrictMode);
                if (!url.isValid() || url.host().isEmpty()) {
                    deliver({}, QStringLiteral("The image address %1 is not valid").arg(uri));
                } else {
                    target.download = std::make_unique<net::Download>(
                        url, [uri, deliver](net::Download::Result result) {
                            QThreadPool::globalInstance()->start([uri, deliver, result = std::move(result)]() mutable {
                                QImage picture;
                                QString error;
                                if (!result.error.isEmpty()) {
                                    error
                                        = QStringLiteral("The image %1 could not be loaded: %2").arg(uri, result.error);
                                } else {
                                    // The encoded bytes go as soon as the picture is decoded.
                                    picture = decodeImage(std::exchange(result.body, {}), error);
                                    if (picture.isNull()) {
                                        auto type = QString::fromLatin1(result.contentType);
                                        error = QStringLiteral("The image %1 is not an image%2: %3")
                                                    .arg(uri, type.isEmpty() ? QString() : " (" + type + ")", error);
                                    }
                                }
                                MainQueue::async(
                                    [deliver, picture = std::move(picture), error] { deliver(picture, error); });
                            });
                        });
                }
            } else if (uri.startsWith(QLatin1String("data:")) || uri.startsWith(QLatin1String("file:"))) {
                // Decoding happens on a worker thread; the picture comes back to the main thread.
                QThreadPool::globalInstance()->start([uri, deliver] {
                    QImage picture;
                    QString error;
                    if (uri.startsWith(QLatin1String("data:"))) {
                        auto comma = uri.indexOf(QLatin1Char(','));
                        auto header = uri.left(comma);
                        auto payload = uri.mid(comma + 1).toLatin1();
                        auto bytes = header.endsWith(QLatin1String(";base64"))
                            ? QByteArray::fromBase64(payload)
                            : QByteArray::fromPercentEncoding(payload);
                        if (comma >= 0)
                            picture = decodeImage(std::move(bytes), error);
                        else
                            error = QStringLiteral("no comma before the data");
                        if (picture.isNull())
                            error = QStringLiteral("The data: image could not be decoded: %1").arg(error);
                    } else {
                        QImageReader reader(QUrl(uri).toLocalFile());
                        reader.setAutoTransform(true);
                        picture = reader.read();
                        if (picture.isNull())
                            error = QStringLiteral("The image %1 could not be read: %2").arg(uri, reader.errorString());
                    }
                    MainQueue::async([deliver, picture = std::move(picture), error] { deliver(picture, error); });
                });
            } else {
                deliver({}, QStringLiteral("Unsupported image source: %1").arg(uri));
            }
        }
    } else if (type == "Switch") {
        auto* check = static_cast<QCheckBox*>(widget);
        if (touched("value"))
            check->setChecked(target.flag("value"));
        if (touched("disabled"))
            check->setEnabled(!target.flag("disabled"));
    } else if (type == "Slider") {
        auto* slider = static_cast<QSlider*>(widget);
        double minimum = target.number("minimumValue").value_or(0);
        double maximum = std::max(minimum, target.number("maximumValue").value_or(1));
        double step = target.number("step").value_or(0);
        target.settingValue = true;
        int steps = step > 0 ? static_cast<int>(std::lround((maximum - minimum) / step)) : 1000;
        slider->setRange(0, std::max(1, steps));
        double value = std::clamp(target.number("value").value_or(minimum), minimum, maximum);
        double fraction = maximum > minimum ? (value - minimum) / (maximum - minimum) : 0;
        slider->setValue(static_cast<int>(std::lround(fraction * slider->maximum())));
        target.settingValue = false;
        if (touched("disabled"))
            slider->setEnabled(!target.flag("disabled"));
    } else if (type == "ActivityIndicator") {
        auto* spinner = static_cast<views::SpinnerWidget*>(widget);
        if (touched("animating"))
            spinner->setAnimating(target.flag("animating", true));
        if (target.textStyle.colour)
            spinner->setColour(*target.textStyle.colour);
        if (auto const* colour = target.prop("color"); colour && colour->isString())
            spinner->setColour(parseColour(colour->asString()).value_or(QColor()));
        if (touched("size"))
            target.layout.markDirty();
    } else if (type == "ProgressBar") {
        auto* bar = static_cast<QProgressBar*>(widget);
        if (target.flag("indeterminate")) {
            bar->setRange(0, 0);
        } else {
            bar->setRange(0, 1000);
            bar->setValue(
                static_cast<int>(std::lround(std::clamp(target.number("progress").value_or(0), 0.0, 1.0) * 1000)));
        }
    } else if (type == "Modal") {
        if (target.dialog) {
            if (touched("title"))
                target.dialog->setWindowTitle(target.string("title"));
            if (touched("visible")) {
                if (target.flag("visible")) {
                    // A dialog shown before the layout has sized it would open at its content's
                    // size hint (none): an empty window that never reaches the screen. It opens
                    // at the layout's width; the layout pass after the batch sets its height.
                    if (!target.dialog->testAttribute(Qt::WA_Resized))
                        target.dialog->resize(modalWidth, modalMinimumHeight);
                    target.dialog->show();
                } else {
                    target.dialog->hide();
                }
            }
        }
    } else if (type == "Picker") {
        auto* combo = static_cast<QComboBox*>(widget);
        if (touched("items")) {
            target.pickerValues.clear();
            combo->clear();
            if (auto const* items = target.prop("items"); items && items->isArray()) {
                for (auto const& item : items->asArray()) {
                    auto const* object = item.object();
                    if (!object)
                        continue;
                    auto const* label = object->find("label");
                    auto const* value = object->find("value");
                    combo->addItem(label && label->isString() ? QString::fromStdString(label->asString()) : QString());
                    target.pickerValues.push_back(value ? *value : Value(Null {}));
                }
            }
            target.layout.markDirty();
        }
        if (touched("selectedValue") || touched("items")) {
            auto const* selected = target.prop("selectedValue");
            for (std::size_t i = 0; selected && i < target.pickerValues.size(); ++i) {
                if (target.pickerValues[i] == *selected)
                    combo->setCurrentIndex(static_cast<int>(i));
            }
        }
        if (touched("enabled"))
            combo->setEnabled(target.flag("enabled", true));
    }

    // The accessible name: the label, else what the control shows, else its test id. The host's
    // own boxes (views, pressables, paragraphs, images) are named by their accessible interface
    // when no label is set, from their text or test id, so that a list of them does not make an
    // accessibility object per row while no reader asks.
    QString name = target.string("accessibilityLabel");
    if (!dynamic_cast<views::BoxWidget*>(widget)) {
        if (name.isEmpty())
            name = target.string("title");
        if (name.isEmpty())
            name = target.string("placeholder");
        if (name.isEmpty())
            name = target.string("testID");
    }
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

ViewNode& HostViews::paragraphChanged(ViewNode& text)
{
    auto* paragraph = &text;
    while (paragraph->parent && paragraph->parent->isText())
        paragraph = paragraph->parent;
    paragraph->layout.markDirty();
    if (!paragraph->paragraphQueued) {
        paragraph->paragraphQueued = true;
        m_changedParagraphs.push_back(paragraph->tag);
    }
    return *paragraph;
}

void HostViews::setText(ViewNode& target, std::string text)
{
    if ((target.type != "#text" && !target.isText()) || target.text == text)
        return;
    target.text = std::move(text);
    if (target.isText())
        paragraphChanged(target);
    else if (target.parent && target.parent->isText())
        paragraphChanged(*target.parent);
}

// ---- the tree

void HostViews::realise(ViewNode& target)
{
    // Made under its parent's container: a widget reparented after it is made resolves its font,
    // palette and window again and hears of the change.
    makeWidget(*this, target, weak_from_this(), target.parent ? target.parent->container.data() : nullptr);
    // Everything the node was given so far, now that it has a widget.
    setProps(target, {}, true, true);
    for (auto* child : target.children) {
        if (child->isSpan() || !target.container)
            continue;
        if (!child->widget) {
            realise(*child);
        } else if (child->widget->parentWidget() != target.container) {
            child->widget->setParent(target.container);
            child->shown.reset();
            child->placed.reset();
        }
    }
}

void HostViews::insert(std::int64_t parentTag, std::int64_t childTag, Value const& beforeTag)
{
    auto* parent = node(parentTag);
    auto* child = node(childTag);
    if (!parent || !child || child == parent || child->tag == 0)
        return;
    for (auto* at = parent; at; at = at->parent) {
        if (at == child)
            return; // a view cannot go under itself
    }
    ViewNode* before = beforeTag.isNumber() ? node(static_cast<std::int64_t>(beforeTag.asDouble())) : nullptr;
    if (before == child)
        return;
    if (child->parent) {
        auto& siblings = child->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    }
    auto position
        = before ? std::find(parent->children.begin(), parent->children.end(), before) : parent->children.end();
    parent->children.insert(position, child);
    bool wasDetached = child->parent != parent;
    child->parent = parent;

    if (child->isSpan() || parent->isText()) {
        // Text inside text: part of the paragraph, no widget, no layout node of its own.
        child->layout.setMeasureFunction({});
        if (auto* old = child->layout.parent())
            old->removeChild(&child->layout);
        if (child->widget) {
            child->widget->hide();
            child->widget->deleteLater();
            child->widget = nullptr;
        }
        paragraphChanged(*parent);
        return;
    }

    // A view gets its widget once it is under one that has a widget: a subtree made before it
    // enters the tree gets its widgets top-down when it does, each made once under its parent.
    if (!child->widget && parent->container)
        realise(*child);
    // Layout: the child's node goes before the next sibling that has one.
    auto& container = parent->childLayout();
    std::size_t index = container.children().size();
    if (before) {
        index = 0;
        for (auto* sibling : parent->children) {
            if (sibling == before)
                break;
            if (sibling != child && sibling->layout.parent() == &container)
                ++index;
        }
    }
    if (child->layout.parent() == &container) {
        auto const& current = container.children();
        auto at = static_cast<std::size_t>(std::find(current.begin(), current.end(), &child->layout) - current.begin());
        if (at < index)
            --index;
    }
    container.insertChild(&child->layout, index);

    // Widgets: under the parent's container, stacked in child order (later ones on top).
    if (parent->container && child->widget) {
        if (child->widget->parentWidget() != parent->container)
            child->widget->setParent(parent->container);
        QWidget* above = nullptr;
        for (auto it = std::find(parent->children.begin(), parent->children.end(), child) + 1;
             it != parent->children.end(); ++it) {
            if ((*it)->widget && (*it)->widget->parentWidget() == parent->container) {
                above = (*it)->widget;
                break;
            }
        }
        if (above)
            child->widget->stackUnder(above);
        else if (!wasDetached)
            child->widget->raise();
        child->shown.reset();
        child->placed.reset();
    }
}

void HostViews::removeChild(std::int64_t parentTag, std::int64_t childTag)
{
    auto* parent = node(parentTag);
    auto* child = node(childTag);
    if (!parent || !child || child->parent != parent)
        return;
    destroy(child);
}

void HostViews::destroy(ViewNode* target)
{
    if (target->parent) {
        auto& siblings = target->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), target), siblings.end());
        if (target->isSpan())
            paragraphChanged(*target->parent);
        target->parent = nullptr;
    }
    if (target->widget) {
        target->widget->hide();
        target->widget->deleteLater();
    }
    std::vector<ViewNode*> pending { target };
    std::vector<std::int64_t> tags;
    while (!pending.empty()) {
        auto* at = pending.back();
        pending.pop_back();
        tags.push_back(at->tag);
        if (at->dialog) {
            at->dialog->hide();
            at->dialog->deleteLater();
        }
        for (auto* child : at->children)
            pending.push_back(child);
    }
    // Children first, so that no layout node outlives a parent it still points at.
    for (auto it = tags.rbegin(); it != tags.rend(); ++it) {
        m_contentOwners.erase(*it);
        m_nodes.erase(*it);
    }
}

void HostViews::command(std::int64_t tag, std::string const& name, Object const& args)
{
    auto* target = node(tag);
    if (!target || !target->widget)
        return;
    auto* widget = target->widget.data();
    auto number = [&](char const* key) {
        auto const* value = args.find(key);
        return value && value->isNumber() ? std::optional(value->asDouble()) : std::nullopt;
    };
    if (name == "focus") {
        widget->setFocus(Qt::OtherFocusReason);
    } else if (name == "blur") {
        widget->clearFocus();
    } else if (name == "scrollTo" || name == "scrollToEnd") {
        auto* scroll = qobject_cast<QScrollArea*>(widget);
        if (!scroll)
            return;
        layoutNow(); // the content's size must be current before scrolling
        auto* vertical = scroll->verticalScrollBar();
        auto* horizontal = scroll->horizontalScrollBar();
        if (name == "scrollToEnd") {
            vertical->setValue(vertical->maximum());
            horizontal->setValue(horizontal->maximum());
        } else {
            if (auto x = number("x"))
                horizontal->setValue(static_cast<int>(std::lround(*x)));
            if (auto y = number("y"))
                vertical->setValue(static_cast<int>(std::lround(*y)));
        }
    } else if (name == "clear") {
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            line->clear();
        else if (auto* area = qobject_cast<QPlainTextEdit*>(widget))
            area->clear();
    } else if (name == "selectAll") {
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            line->selectAll();
        else if (auto* area = qobject_cast<QPlainTextEdit*>(widget))
            area->selectAll();
    } else {
        warnOnce(target->type, "command " + name, "unknown command \"" + name + "\"");
    }
}

// ---- layout and placement

void HostViews::scheduleLayout()
{
    if (m_layoutScheduled || m_inBatch)
        return;
    m_layoutScheduled = true;
    std::weak_ptr<HostViews> weak = weak_from_this();
    MainQueue::async([weak] {
        if (auto views = weak.lock(); views && views->m_layoutScheduled)
            views->layoutNow();
    });
}

namespace {

    // The runs of a paragraph: its raw text under the styles of the spans around it.
    void collectRuns(
        ViewNode const& node, views::TextStyle const& inherited, std::vector<views::TextRun>& runs, bool& wordStart)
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

    void rebuildParagraph(ViewNode& node)
    {
        auto* text = static_cast<views::TextWidget*>(node.widget.data());
        std::vector<views::TextRun> runs;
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

}

void HostViews::layoutNow()
{
    m_layoutScheduled = false;
    if (!m_root)
        return;
    ++m_layoutPasses;
    // Paragraphs whose text or spans changed are rebuilt first: their size feeds the layout.
    for (auto tag : std::exchange(m_changedParagraphs, {})) {
        auto* paragraph = node(tag);
        if (!paragraph)
            continue;
        paragraph->paragraphQueued = false;
        if (paragraph->isText() && paragraph->widget)
            rebuildParagraph(*paragraph);
    }
    // A change inside a scroll view's or modal's own layout tree resizes the view itself (and
    // so, for one inside another, the outer one's tree: repeated until nothing changes).
    for (bool changed = true; changed;) {
        changed = false;
        for (auto tag : m_contentOwners) {
            auto* owner = node(tag);
            if (owner && owner->contentRoot->isDirty() && !owner->layout.isDirty()) {
                owner->layout.markDirty();
                changed = true;
            }
        }
    }
    auto* root = node(0);
    layout::calculateLayout(root->layout, m_root->width(), m_root->height());
    placeWidgets(*root, 0, 0);
}

void HostViews::placeWidgets(ViewNode& at, double originX, double originY)
{
    for (auto* child : at.children) {
        if (!child->widget || child->isSpan())
            continue;
        auto const& rect = child->layout.layout();
        double x = originX + rect.x, y = originY + rect.y;
        auto left = std::lround(x), top = std::lround(y);
        QRect geometry(static_cast<int>(left - std::lround(originX)), static_cast<int>(top - std::lround(originY)),
            static_cast<int>(std::lround(x + rect.width) - left), static_cast<int>(std::lround(y + rect.height) - top));
        auto* widget = child->widget.data();
        bool hidden = child->layout.style().display == layout::Display::None || child->type == "Modal";
        if (geometry != child->placed) {
            widget->setGeometry(geometry);
            child->placed = geometry;
        }
        // Shown after its children are placed and shown: a widget shown into a visible parent
        // does the work of showing on its own, one shown last shows its whole subtree in one go.
        auto show = [&] {
            if (child->shown != !hidden) {
                widget->setVisible(!hidden);
                child->shown = !hidden;
            }
        };
        if (child->handles("onLayout") && (!child->reported || !(*child->reported == rect))) {
            child->reported = rect;
            sendEvent(child->tag, "layout", Value(rectPayload(rect)));
        }
        if (hidden && child->type != "Modal") {
            show();
            continue;
        }

        if (child->type == "ScrollView") {
            // The content is laid out in the viewport: as wide as it (vertical) or as high.
            auto* scroll = static_cast<QScrollArea*>(widget);
            bool horizontal = child->flag("horizontal");
            auto& content = *child->contentRoot;
            double viewportWidth = geometry.width(), viewportHeight = geometry.height();
            if (horizontal) {
                layout::calculateLayout(content, layout::undefinedSize, viewportHeight);
            } else {
                // Content taller than the viewport leaves room for the scroll bar: measured first
                // (cached), so that the content is laid out once, at its final width.
                if (layout::measureLayout(content, viewportWidth, layout::undefinedSize).height > viewportHeight)
                    viewportWidth = std::max(0.0, viewportWidth - scroll->verticalScrollBar()->sizeHint().width());
                layout::calculateLayout(content, viewportWidth, layout::undefinedSize);
            }
            auto* contentWidget = child->container.data();
            QSize size(static_cast<int>(std::ceil(content.layout().width)),
                static_cast<int>(std::ceil(content.layout().height)));
            if (contentWidget && contentWidget->size() != size)
                contentWidget->resize(size);
            placeWidgets(*child, 0, 0);
        } else if (child->type == "Modal") {
            auto& content = *child->contentRoot;
            // A shown dialog keeps the width it has (the user may have resized it).
            double width = child->dialog && child->dialog->isVisible() && child->dialog->width() > 0
                ? child->dialog->width()
                : modalWidth;
            layout::calculateLayout(content, width, layout::undefinedSize);
            if (child->dialog) {
                QSize size(static_cast<int>(std::ceil(content.layout().width)),
                    std::max(modalMinimumHeight, static_cast<int>(std::ceil(content.layout().height))));
                if (child->dialog->size() != size)
                    child->dialog->resize(size);
            }
            placeWidgets(*child, 0, 0);
        } else if (child->childrenOrigin != QPointF(x, y) || child->childrenPlacements != child->layout.placements()) {
            placeWidgets(*child, x, y);
            child->childrenOrigin = QPointF(x, y);
            child->childrenPlacements = child->layout.placements();
        }
        show();
    }
}

}
