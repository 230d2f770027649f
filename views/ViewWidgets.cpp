/*
 * Paints and drives the widgets the host draws itself (boxes, paragraphs, images, a spinner) and
 * describes them to screen readers. BoxWidget holds the background, border, mask and press
 * handling; TextWidget and ImageWidget build on it, calling paintBox before they draw their own
 * content. Setters store state and ask for a repaint, while user input leaves as named events
 * through the report given to setPressable. TextWidget caches its sizes and its paint layout, so a
 * setter that changes the text or its lines must drop them. ControlWatcher reports focus and hover
 * for toolkit controls, which do not derive from BoxWidget.
 */
#include "views/ViewWidgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace fernwick::host::views {

namespace {

    // The rounded outline of a rectangle with per-corner radii, scaled down as CSS does when
    // neighbouring radii do not fit.
    QPainterPath roundedPath(QRectF rect, std::array<double, 4> radius)
    {
        // The radii run top left, top right, bottom right, bottom left. One scale serves all four
        // corners, so the shape keeps its proportions: on a side of 100 with radii 80 and 80 the
        // sum is 160, the scale 0.625 and both become 50.
        double scale = 1;
        auto fit = [&](double sum, double side) {
            if (sum > side && sum > 0)
                scale = std::min(scale, side / sum);
        };
        fit(radius[0] + radius[1], rect.width());
        fit(radius[3] + radius[2], rect.width());
        fit(radius[0] + radius[3], rect.height());
        fit(radius[1] + radius[2], rect.height());
        // A border wider than its box gives a rectangle of negative size and so a negative scale;
        // the radii then end at 0.
        for (auto& r : radius)
            r = std::max(0.0, r * scale);
        QPainterPath path;
        path.moveTo(rect.left() + radius[0], rect.top());
        path.lineTo(rect.right() - radius[1], rect.top());
        // Qt counts arc angles counterclockwise from three o'clock, so a sweep of -90 from 90
        // turns clockwise, the way the outline runs. A corner of radius 0 needs no arc, since the
        // lines already meet there.
        if (radius[1] > 0)
            path.arcTo(rect.right() - 2 * radius[1], rect.top(), 2 * radius[1], 2 * radius[1], 90, -90);
        path.lineTo(rect.right(), rect.bottom() - radius[2]);
        if (radius[2] > 0)
            path.arcTo(
                rect.right() - 2 * radius[2], rect.bottom() - 2 * radius[2], 2 * radius[2], 2 * radius[2], 0, -90);
        path.lineTo(rect.left() + radius[3], rect.bottom());
        if (radius[3] > 0)
            path.arcTo(rect.left(), rect.bottom() - 2 * radius[3], 2 * radius[3], 2 * radius[3], 270, -90);
        path.lineTo(rect.left(), rect.top() + radius[0]);
        if (radius[0] > 0)
            path.arcTo(rect.left(), rect.top(), 2 * radius[0], 2 * radius[0], 180, -90);
        path.closeSubpath();
        return path;
    }

    bool anyRadius(std::array<double, 4> const& radius)
    {
        return radius[0] > 0 || radius[1] > 0 || radius[2] > 0 || radius[3] > 0;
    }

}

namespace {

    // The text that the paragraphs inside a box show, in reading order, one space between them.
    QString shownText(QWidget const& box)
    {
        QStringList parts;
        for (auto const* paragraph : box.findChildren<TextWidget const*>()) {
            // isVisibleTo asks just about the widgets between the paragraph and the box, so the
            // text is found even while the window itself is hidden. simplified() also turns line
            // separators into spaces.
            if (paragraph->isVisibleTo(&box) && !paragraph->text().isEmpty())
                parts.append(paragraph->text().simplified());
        }
        return parts.join(QLatin1Char(' '));
    }

    // The roles a script may give a view, by their names on the web.
    std::optional<QAccessible::Role> roleNamed(QString const& name)
    {
        static std::array<std::pair<char const*, QAccessible::Role>, 5> const roles { {
            { "list", QAccessible::List },
            { "listitem", QAccessible::ListItem },
            { "button", QAccessible::Button },
            { "heading", QAccessible::Heading },
            { "img", QAccessible::Graphic },
        } };
        // The match is exact and case-sensitive; a name outside the table gives no role.
        for (auto const& [roleName, role] : roles) {
            if (name == QLatin1String(roleName))
                return role;
        }
        return std::nullopt;
    }

    char const* const roleProperty = "fernwickAccessibleRole";

    // The role is kept as a dynamic property, so it works for widgets of any class. It is looked
    // up again at each call, and a missing property means the widget's own role applies.
    std::optional<QAccessible::Role> givenRole(QWidget const* widget)
    {
        auto const given = widget->property(roleProperty);
        return given.isValid() ? roleNamed(given.toString()) : std::nullopt;
    }

    // A toolkit control with a role given by the script (a scroll area that is a list).
    class RoleAccessible final : public QAccessibleWidget {
    public:
        explicit RoleAccessible(QWidget* widget)
            : QAccessibleWidget(widget)
        {
        }

        [[nodiscard]] QAccessible::Role role() const override
        {
            return givenRole(widget()).value_or(QAccessibleWidget::role());
        }
    };

    // What screen readers see of the views the host paints itself: a paragraph is static text
    // named by what it shows (or by the label the script gave it), a pressable box is a button
    // that the reader can press. Plain boxes keep Qt's defaults.
    class BoxAccessible final : public QAccessibleWidget {
    public:
        explicit BoxAccessible(BoxWidget* box)
            : QAccessibleWidget(box)
        {
        }

        [[nodiscard]] QAccessible::Role role() const override
        {
            // A role from the script wins over both the static text of a paragraph and the button
            // of a pressable box.
            if (auto given = givenRole(widget()))
                return *given;
            if (dynamic_cast<TextWidget*>(widget()))
                return QAccessible::StaticText;
            return box()->isPressable() ? QAccessible::Button : QAccessibleWidget::role();
        }

        [[nodiscard]] QAccessible::State state() const override
        {
            auto state = QAccessibleWidget::state();
            // BoxWidget keeps its own disabled flag apart from QWidget's enabled state, so the
            // base class does not know of it.
            if (box()->isPressable() && box()->isDisabled())
                state.disabled = true;
            return state;
        }

        [[nodiscard]] QString text(QAccessible::Text kind) const override
        {
            // The name is the first of these that is not empty: what Qt already has (such as a
            // label set on the widget), the paragraph's own text, the text shown inside a
            // pressable box, the object name.
            auto text = QAccessibleWidget::text(kind);
            if (kind == QAccessible::Name) {
                if (auto const* paragraph = dynamic_cast<TextWidget const*>(widget()); paragraph && text.isEmpty())
                    text = paragraph->text();
                // A pressable box is read as what it shows, as a button is read as its title.
                if (text.isEmpty() && box()->isPressable())
                    text = shownText(*widget());
                if (text.isEmpty())
                    text = widget()->objectName();
                // Paragraphs hold their line breaks as U+2028; readers get plain newlines.
                text.replace(QChar::LineSeparator, QLatin1Char('\n'));
            }
            return text;
        }

        [[nodiscard]] QStringList actionNames() const override
        {
            auto names = QAccessibleWidget::actionNames();
            if (box()->isPressable() && !box()->isDisabled())
                names.prepend(pressAction());
            return names;
        }

        void doAction(QString const& name) override
        {
            // press() checks the disabled flag itself, so the action on a disabled box ends there
            // without an event.
            if (name == pressAction() && box()->isPressable())
                box()->press();
            else
                QAccessibleWidget::doAction(name);
        }

    private:
        // The cast holds because the constructor takes nothing but a BoxWidget.
        [[nodiscard]] BoxWidget* box() const { return static_cast<BoxWidget*>(widget()); }
    };

    QAccessibleInterface* accessibleFor(QString const&, QObject* object)
    {
        // Boxes come first: a paragraph or image with a given role still gets BoxAccessible, which
        // honours that role and keeps the text and press handling. Null leaves the object to Qt's
        // other factories.
        if (auto* box = dynamic_cast<BoxWidget*>(object))
            return new BoxAccessible(box); // owned by Qt's accessibility cache
        if (auto* widget = qobject_cast<QWidget*>(object); widget && givenRole(widget))
            return new RoleAccessible(widget); // owned by Qt's accessibility cache
        return nullptr;
    }

    void installAccessibility()
    {
        // Each BoxWidget constructor and setAccessibleRole come through here; the first call
        // installs the factory.
        static std::once_flag accessibility;
        std::call_once(accessibility, [] { QAccessible::installFactory(accessibleFor); });
    }

}

bool isPressKey(QKeyEvent const& event)
{
    auto const key = event.key();
    // The Enter key of the keypad carries KeypadModifier, which must not count as a modifier.
    // Shift+Space or Ctrl+Return still do not press.
    auto const modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

// A border colour alone paints nothing: all four widths must be zero and the background fully
// transparent.
bool BoxPaint::paintsNothing() const { return background.alpha() == 0 && borderWidth == std::array<double, 4> {}; }

BoxWidget::BoxWidget(QWidget* parent)
    : QWidget(parent)
{
    installAccessibility();
    // Qt then does not fill the widget before painting, so what lies behind shows through a
    // transparent or rounded box.
    setAttribute(Qt::WA_NoSystemBackground);
}

void BoxWidget::setPaint(BoxPaint const& paint)
{
    if (paint == m_paint)
        return;
    // The mask depends on the clip, the radii and the size. The first two are compared here,
    // before m_paint is overwritten; resizeEvent looks after the size.
    bool maskChanged = paint.clip != m_paint.clip || paint.radius != m_paint.radius;
    m_paint = paint;
    if (maskChanged)
        updateMask();
    update();
}

// The event handlers call the report without a check while the box is pressable, so a pressable
// box needs one that can be called. Either order of setPressable and setDisabled gives the same
// focus policy, as each looks at the flag of the other.
void BoxWidget::setPressable(bool pressable, Report report)
{
    m_pressable = pressable;
    m_report = std::move(report);
    setFocusPolicy(pressable && !m_disabled ? Qt::StrongFocus : Qt::NoFocus);
    setAttribute(Qt::WA_Hover, pressable);
    if (pressable)
        setCursor(Qt::PointingHandCursor);
}

void BoxWidget::setDisabled(bool disabled)
{
    m_disabled = disabled;
    // A box that is not pressable keeps its policy, such as the click focus of selectable text.
    if (m_pressable)
        setFocusPolicy(disabled ? Qt::NoFocus : Qt::StrongFocus);
}

void BoxWidget::paintBox(QPainter& painter)
{
    if (m_paint.paintsNothing())
        return;
    QRectF box = rect();
    // The widths and colours run left, top, right, bottom, while the radii run by corner from the
    // top left.
    auto const& width = m_paint.borderWidth;
    bool uniform = width[0] == width[1] && width[1] == width[2] && width[2] == width[3]
        && m_paint.borderColour[0] == m_paint.borderColour[1] && m_paint.borderColour[1] == m_paint.borderColour[2]
        && m_paint.borderColour[2] == m_paint.borderColour[3];
    // Straight edges are drawn without antialiasing so that they stay sharp; rounded ones need it.
    painter.setRenderHint(QPainter::Antialiasing, anyRadius(m_paint.radius));
    if (m_paint.background.alpha() > 0) {
        if (anyRadius(m_paint.radius))
            painter.fillPath(roundedPath(box, m_paint.radius), m_paint.background);
        else
            painter.fillRect(box, m_paint.background);
    }
    if (uniform && width[0] > 0) {
        QPen pen(m_paint.borderColour[0], width[0], m_paint.borderStyle);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen paints half its width on each side of the path, so the path moves inwards by half
        // to keep the border inside the box. With width 4 and radius 10 the path lies 2 inside
        // with radius 8, and the stroke reaches from radius 10 to radius 6.
        auto half = width[0] / 2;
        auto radius = m_paint.radius;
        for (auto& r : radius)
            r = std::max(0.0, r - half);
        painter.drawPath(roundedPath(box.adjusted(half, half, -half, -half), radius));
        return;
    }
    // Sides of different widths or colours: each side a trapezoid, as CSS draws them.
    QPointF const outer[4] { box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft() };
    QPointF const inner[4] { { box.left() + width[0], box.top() + width[1] },
        { box.right() - width[2], box.top() + width[1] }, { box.right() - width[2], box.bottom() - width[3] },
        { box.left() + width[0], box.bottom() - width[3] } };
    struct Side {
        int edge, from, to;
    };
    // Each row is the index of a width and colour, then the two corners the side runs between. {
    // 1, 0, 1 } is the top: from the outer top left to the outer top right and back along the
    // inner corners. Neighbours share the slanted line from outer to inner corner.
    Side const sides[4] { { 1, 0, 1 }, { 2, 1, 2 }, { 3, 2, 3 }, { 0, 3, 0 } };
    painter.setPen(Qt::NoPen);
    for (auto const& side : sides) {
        // A uniform border of width 0 also comes this far, and each of its sides is skipped here.
        if (width[static_cast<std::size_t>(side.edge)] <= 0)
            continue;
        QPolygonF polygon { outer[side.from], outer[side.to], inner[side.to], inner[side.from] };
        painter.setBrush(m_paint.borderColour[static_cast<std::size_t>(side.edge)]);
        painter.drawPolygon(polygon);
    }
}

void BoxWidget::paintEvent(QPaintEvent*)
{
    // paintBox makes the same check for the subclasses that call it directly; here it also saves
    // opening a painter.
    if (m_paint.paintsNothing())
        return;
    QPainter painter(this);
    paintBox(painter);
}

void BoxWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The mask is a fixed shape in the widget's coordinates, so a new size needs a new one.
    if (m_paint.clip && anyRadius(m_paint.radius))
        updateMask();
}

void BoxWidget::updateMask()
{
    // The mask also cuts the child widgets, which painting a rounded background could not do. It
    // works in whole pixels.
    if (m_paint.clip && anyRadius(m_paint.radius))
        setMask(QRegion(roundedPath(rect(), m_paint.radius).toFillPolygon().toPolygon()));
    else
        clearMask();
}

void BoxWidget::mousePressEvent(QMouseEvent* event)
{
    // QWidget's handler ignores the event, which sends it on to the parent. That is how a press on
    // a plain paragraph reaches the pressable box around it.
    if (!m_pressable || m_disabled || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_down = true;
    m_report("pointerDown");
}

void BoxWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // m_down limits this to a release whose press began here.
    if (!m_pressable || !m_down || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_down = false;
    m_report("pointerUp");
    // Qt keeps sending the mouse to the pressed widget, so the release may lie outside it: that
    // gives pointerUp but no click, and the user can drag away to cancel.
    if (rect().contains(event->position().toPoint()))
        m_report("click");
}

void BoxWidget::keyPressEvent(QKeyEvent* event)
{
    // Repeats of a held key are left out, so holding Space gives one click.
    if (!m_pressable || m_disabled || !isPressKey(*event) || event->isAutoRepeat())
        return QWidget::keyPressEvent(event);
    press();
}

// The press without a mouse, for the keyboard and for screen readers. It sends the same three
// events in the same order as a mouse press, so listeners need not tell them apart.
void BoxWidget::press()
{
    if (!m_pressable || m_disabled)
        return;
    m_report("pointerDown");
    m_report("pointerUp");
    m_report("click");
}

void BoxWidget::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (m_pressable && !m_disabled)
        m_report("pointerEnter");
}

void BoxWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_pressable && !m_disabled)
        m_report("pointerLeave");
}

void BoxWidget::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (m_pressable) {
        m_report("focus");
        update();
    }
}

void BoxWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (m_pressable) {
        m_report("blur");
        update();
    }
}

namespace {
    // The unwrapped sizes of paragraphs in one font, shared by all text widgets: lists repeat the
    // same labels ("Open", "Pressed 0 times") in every row, and shaping a text is most of what
    // measuring it costs. Bounded: emptied when full.
    struct PlainMeasure {
        QString text;
        QFont font;
        double lineHeight;
        int lines;
        bool operator==(PlainMeasure const&) const = default;
    };
    struct PlainMeasureHash {
        std::size_t operator()(PlainMeasure const& key) const
        {
            // The hash takes in the same four fields as the comparison. Alignment is not among
            // them, since it moves the lines without changing their size.
            return qHashMulti(0, key.text, key.font, key.lineHeight, key.lines);
        }
    };
    std::unordered_map<PlainMeasure, QSizeF, PlainMeasureHash>& plainMeasures()
    {
        // There is no lock, so all measuring has to stay on one thread.
        static std::unordered_map<PlainMeasure, QSizeF, PlainMeasureHash> sizes;
        return sizes;
    }
    constexpr std::size_t maxPlainMeasures = 4096;

}

// ---- text

TextWidget::TextWidget(QWidget* parent)
    : BoxWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

void TextWidget::setParagraph(std::vector<TextRun> runs, Qt::Alignment alignment, double lineHeight, QFont baseFont)
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (auto& run : runs) {
        QTextLayout::FormatRange range;
        // The start is taken before the run is appended: "Hi " and "Bob" give the ranges 0 to 3
        // and 3 to 6. An empty run adds no range.
        range.start = static_cast<int>(text.size());
        range.length = static_cast<int>(run.text.size());
        range.format = run.format;
        text += run.text;
        if (range.length > 0)
            formats.push_back(range);
    }
    // A paragraph's line breaks are the script's "\n"; Qt's layout wants U+2028 inside a paragraph.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    bool same = text == m_text && formats == m_formats && alignment == m_alignment && lineHeight == m_lineHeight
        && baseFont == m_font;
    if (same)
        return;
    // One font throughout (no span changes it): its size depends on the text and the font only.
    m_plain = std::all_of(
        formats.begin(), formats.end(), [&](auto const& range) { return range.format.font() == baseFont; });
    m_text = text;
    m_formats = formats;
    m_alignment = alignment;
    m_lineHeight = lineHeight;
    m_font = baseFont;
    // The selection is a pair of offsets into the old text and means nothing in the new one.
    m_anchor = m_cursor = -1;
    m_paintLayoutValid = false;
    m_measures = {};
    m_natural.reset();
    update();
    // The paragraph's accessible name is its text (see BoxAccessible).
    if (QAccessible::isActive()) {
        QAccessibleEvent renamed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
}

void TextWidget::setNumberOfLines(int lines)
{
    if (lines == m_numberOfLines)
        return;
    // Zero means no limit, and a negative count is taken as zero.
    m_numberOfLines = std::max(0, lines);
    m_paintLayoutValid = false;
    m_measures = {};
    m_natural.reset();
    update();
}

void TextWidget::setSelectable(bool selectable)
{
    m_selectable = selectable;
    // The focus is what brings the copy and select-all keys here; click focus keeps the text out
    // of the Tab order.
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
    if (!selectable)
        m_anchor = m_cursor = -1;
}

void TextWidget::setContentInsets(QMarginsF insets)
{
    if (insets == m_insets)
        return;
    // The measured sizes stay valid, since measure() takes no account of the insets; painting and
    // cursorAt do.
    m_insets = insets;
    m_paintLayoutValid = false;
    update();
}

QString TextWidget::selectedText() const
{
    if (m_anchor < 0 || m_cursor < 0 || m_anchor == m_cursor)
        return {};
    // A drag to the left puts the cursor before the anchor: anchor 7 and cursor 3 give the 4
    // characters from 3 on.
    auto text = m_text.mid(std::min(m_anchor, m_cursor), std::abs(m_cursor - m_anchor));
    return text.replace(QChar::LineSeparator, QLatin1Char('\n'));
}

QSizeF TextWidget::layoutText(QTextLayout& layout, double width, bool elide) const
{
    (void)elide;
    layout.setText(m_text);
    layout.setFont(m_font);
    layout.setFormats(m_formats);
    QTextOption option(m_alignment);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    // Qt's layout needs a finite line width, so an infinite one becomes a width that no ordinary
    // text fills.
    double lineWidth = std::isinf(width) ? 1e7 : std::max(0.0, width);
    double y = 0;
    double widest = 0;
    int count = 0;
    layout.beginLayout();
    for (;;) {
        // Text beyond the limit gets no line at all, which is how paintEvent later sees that
        // something was cut.
        if (m_numberOfLines > 0 && count == m_numberOfLines)
            break;
        auto line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        double height = m_lineHeight > 0 ? m_lineHeight : line.height();
        // A given line height replaces the font's, with the line centred in it: a line of 16 in a
        // height of 24 starts 4 lower, and the next slot begins at 24. A smaller height gives a
        // negative offset and lets lines overlap.
        line.setPosition(QPointF(0, y + (m_lineHeight > 0 ? (m_lineHeight - line.height()) / 2 : 0.0)));
        y += height;
        widest = std::max(widest, line.naturalTextWidth());
        ++count;
    }
    layout.endLayout();
    // An empty paragraph takes no room, not even the height of one line.
    if (m_text.isEmpty())
        return { 0, 0 };
    // Rounded up, because a box even slightly narrower than its text would wrap the last word:
    // 41.2 becomes 42.
    return { std::ceil(widest), std::ceil(y) };
}

QSizeF TextWidget::measure(double width) const
{
    // A layout pass asks for a few widths (min- and max-content, the final one) again and again.
    for (auto const& entry : m_measures) {
        if (entry.width == width)
            return entry.size;
    }
    // Text as wide as its widest unwrapped line or narrower than the width lays out the same at
    // any such width: one layout at the natural width answers them all (most labels are one
    // short line, measured for their min-content, max-content and final widths).
    if (!m_natural && m_plain) {
        PlainMeasure key { m_text, m_font, m_lineHeight, m_numberOfLines };
        auto& sizes = plainMeasures();
        if (auto found = sizes.find(key); found != sizes.end()) {
            m_natural = found->second;
        } else {
            QTextLayout layout;
            m_natural = layoutText(layout, std::numeric_limits<double>::infinity(), false);
            // Emptying happens before the insertion, so the map never holds more than the maximum.
            // Each widget keeps its own copy in m_natural and loses nothing by it.
            if (sizes.size() >= maxPlainMeasures)
                sizes.clear();
            sizes.emplace(std::move(key), *m_natural);
        }
    }
    if (!m_natural) {
        QTextLayout layout;
        m_natural = layoutText(layout, std::numeric_limits<double>::infinity(), false);
    }
    // With a natural width of 80, the widths 80, 200 and infinity all end here; 50 has to wrap and
    // gets a layout of its own.
    if (width >= m_natural->width())
        return *m_natural;
    QTextLayout layout;
    auto size = layoutText(layout, width, false);
    // The entries form a ring: once it is full, the oldest size gives way.
    m_measures[m_nextMeasure] = { width, size };
    m_nextMeasure = (m_nextMeasure + 1) % m_measures.size();
    return size;
}

void TextWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBox(painter);
    auto content = QRectF(rect()).marginsRemoved(m_insets);
    if (!m_paintLayoutValid) {
        // The layout object is kept between paints and filled again when a setter has marked it
        // invalid.
        if (!m_paintLayout)
            m_paintLayout = std::make_unique<QTextLayout>();
        layoutText(*m_paintLayout, content.width(), true);
        m_paintLayoutValid = true;
    }
    // paintBox may leave the painter without a pen. This colour serves the text whose format names
    // none.
    painter.setPen(palette().color(QPalette::WindowText));
    QList<QTextLayout::FormatRange> selections;
    if (m_anchor >= 0 && m_cursor >= 0 && m_anchor != m_cursor) {
        QTextLayout::FormatRange selection;
        selection.start = std::min(m_anchor, m_cursor);
        selection.length = std::abs(m_cursor - m_anchor);
        selection.format.setBackground(palette().highlight());
        selection.format.setForeground(palette().highlightedText());
        selections.push_back(selection);
    }
    int lines = m_paintLayout->lineCount();
    // Reaching the limit is not enough: the last line must also end before the text does. With a
    // limit of 2 and 50 characters, a second line that ends at 30 is cut, one that ends at 50 is
    // not.
    bool clamped = lines > 0 && m_numberOfLines > 0 && lines == m_numberOfLines
        && m_paintLayout->lineAt(lines - 1).textStart() + m_paintLayout->lineAt(lines - 1).textLength() < m_text.size();
    if (!clamped) {
        m_paintLayout->draw(&painter, content.topLeft(), selections, content);
        return;
    }
    // The last line shows the rest of the text cut with an ellipsis, in the look of its start.
    for (int i = 0; i < lines - 1; ++i)
        m_paintLayout->lineAt(i).draw(&painter, content.topLeft());
    auto last = m_paintLayout->lineAt(lines - 1);
    QFont font = m_font;
    QColor colour = palette().color(QPalette::WindowText);
    for (auto const& range : m_formats) {
        // The span that covers the first character of the last line decides the look; resolve()
        // fills what its font leaves open from the base font.
        if (range.start <= last.textStart() && last.textStart() < range.start + range.length) {
            font = range.format.font().resolve(m_font);
            if (range.format.hasProperty(QTextFormat::ForegroundBrush))
                colour = range.format.foreground().color();
        }
    }
    QFontMetricsF metrics(font);
    // The rest may hold further line breaks; as spaces they let it be measured and drawn as one
    // line.
    auto rest = m_text.mid(last.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
    auto elided = metrics.elidedText(rest, Qt::ElideRight, content.width());
    painter.setFont(font);
    painter.setPen(colour);
    // The line's own position and height keep this text level with where the layout would have
    // drawn it, including the shift from a given line height.
    QRectF lineRect(content.left(), content.top() + last.y(), content.width(), last.height());
    painter.drawText(lineRect, static_cast<int>(m_alignment | Qt::AlignVCenter), elided);
}

int TextWidget::cursorAt(QPointF point) const
{
    auto content = QRectF(rect()).marginsRemoved(m_insets);
    point -= content.topLeft();
    // Without a layout there are no lines to search, and the start of the text is the answer.
    if (!m_paintLayoutValid || !m_paintLayout || m_paintLayout->lineCount() == 0)
        return 0;
    for (int i = 0; i < m_paintLayout->lineCount(); ++i) {
        auto line = m_paintLayout->lineAt(i);
        // The first line whose bottom lies below the point wins: with lines of 20, a y of 25 falls
        // in the second. Points above the text go to the first line and points below it to the
        // last, so a drag may leave the text.
        if (point.y() < line.y() + line.height() || i == m_paintLayout->lineCount() - 1)
            return line.xToCursor(point.x());
    }
    return 0;
}

void TextWidget::mousePressEvent(QMouseEvent* event)
{
    // Selectable text keeps the mouse for selecting, so the press handling of BoxWidget does not
    // run for it.
    if (!m_selectable)
        return BoxWidget::mousePressEvent(event);
    // Anchor and cursor at one place are an empty selection, so a simple click clears the old one.
    m_anchor = m_cursor = cursorAt(event->position());
    update();
}

void TextWidget::mouseMoveEvent(QMouseEvent* event)
{
    // A move event names no button of its own; the held ones are in buttons().
    if (!m_selectable || !(event->buttons() & Qt::LeftButton))
        return BoxWidget::mouseMoveEvent(event);
    m_cursor = cursorAt(event->position());
    update();
}

void TextWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_selectable)
        return BoxWidget::mouseReleaseEvent(event);
    m_cursor = cursorAt(event->position());
    update();
}

void TextWidget::copy() const
{
    if (m_selectable)
        QApplication::clipboard()->setText(selectedText());
}

void TextWidget::selectAll()
{
    if (!m_selectable)
        return;
    m_anchor = 0;
    // Offsets lie between characters, so the end is the size of the text. In an empty text both
    // are 0 and nothing is selected.
    m_cursor = static_cast<int>(m_text.size());
    update();
}

void TextWidget::keyPressEvent(QKeyEvent* event)
{
    if (m_selectable && event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (m_selectable && event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // Other keys go on to the box, which may take them as a press.
    BoxWidget::keyPressEvent(event);
}

// ---- image

ImageWidget::ImageWidget(QWidget* parent)
    : BoxWidget(parent)
{
}

void ImageWidget::setImage(QImage image)
{
    m_image = std::move(image);
    update();
}

void ImageWidget::setFit(Fit fit)
{
    if (fit != m_fit) {
        m_fit = fit;
        update();
    }
}

void ImageWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBox(painter);
    // Guards the divisions below against an image without a size and skips a box without an area.
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    QRectF box = rect();
    QSizeF size = m_image.size();
    QRectF target;
    switch (m_fit) {
    case Fit::Stretch:
        target = box;
        break;
    case Fit::Cover:
    case Fit::Contain: {
        double sx = box.width() / size.width(), sy = box.height() / size.height();
        // For an image of 100 by 100 in a box of 200 by 100 the scales are 2 and 1. Cover takes 2
        // and overflows by 50 above and below; Contain takes 1 and leaves 50 free on either side.
        double scale = m_fit == Fit::Cover ? std::max(sx, sy) : std::min(sx, sy);
        QSizeF scaled = size * scale;
        target = QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        break;
    }
    case Fit::Center: {
        // The 1.0 keeps a small image at its own size; a large one shrinks until it fits, so 400
        // by 100 in a box of 200 by 100 is drawn at half size.
        double scale = std::min({ 1.0, box.width() / size.width(), box.height() / size.height() });
        QSizeF scaled = size * scale;
        target = QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        break;
    }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Cover's target can reach past the box, and this cuts it off.
    painter.setClipRect(box);
    painter.drawImage(target, m_image);
}

// ---- spinner

SpinnerWidget::SpinnerWidget(QWidget* parent)
    : QWidget(parent)
{
    // Steps of 30 degrees every 50 ms make a full turn in 12 steps, or 600 ms.
    m_timer.setInterval(50);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void SpinnerWidget::setRunning(bool running)
{
    m_running = running;
    // The timer runs just while the spinner is both running and visible. When it is started
    // hidden, m_running remembers that and showEvent starts the timer.
    if (running && isVisible())
        m_timer.start();
    else
        m_timer.stop();
    update();
}

void SpinnerWidget::setColour(QColor colour)
{
    m_colour = colour;
    update();
}

void SpinnerWidget::showEvent(QShowEvent*)
{
    if (m_running)
        m_timer.start();
}

void SpinnerWidget::hideEvent(QHideEvent*) { m_timer.stop(); }

void SpinnerWidget::paintEvent(QPaintEvent*)
{
    if (!m_running)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double side = std::min(width(), height());
    double pen = std::max(2.0, side / 10);
    // The circle is inset by half the pen so that the stroke stays inside the widget. In 40 by 20
    // the side is 20 and the pen 2, giving a circle of 18 at (11, 1).
    QRectF circle((width() - side) / 2 + pen / 2, (height() - side) / 2 + pen / 2, side - pen, side - pen);
    QColor colour = m_colour.isValid() ? m_colour : palette().color(QPalette::Highlight);
    painter.setPen(QPen(colour, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt takes arc angles in sixteenths of a degree, counterclockwise; the minus makes the
    // three-quarter arc turn clockwise.
    painter.drawArc(circle, -m_angle * 16, 270 * 16);
}

// ---- controls

bool ControlWatcher::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        m_report("focus");
        break;
    case QEvent::FocusOut:
        m_report("blur");
        break;
    case QEvent::Enter:
        m_report("pointerEnter");
        break;
    case QEvent::Leave:
        m_report("pointerLeave");
        break;
    default:
        break;
    }
    // The base class returns false, so the control still gets the event after it was reported.
    return QObject::eventFilter(watched, event);
}

bool setAccessibleRole(QWidget* widget, QString const& role)
{
    // A control can be given a role before any BoxWidget exists, so the factory must be installed
    // here too.
    installAccessibility();
    auto const known = role.isEmpty() || roleNamed(role);
    // An invalid QVariant removes the property and with it an earlier role. An empty role is a
    // valid way to ask for that and returns true; an unknown one also clears the role but returns
    // false.
    if (role.isEmpty() || !known)
        widget->setProperty(roleProperty, QVariant());
    else
        widget->setProperty(roleProperty, role);
    return known;
}

}
