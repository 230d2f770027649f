#pragma once

// The layout of the script's views: the CSS flexible box algorithm over a tree of nodes.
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
// Layout results are cached per node and kept until the node or something below it changes
// (markDirty), so laying out again after a small change costs little more than a walk of the tree.
// Plain C++ without Qt: the views use it on the main thread, tests use it anywhere.

#include <cmath>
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

class Node {
public:
    // The content size of a leaf whose lines wrap at `availableWidth` (infinity: no wrapping;
    // 0: the narrowest it can be).
    using MeasureFunction = std::function<Size(double availableWidth)>;

    Node() = default;
    Node(Node const&) = delete;
    Node& operator=(Node const&) = delete;
    ~Node();

    [[nodiscard]] Style const& style() const { return m_style; }
    // Replaces the style; marks the node dirty when it changed.
    void setStyle(Style const& style);
    void setMeasureFunction(MeasureFunction measure);
    [[nodiscard]] bool hasMeasureFunction() const { return static_cast<bool>(m_measure); }

    // The node takes no ownership of its children; a child leaves its old parent first.
    void insertChild(Node* child, std::size_t index);
    void removeChild(Node* child);
    [[nodiscard]] std::vector<Node*> const& children() const { return m_children; }
    [[nodiscard]] Node* parent() const { return m_parent; }

    // Content that the layout cannot see changed (a measured leaf's text): lay this node and its
    // ancestors out again.
    void markDirty();
    [[nodiscard]] bool isDirty() const { return m_dirty; }
    // How many times a layout pass has set the rectangles of this node's children. While it stays
    // the same, nothing below the node has moved relative to it.
    [[nodiscard]] std::uint64_t placements() const { return m_placements; }

    [[nodiscard]] Rect const& layout() const { return m_layout; }

private:
    friend class detail::LayoutPass;
    friend void calculateLayout(Node& root, double availableWidth, double availableHeight);
    friend Size measureLayout(Node& root, double availableWidth, double availableHeight);

    // The size calculateLayout would give the root for the same available size, without placing
    // anything: the rectangles of the last calculateLayout stay, and the results are cached, so
    // measuring a tree whose content did not change is cheap and does not undo its placed layout.
    Size measureLayout(Node& root, double availableWidth, double availableHeight);

    struct CacheEntry {
        double width;
        double height;
        double containingWidth;
        double minHeight;
        double maxHeight;
        bool heightDefinite;
        bool performed;
        double resultHeight;
    };

    Style m_style;
    MeasureFunction m_measure;
    Node* m_parent = nullptr;
    std::vector<Node*> m_children;
    Rect m_layout;
    bool m_dirty = true;
    std::uint64_t m_placements = 0;
    std::vector<CacheEntry> m_cache;
    double m_intrinsic[2] { undefinedSize, undefinedSize }; // min-content, max-content width
};

// Lays out the tree under `root`. The root's width is its style's width when that is definite,
// otherwise `availableWidth`; its height likewise, or its content's height when both are
// undefined. The root is placed at (0, 0).
void calculateLayout(Node& root, double availableWidth, double availableHeight);

// The size calculateLayout would give the root for the same available size, without placing
// anything: the rectangles of the last calculateLayout stay, and the results are cached, so
// measuring a tree whose content did not change is cheap and does not undo its placed layout.
Size measureLayout(Node& root, double availableWidth, double availableHeight);

}
