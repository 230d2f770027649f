#pragma once

// The widgets of the host views. Each paints itself from a few plain values set by HostViews
// (no Qt style sheets) and reports what the person does through one callback.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QKeyEvent;

namespace fernwick::host::views {

// What a widget reports: an event name ("click", "focus", ...) and its payload as JSON-like
// pairs are built by the owner; widgets only name what happened.
using Report = std::function<void(char const* event)>;

// How a box paints: background, per-corner radii, per-side borders (widths come from layout).
struct BoxPaint {
    QColor background = Qt::transparent;
    std::array<double, 4> radius {}; // top-left, top-right, bottom-right, bottom-left
    std::array<double, 4> borderWidth {}; // left, top, right, bottom
    std::array<QColor, 4> borderColour { Qt::black, Qt::black, Qt::black, Qt::black };
    Qt::PenStyle borderStyle = Qt::SolidLine;
    bool clip = false; // overflow hidden: children are clipped to the rounded shape

    [[nodiscard]] bool paintsNothing() const;
    bool operator==(BoxPaint const&) const = default;
};

// Paints a box's background and borders. The pressable variant (MouseArea) takes focus with Tab
// and click, and reports click, pointerDown, pointerUp, pointerEnter, pointerLeave, focus and blur; Space and
// Enter press it too.
class BoxWidget : public QWidget {
public:
    explicit BoxWidget(QWidget* parent = nullptr);

    void setPaint(BoxPaint const& paint);
    [[nodiscard]] BoxPaint const& boxPaint() const { return m_paint; }
    void setPressable(bool pressable, Report report);
    void setDisabled(bool disabled);
    [[nodiscard]] bool isPressable() const { return m_pressable; }
    [[nodiscard]] bool isDisabled() const { return m_disabled; }
    // Presses a pressable box as the keyboard does (pointerDown, pointerUp, click); nothing otherwise.
    void press();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void paintBox(QPainter& painter);

private:
    void updateMask();

    BoxPaint m_paint;
    bool m_pressable = false;
    bool m_disabled = false;
    bool m_down = false;
    Report m_report;
};

// One run of text with its look, as a nested Text gives it.
struct TextRun {
    QString text;
    QTextCharFormat format;
};

// A paragraph of styled runs, wrapped to the widget's width, clamped to a number of lines with
// an ellipsis, optionally selectable with the mouse and copied with the keyboard.
class TextWidget final : public BoxWidget {
public:
    explicit TextWidget(QWidget* parent = nullptr);

    void setParagraph(std::vector<TextRun> runs, Qt::Alignment alignment, double lineHeight, QFont baseFont);
    void setNumberOfLines(int lines);
    void setSelectable(bool selectable);
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QString selectedText() const;
    [[nodiscard]] bool isSelectable() const { return m_selectable; }
    // What Ctrl+C and Ctrl+A do on a selectable paragraph (and the Edit menu's Copy and Select All).
    void copy() const;
    void selectAll();
    // The content size when lines wrap at `width` (infinity: no wrapping).
    [[nodiscard]] QSizeF measure(double width) const;
    void setContentInsets(QMarginsF insets);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    // Lays the text out at `width`; returns the size used.
    QSizeF layoutText(QTextLayout& layout, double width, bool elide) const;
    int cursorAt(QPointF point) const;

    QString m_text;
    QList<QTextLayout::FormatRange> m_formats;
    QFont m_font;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    double m_lineHeight = 0;
    int m_numberOfLines = 0;
    bool m_selectable = false;
    int m_anchor = -1;
    int m_cursor = -1;
    QMarginsF m_insets;
    // The text as painted, made at the first paint: most rows of a long list are never painted.
    mutable std::unique_ptr<QTextLayout> m_paintLayout;
    mutable bool m_paintLayoutValid = false;
    struct Measure {
        double width = -1;
        QSizeF size;
    };
    mutable std::array<Measure, 4> m_measures {};
    mutable std::optional<QSizeF> m_natural; // the size without wrapping
    bool m_plain = true; // every run in the base font
    mutable std::size_t m_nextMeasure = 0;
};

// A picture fitted into its box.
class ImageWidget final : public BoxWidget {
public:
    enum class Fit { Cover, Contain, Stretch, Center };
    explicit ImageWidget(QWidget* parent = nullptr);
    void setImage(QImage image);
    void setFit(Fit fit);
    [[nodiscard]] QImage const& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage m_image;
    Fit m_fit = Fit::Cover;
};

// A turning arc while running; nothing otherwise.
class SpinnerWidget final : public QWidget {
public:
    explicit SpinnerWidget(QWidget* parent = nullptr);
    void setRunning(bool running);
    void setColour(QColor colour);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer m_timer;
    int m_angle = 0;
    bool m_running = true;
    QColor m_colour;
};

// Reports focus, blur, pointerEnter and pointerLeave of any control it watches.
class ControlWatcher final : public QObject {
public:
    ControlWatcher(QObject* parent, Report report)
        : QObject(parent)
        , m_report(std::move(report))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Report m_report;
};

// Whether a key presses a focused MouseArea or Button: Space, Enter or the keypad's Enter with no
// modifier (with one it may be a shortcut of the window).
[[nodiscard]] bool isPressKey(QKeyEvent const& event);

// Gives a widget one of the roles a script may name ("list", "listitem", "button", "heading",
// "img"), which screen readers then see; an empty role takes it back. False for a role that is
// not one of these, which leaves the widget without one.
bool setAccessibleRole(QWidget* widget, QString const& role);

}
