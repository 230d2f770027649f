#pragma once

// Inside the layout, shared by its files: the helpers that every step uses, the pass with one
// function per step of the flexible box algorithm, and the context those steps share (FlexBox).
// Private to layout/: nothing outside it includes this header.

#include "layout/FlexLayout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace fernwick::layout::detail {

inline bool defined(double value) { return !std::isnan(value); }

// Clamps to [min, max]; the minimum wins over the maximum, as in CSS. Undefined bounds are open.
inline double clampSize(double value, double min, double max)
{
    if (defined(max) && value > max)
        value = max;
    if (defined(min) && value < min)
        value = min;
    return value;
}

inline bool sameSize(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

inline bool isRow(FlexDirection direction)
{
    return direction == FlexDirection::Row || direction == FlexDirection::RowReverse;
}

inline bool isReverse(FlexDirection direction)
{
    return direction == FlexDirection::RowReverse || direction == FlexDirection::ColumnReverse;
}

struct Edges {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    [[nodiscard]] double horizontal() const { return left + right; }
    [[nodiscard]] double vertical() const { return top + bottom; }
};

// Padding plus border; percentages of padding resolve against the containing block's width.
inline Edges paddingAndBorder(Style const& style, double containingWidth)
{
    auto side = [&](Edge edge) {
        auto padding = style.padding[edge].resolve(containingWidth);
        return std::max(0.0, defined(padding) ? padding : 0.0) + std::max(0.0, style.border[edge]);
    };
    return { side(Left), side(Top), side(Right), side(Bottom) };
}

inline Edges borders(Style const& style)
{
    return { style.border[Left], style.border[Top], style.border[Right], style.border[Bottom] };
}

// Margins; auto margins count as 0 here (the alignment steps hand them their share).
inline Edges margins(Style const& style, double containingWidth)
{
    auto side = [&](Edge edge) {
        auto margin = style.margin[edge].resolve(containingWidth);
        return defined(margin) ? margin : 0.0;
    };
    return { side(Left), side(Top), side(Right), side(Bottom) };
}

// A size property that counts as definite here: points, or a percentage of a definite base.
inline double definiteSize(Length const& length, double base) { return length.resolve(base); }

inline Align selfAlignment(Style const& parent, Style const& child)
{
    auto align = child.alignSelf == Align::Auto ? parent.alignItems : child.alignSelf;
    return align == Align::Baseline ? Align::FlexStart : align;
}

enum class Intrinsic { MinContent = 0, MaxContent = 1 };

// The children of a box that take part in the layout, in order, for a range-based for: those its
// tree says are null are skipped. The tree does not change during a layout.
class Children {
public:
    struct End { };

    class Iterator {
    public:
        Iterator(Box const& box, std::size_t count)
            : m_box(&box)
            , m_count(count)
        {
            settle();
        }
        Box& operator*() const { return *m_child; }
        Iterator& operator++()
        {
            ++m_index;
            settle();
            return *this;
        }
        // Past the last child there is none.
        bool operator!=(End) const { return m_child != nullptr; }

    private:
        // To the first child from m_index on that takes part in the layout, if any.
        void settle()
        {
            for (; m_index < m_count; ++m_index) {
                if ((m_child = m_box->child(m_index)))
                    return;
            }
            m_child = nullptr;
        }

        Box const* m_box;
        std::size_t m_index = 0;
        std::size_t m_count;
        Box* m_child = nullptr;
    };

    explicit Children(Box const& box)
        : m_box(box)
        , m_count(box.childCount())
    {
    }
    [[nodiscard]] Iterator begin() const { return { m_box, m_count }; }
    [[nodiscard]] End end() const { return {}; }
    // How many there are at most: the null ones count too.
    [[nodiscard]] std::size_t capacity() const { return m_count; }

private:
    Box const& m_box;
    std::size_t m_count;
};

// The algorithm itself. One instance of nothing: a namespace with access to the boxes' caches.
class LayoutPass {
public:
    struct Constraint {
        double width; // the border box's width, always definite
        double height; // the border box's height, or undefined: the content decides
        bool heightDefinite; // whether percentages of the height resolve against it
        double containingWidth; // the parent's content width, for percentages of padding
        double minHeight; // bounds on a content-decided height (border box)
        double maxHeight;
        // With the height undefined, the border-box height that percentages of heights inside
        // resolve against all the same (one that an aspect ratio gives), or undefined.
        double percentBase = undefinedSize;
    };

    // LayoutPass.cpp: a box laid out under a constraint, or its cached result; and the tree
    // marked clean after a layout.
    static double layoutBox(Box& node, Constraint const& constraint, bool perform);
    static void clearDirty(Box& node);
    // IntrinsicSizes.cpp: the min-content and max-content widths, and fit-content between them.
    static double intrinsicWidth(Box& node, Intrinsic kind, double containingWidth);
    static double fitContentWidth(Box& node, double available, double containingWidth);
    // A box that is not displayed, and everything under it, gets an empty rectangle.
    static void hide(Box& node)
    {
        node.m_layout = {};
        ++node.m_placements;
        node.m_cache.clear();
        for (auto& child : Children(node))
            hide(child);
    }

private:
    struct Item {
        Box* node;
        Edges margin;
        bool autoMargin[4];
        Edges box; // padding and border
        double minMain, maxMain, minCross, maxCross;
        double mainStyle, crossStyle; // definite sizes from the style or its aspect ratio, or undefined
        bool mainSpecified = false; // whether mainStyle is the style's own, not one carried over by the ratio
        double preferredMain = undefinedSize; // mainStyle before its bounds, for the flex base size
        bool basisDefinite = false; // a flex base size that the content did not decide
        bool crossFromRatio = false; // a cross size that the aspect ratio gives
        bool crossAuto = true; // whether the style's cross size is `auto`, which stretching needs
        double base = 0, hypothetical = 0, target = 0;
        double cross = 0;
        bool frozen = false;
        bool stretched = false;
        bool minPending = false; // an automatic minimum not measured yet
        double mainPosition = 0, crossPosition = 0;
    };
    struct Line {
        std::size_t begin, end;
        double cross = 0;
        double position = 0;
    };
    struct FlexBox;

    // LayoutPass.cpp: one box, and a leaf measured.
    static double computeBox(Box& node, Constraint const& constraint, bool perform);
    static double measureLeaf(FlexBox const& flex);
    // FlexMainAxis.cpp: the items, their base sizes, the lines and the flexible lengths.
    static void collectItems(FlexBox& flex);
    static void determineFlexBaseSizes(FlexBox& flex);
    static void collectLines(FlexBox& flex);
    static void determineContainerMainSize(FlexBox& flex);
    static void resolveFlexibleLengths(FlexBox& flex);
    static void resolveFlexibleLengths(FlexBox& flex, Line const& line);
    // FlexCrossAxis.cpp: the cross sizes of the items, the lines and the container.
    static void determineHypotheticalCrossSizes(FlexBox& flex);
    static void calculateLineCrossSizes(FlexBox& flex);
    static void determineContainerCrossSize(FlexBox& flex);
    static void determineUsedCrossSizes(FlexBox& flex);
    // FlexAlignment.cpp: the lines and items aligned, then placed.
    static void alignLines(FlexBox& flex);
    static void alignItemsOnCrossAxis(FlexBox& flex);
    static void distributeMainSpace(FlexBox& flex);
    static void placeItems(FlexBox& flex, double height);
    // IntrinsicSizes.cpp: what a child adds to its parent's intrinsic width.
    static double contribution(Box& child, Intrinsic kind);
    // AbsoluteLayout.cpp.
    static void layoutAbsolute(Box& parent, Edges const& parentBox, Box& child, double width, double height);
};

// One container's layout as its steps go: what the style and the constraint fix at the start, then
// the items and lines that the steps fill in, in main and cross terms.
struct LayoutPass::FlexBox {
    FlexBox(Box& node, Constraint const& constraint, bool perform)
        : node(node)
        , style(node.m_style)
        , constraint(constraint)
        , perform(perform)
        , box(paddingAndBorder(style, constraint.containingWidth))
        , width(constraint.width)
        , innerWidth(std::max(0.0, width - box.horizontal()))
        , innerHeight(defined(constraint.height) ? std::max(0.0, constraint.height - box.vertical()) : undefinedSize)
        , percentHeight(constraint.heightDefinite   ? innerHeight
                  : defined(constraint.percentBase) ? std::max(0.0, constraint.percentBase - box.vertical())
                                                    : undefinedSize)
        , row(isRow(style.flexDirection))
        , reverse(isReverse(style.flexDirection))
        , wrap(style.flexWrap != FlexWrap::NoWrap)
        , mainGap(row ? style.columnGap : style.rowGap)
        , crossGap(row ? style.rowGap : style.columnGap)
        , mainInnerGiven(row ? innerWidth : innerHeight)
        , crossInnerGiven(row ? innerHeight : innerWidth)
    {
    }

    Box& node;
    Style const& style;
    Constraint const& constraint;
    bool const perform;
    Edges const box; // padding and border
    double const width; // the border box's
    double const innerWidth;
    double const innerHeight; // undefined while the content decides it
    double const percentHeight; // what percentages of heights resolve against
    bool const row;
    bool const reverse;
    bool const wrap;
    double const mainGap;
    double const crossGap;
    double const mainInnerGiven; // the inner sizes that the constraint gives, or undefined
    double const crossInnerGiven;

    std::vector<Item> items;
    std::vector<Box*> absolutes;
    std::vector<Line> lines;
    double mainInner = undefinedSize; // the used inner sizes
    double crossInner = undefinedSize;

    [[nodiscard]] double mainMargins(Item const& item) const
    {
        return row ? item.margin.horizontal() : item.margin.vertical();
    }
    [[nodiscard]] double crossMargins(Item const& item) const
    {
        return row ? item.margin.vertical() : item.margin.horizontal();
    }
    [[nodiscard]] double mainBox(Item const& item) const { return row ? item.box.horizontal() : item.box.vertical(); }
    [[nodiscard]] double crossBox(Item const& item) const { return row ? item.box.vertical() : item.box.horizontal(); }
    [[nodiscard]] bool hasAutoCrossMargin(Item const& item) const
    {
        return row ? (item.autoMargin[Top] || item.autoMargin[Bottom])
                   : (item.autoMargin[Left] || item.autoMargin[Right]);
    }
    [[nodiscard]] double crossToMain(double cross, double ratio) const { return row ? cross * ratio : cross / ratio; }
    [[nodiscard]] double mainToCross(double main, double ratio) const { return row ? main / ratio : main * ratio; }
    [[nodiscard]] bool willStretch(Item const& item) const
    {
        return selfAlignment(style, item.node->m_style) == Align::Stretch && item.crossAuto
            && !hasAutoCrossMargin(item);
    }
    // The width of an item of a column before the lines are known: its own, stretched to the
    // container's content width when a single line will stretch it, or fitted to its content.
    [[nodiscard]] double columnItemWidth(Item const& item) const
    {
        if (defined(item.crossStyle))
            return item.crossStyle;
        double available = innerWidth - item.margin.horizontal();
        double result;
        if (willStretch(item) && !wrap) {
            result = available;
        } else {
            result = fitContentWidth(*item.node, available, innerWidth);
        }
        return std::max(clampSize(result, item.minCross, item.maxCross), item.box.horizontal());
    }
    // The least width that an aspect ratio may give an item of a column: its content's
    // min-content width within its maxWidth, unless it clips its content.
    [[nodiscard]] double ratioWidthFloor(Item const& item) const
    {
        auto const& cs = item.node->m_style;
        if (!cs.minWidth.isAuto() || cs.overflow != Overflow::Visible)
            return 0.0;
        return clampSize(intrinsicWidth(*item.node, Intrinsic::MinContent, innerWidth), undefinedSize, item.maxCross);
    }
    // The height of an item laid out at a width, with its content deciding; percentages of
    // heights inside resolve against `percentBase` (a height its aspect ratio gives) if defined.
    [[nodiscard]] double contentHeight(Item const& item, double itemWidth, double percentBase = undefinedSize) const
    {
        return layoutBox(*item.node,
            { itemWidth, undefinedSize, false, innerWidth, undefinedSize, undefinedSize, percentBase }, false);
    }
};

}
