#pragma once

// The layout of the script's views: the CSS flexible box algorithm over a tree of boxes, which is
// the tree of whoever owns the boxes (Box).
//
// Every node is a flex container (`display: flex`) whose boxes use `box-sizing: border-box`: a
// width or height includes padding and border. The main axis defaults to a column. Apart from
// those two defaults every property means what it means in CSS, so that a tree laid out here and
// the same tree of `div`s laid out by a browser give the same rectangles:
//   - `flex: N` is the CSS shorthand `N 1 0%`; flexShrink defaults to 1, alignContent to stretch;
//   - a flex item's automatic minimum size (min-width/min-height `auto`) keeps it from shrinking
//     below its content unless its overflow is not visible;
//   - percentages of width, min/max width, padding and margin resolve against the parent's
//     content width; of heights against the parent's content height when that is definite,
//     otherwise the percentage behaves as `auto`;
//   - an absolutely positioned node is placed in its parent's padding box (every node is a
//     containing block, as with `position: relative` on every box); without insets it sits where
//     justifyContent and alignSelf would put it as the parent's only item;
//   - `baseline` alignment aligns to the start of the cross axis.
// Text and other leaves with content of their own report their size through a measure function.
//
// Layout results are cached per box and kept until the box or something below it changes
// (markDirty), so laying out again after a small change costs little more than a walk of the tree.
// Plain C++ without Qt: the views use it on the main thread, tests use it anywhere.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace fernwick::layout {

inline constexpr double undefinedSize = std::numeric_limits<double>::quiet_NaN();

struct Length {
    enum class Unit { Auto, Points, Percent };
    Unit unit = Unit::Auto;
    double value = 0;

    static constexpr Length points(double value) { return { Unit::Points, value }; }
    static constexpr Length percent(double value) { return { Unit::Percent, value }; }
    static constexpr Length autoLength() { return {}; }
    [[nodiscard]] constexpr bool isAuto() const { return unit == Unit::Auto; }
    // The length in pixels; percentages of `base` (undefined when the base is undefined), auto
    // is undefined.
    [[nodiscard]] double resolve(double base) const;
    friend bool operator==(Length const&, Length const&) = default;
};

enum class FlexDirection { Column, ColumnReverse, Row, RowReverse };
enum class FlexWrap { NoWrap, Wrap, WrapReverse };
enum class Justify { FlexStart, FlexEnd, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class Align { Auto, FlexStart, FlexEnd, Center, Stretch, Baseline, SpaceBetween, SpaceAround, SpaceEvenly };
enum class PositionType { Relative, Absolute };
enum class Display { Flex, None };
enum class Overflow { Visible, Hidden, Scroll };
enum Edge { Left = 0, Top = 1, Right = 2, Bottom = 3 };

struct Style {
    FlexDirection flexDirection = FlexDirection::Column;
    FlexWrap flexWrap = FlexWrap::NoWrap;
    Justify justifyContent = Justify::FlexStart;
    Align alignItems = Align::Stretch;
    Align alignSelf = Align::Auto;
    Align alignContent = Align::Stretch;
    double flexGrow = 0;
    double flexShrink = 1;
    Length flexBasis;
    double rowGap = 0;
    double columnGap = 0;
    Length margin[4] { Length::points(0), Length::points(0), Length::points(0), Length::points(0) };
    Length padding[4] { Length::points(0), Length::points(0), Length::points(0), Length::points(0) };
    double border[4] {};
    Length width, height, minWidth, minHeight, maxWidth, maxHeight;
    double aspectRatio = 0; // width / height; 0 = none
    PositionType position = PositionType::Relative;
    Length inset[4];
    Overflow overflow = Overflow::Visible;
    Display display = Display::Flex;

    friend bool operator==(Style const&, Style const&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
};

// A node's border box, relative to its parent's border box.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(Rect const&, Rect const&) = default;
};

namespace detail {
    class LayoutPass;
}

// A box of the layout: its style, how a leaf with content of its own measures it, and the
// rectangle the layout gave it, with the results kept for the next layout.
//
// The tree the box is in is its owner's: the layout reads it through childCount, child and parent,
// so that an owner with a tree of its own (the views) keeps one list of children and no copy of it.
// The layout never changes the tree. When the tree changes, the owner marks dirty the parent that
// lost a child and the child that joined a parent (markDirty), as it does for a change the layout
// cannot see.
class Box {
public:
    // The content size of a leaf whose lines wrap at `availableWidth` (infinity: no wrapping;
    // 0: the narrowest it can be).
    using MeasureFunction = std::function<Size(double availableWidth)>;

    Box(Box const&) = delete;
    Box& operator=(Box const&) = delete;
    virtual ~Box() = default;

    // The children in order. A child that takes no part in the layout (text that its paragraph
    // measures) is null.
    [[nodiscard]] virtual std::size_t childCount() const = 0;
    [[nodiscard]] virtual Box* child(std::size_t index) const = 0;
    // The box laid out with this one as a child, or null for the root of a tree.
    [[nodiscard]] virtual Box* parent() const = 0;

    [[nodiscard]] Style const& style() const { return m_style; }
    // Replaces the style; marks the box dirty when it changed.
    void setStyle(Style const& style);
    void setMeasureFunction(MeasureFunction measure);
    [[nodiscard]] bool hasMeasureFunction() const { return static_cast<bool>(m_measure); }

    // Something changed that the layout cannot see (a measured leaf's text, the children): lay
    // this box and its ancestors out again.
    void markDirty();
    [[nodiscard]] bool isDirty() const { return m_dirty; }
    // How many times a layout pass has set the rectangles of this box's children. While it stays
    // the same, nothing below the box has moved relative to it.
    [[nodiscard]] std::uint64_t placements() const { return m_placements; }

    [[nodiscard]] Rect const& layout() const { return m_layout; }

protected:
    Box() = default;

private:
    friend class detail::LayoutPass;
    friend void calculateLayout(Box& root, double availableWidth, double availableHeight);

    struct CacheEntry {
        double width;
        double height;
        double containingWidth;
        double minHeight;
        double maxHeight;
        bool heightDefinite;
        double percentBase;
        bool performed;
        double resultHeight;
    };

    Style m_style;
    MeasureFunction m_measure;
    Rect m_layout;
    bool m_dirty = true;
    std::uint64_t m_placements = 0;
    std::vector<CacheEntry> m_cache;
    double m_intrinsic[2] { undefinedSize, undefinedSize }; // min-content, max-content width
};

// A box that keeps its own list of children, for code that has no tree of its own to lay out
// (the layout's tests build their trees of these).
class Node final : public Box {
public:
    Node() = default;
    ~Node() override;

    // The node takes no ownership of its children; a child leaves its old parent first.
    void insertChild(Node* child, std::size_t index);
    void removeChild(Node* child);
    [[nodiscard]] std::vector<Node*> const& children() const { return m_children; }

    [[nodiscard]] std::size_t childCount() const override { return m_children.size(); }
    [[nodiscard]] Box* child(std::size_t index) const override { return m_children[index]; }
    [[nodiscard]] Node* parent() const override { return m_parent; }

private:
    Node* m_parent = nullptr;
    std::vector<Node*> m_children;
};

// Lays out the tree under `root`. The root's width is its style's width when that is definite,
// otherwise `availableWidth`; its height likewise, or its content's height when both are
// undefined. The root is placed at (0, 0).
void calculateLayout(Box& root, double availableWidth, double availableHeight);

// The size calculateLayout would give the root for the same available size, without placing
// anything: the rectangles of the last calculateLayout stay, and the results are cached, so
// measuring a tree whose content did not change is cheap and does not undo its placed layout.
Size measureLayout(Box& root, double availableWidth, double availableHeight);

}
