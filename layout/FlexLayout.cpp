#include "layout/FlexLayout.h"

#include <algorithm>
#include <utility>

namespace fernwick::layout {

namespace {

    bool defined(double value) { return !std::isnan(value); }

    // Clamps to [min, max]; the minimum wins over the maximum, as in CSS. Undefined bounds are open.
    double clampSize(double value, double min, double max)
    {
        if (defined(max) && value > max)
            value = max;
        if (defined(min) && value < min)
            value = min;
        return value;
    }

    bool sameSize(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

    bool isRow(FlexDirection direction)
    {
        return direction == FlexDirection::Row || direction == FlexDirection::RowReverse;
    }

    bool isReverse(FlexDirection direction)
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
    Edges paddingAndBorder(Style const& style, double containingWidth)
    {
        auto side = [&](Edge edge) {
            auto padding = style.padding[edge].resolve(containingWidth);
            return std::max(0.0, defined(padding) ? padding : 0.0) + std::max(0.0, style.border[edge]);
        };
        return { side(Left), side(Top), side(Right), side(Bottom) };
    }

    Edges borders(Style const& style)
    {
        return { style.border[Left], style.border[Top], style.border[Right], style.border[Bottom] };
    }

    // Margins; auto margins count as 0 here (the alignment steps hand them their share).
    Edges margins(Style const& style, double containingWidth)
    {
        auto side = [&](Edge edge) {
            auto margin = style.margin[edge].resolve(containingWidth);
            return defined(margin) ? margin : 0.0;
        };
        return { side(Left), side(Top), side(Right), side(Bottom) };
    }

    // A size property that counts as definite here: points, or a percentage of a definite base.
    double definiteSize(Length const& length, double base) { return length.resolve(base); }

    Align selfAlignment(Style const& parent, Style const& child)
    {
        auto align = child.alignSelf == Align::Auto ? parent.alignItems : child.alignSelf;
        return align == Align::Baseline ? Align::FlexStart : align;
    }

    enum class Intrinsic { MinContent = 0, MaxContent = 1 };

    // How free space is shared out along an axis, as justify-content and align-content do it.
    enum class Distribution { Start, End, Center, SpaceBetween, SpaceAround, SpaceEvenly };

    struct Spacing {
        double leading = 0; // before the first item or line
        double between = 0; // added between neighbours
    };

    // The leading space and the space between `count` items or lines sharing `free`, counted from
    // the start of the flow, which is the right or bottom when `reversed`. With negative free
    // space (an overflow) space-between falls back to the start of the flow; space-around and
    // space-evenly fall back, as CSS's safe alignment does, to the physical start (left or top),
    // which is the end of a reversed flow.
    Spacing distribute(Distribution distribution, double free, double count, bool reversed)
    {
        Spacing spacing;
        switch (distribution) {
        case Distribution::Start:
            break;
        case Distribution::End:
            spacing.leading = free;
            break;
        case Distribution::Center:
            spacing.leading = free / 2;
            break;
        case Distribution::SpaceBetween:
            if (free > 0 && count > 1)
                spacing.between = free / (count - 1);
            break;
        case Distribution::SpaceAround:
            if (free > 0) {
                spacing.between = free / count;
                spacing.leading = spacing.between / 2;
            } else if (reversed) {
                spacing.leading = free;
            }
            break;
        case Distribution::SpaceEvenly:
            if (free > 0) {
                spacing.between = free / (count + 1);
                spacing.leading = spacing.between;
            } else if (reversed) {
                spacing.leading = free;
            }
            break;
        }
        return spacing;
    }

    Distribution distributionOf(Justify justify)
    {
        switch (justify) {
        case Justify::FlexStart:
            return Distribution::Start;
        case Justify::FlexEnd:
            return Distribution::End;
        case Justify::Center:
            return Distribution::Center;
        case Justify::SpaceBetween:
            return Distribution::SpaceBetween;
        case Justify::SpaceAround:
            return Distribution::SpaceAround;
        case Justify::SpaceEvenly:
            return Distribution::SpaceEvenly;
        }
        return Distribution::Start;
    }

    // align-content; stretch (handled by its caller) and the rest place lines at the start.
    Distribution distributionOf(Align align)
    {
        switch (align) {
        case Align::FlexEnd:
            return Distribution::End;
        case Align::Center:
            return Distribution::Center;
        case Align::SpaceBetween:
            return Distribution::SpaceBetween;
        case Align::SpaceAround:
            return Distribution::SpaceAround;
        case Align::SpaceEvenly:
            return Distribution::SpaceEvenly;
        default:
            return Distribution::Start;
        }
    }

}

double Length::resolve(double base) const
{
    switch (unit) {
    case Unit::Points:
        return value;
    case Unit::Percent:
        return defined(base) ? base * value / 100.0 : undefinedSize;
    case Unit::Auto:
        break;
    }
    return undefinedSize;
}

Node::~Node()
{
    if (m_parent)
        m_parent->removeChild(this);
    for (auto* child : m_children)
        child->m_parent = nullptr;
}

void Node::setStyle(Style const& style)
{
    if (style == m_style)
        return;
    m_style = style;
    markDirty();
}

void Node::setMeasureFunction(MeasureFunction measure)
{
    m_measure = std::move(measure);
    markDirty();
}

void Node::insertChild(Node* child, std::size_t index)
{
    if (!child || child == this)
        return;
    if (child->m_parent)
        child->m_parent->removeChild(child);
    index = std::min(index, m_children.size());
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(index), child);
    child->m_parent = this;
    child->markDirty();
}

void Node::removeChild(Node* child)
{
    auto found = std::find(m_children.begin(), m_children.end(), child);
    if (found == m_children.end())
        return;
    m_children.erase(found);
    child->m_parent = nullptr;
    markDirty();
}

void Node::markDirty()
{
    for (auto* node = this; node; node = node->m_parent) {
        node->m_dirty = true;
        node->m_cache.clear();
        node->m_intrinsic[0] = node->m_intrinsic[1] = undefinedSize;
    }
}

// The algorithm itself. One instance of nothing: a namespace with access to the nodes' caches.
class LayoutPass {
public:
    struct Constraint {
        double width; // the border box's width, always definite
        double height; // the border box's height, or undefined: the content decides
        bool heightDefinite; // whether percentages of the height resolve against it
        double containingWidth; // the parent's content width, for percentages of padding
        double minHeight; // bounds on a content-decided height (border box)
        double maxHeight;
    };

    static double layoutBox(Node& node, Constraint const& constraint, bool perform);
    static double intrinsicWidth(Node& node, Intrinsic kind, double containingWidth);
    static double fitContentWidth(Node& node, double available, double containingWidth);
    static void clearDirty(Node& node);
    // A node that is not displayed, and everything under it, gets an empty rectangle.
    static void hide(Node& node)
    {
        node.m_layout = {};
        ++node.m_placements;
        node.m_cache.clear();
        for (auto* child : node.m_children)
            hide(*child);
    }

private:
    struct Item {
        Node* node;
        Edges margin;
        bool autoMargin[4];
        Edges box; // padding and border
        double minMain, maxMain, minCross, maxCross;
        double mainStyle, crossStyle; // definite sizes from the style or its aspect ratio, or undefined
        bool mainSpecified = false; // whether mainStyle is the style's own, not one carried over by the ratio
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

    static double computeBox(Node& node, Constraint const& constraint, bool perform);
    static double measureLeaf(FlexBox const& flex);
    static void collectItems(FlexBox& flex);
    static void determineFlexBaseSizes(FlexBox& flex);
    static void collectLines(FlexBox& flex);
    static void determineContainerMainSize(FlexBox& flex);
    static void resolveFlexibleLengths(FlexBox& flex);
    static void resolveFlexibleLengths(FlexBox& flex, Line const& line);
    static void determineHypotheticalCrossSizes(FlexBox& flex);
    static void calculateLineCrossSizes(FlexBox& flex);
    static void determineContainerCrossSize(FlexBox& flex);
    static void alignLines(FlexBox& flex);
    static void determineUsedCrossSizes(FlexBox& flex);
    static void alignItemsOnCrossAxis(FlexBox& flex);
    static void distributeMainSpace(FlexBox& flex);
    static void placeItems(FlexBox& flex, double height);
    static double contribution(Node& child, Intrinsic kind);
    static void layoutAbsolute(Node& parent, Edges const& parentBox, Node& child, double width, double height);
};

// One container's layout as its steps go: what the style and the constraint fix at the start, then
// the items and lines that the steps fill in, in main and cross terms.
struct LayoutPass::FlexBox {
    FlexBox(Node& node, Constraint const& constraint, bool perform)
        : node(node)
        , style(node.m_style)
        , constraint(constraint)
        , perform(perform)
        , box(paddingAndBorder(style, constraint.containingWidth))
        , width(constraint.width)
        , innerWidth(std::max(0.0, width - box.horizontal()))
        , innerHeight(defined(constraint.height) ? std::max(0.0, constraint.height - box.vertical()) : undefinedSize)
        , percentHeight(constraint.heightDefinite ? innerHeight : undefinedSize)
        , row(isRow(style.flexDirection))
        , reverse(isReverse(style.flexDirection))
        , wrap(style.flexWrap != FlexWrap::NoWrap)
        , mainGap(row ? style.columnGap : style.rowGap)
        , crossGap(row ? style.rowGap : style.columnGap)
        , mainInnerGiven(row ? innerWidth : innerHeight)
        , crossInnerGiven(row ? innerHeight : innerWidth)
    {
    }

    Node& node;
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
    std::vector<Node*> absolutes;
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
    // The height of an item laid out at a width, with its content deciding.
    [[nodiscard]] double contentHeight(Item const& item, double itemWidth) const
    {
        return layoutBox(
            *item.node, { itemWidth, undefinedSize, false, innerWidth, undefinedSize, undefinedSize }, false);
    }
};

double LayoutPass::contribution(Node& child, Intrinsic kind)
{
    auto const& style = child.m_style;
    auto points
        = [](Length const& length) { return length.unit == Length::Unit::Points ? length.value : undefinedSize; };
    auto box = paddingAndBorder(style, undefinedSize);
    auto width = points(style.width);
    if (!defined(width) && style.aspectRatio > 0 && defined(points(style.height)))
        width = std::max(points(style.height), box.vertical()) * style.aspectRatio;
    if (!defined(width))
        width = intrinsicWidth(child, kind, undefinedSize);
    width = std::max(clampSize(width, points(style.minWidth), points(style.maxWidth)), box.horizontal());
    auto margin = margins(style, undefinedSize);
    return width + margin.horizontal();
}

// The width a box takes when its content decides it: its max-content width, narrowed to what is
// available but never below its min-content width. The min-content width, a second text
// measurement, is only needed when the max-content width does not fit.
double LayoutPass::fitContentWidth(Node& node, double available, double containingWidth)
{
    auto maxContent = intrinsicWidth(node, Intrinsic::MaxContent, containingWidth);
    if (maxContent <= available)
        return maxContent;
    auto minContent = intrinsicWidth(node, Intrinsic::MinContent, containingWidth);
    return std::min(maxContent, std::max(minContent, available));
}

double LayoutPass::intrinsicWidth(Node& node, Intrinsic kind, double containingWidth)
{
    auto& cached = node.m_intrinsic[static_cast<int>(kind)];
    if (defined(cached))
        return cached;
    auto const& style = node.m_style;
    auto box = paddingAndBorder(style, containingWidth);
    double content = 0;
    if (node.m_measure) {
        auto available = kind == Intrinsic::MinContent ? 0.0 : std::numeric_limits<double>::infinity();
        content = node.m_measure(available).width;
    } else {
        bool row = isRow(style.flexDirection);
        bool sum = row && (style.flexWrap == FlexWrap::NoWrap || kind == Intrinsic::MaxContent);
        std::size_t count = 0;
        for (auto* child : node.m_children) {
            if (child->m_style.display == Display::None || child->m_style.position == PositionType::Absolute)
                continue;
            auto size = contribution(*child, kind);
            content = sum ? content + size : std::max(content, size);
            ++count;
        }
        if (sum && count > 1)
            content += style.columnGap * static_cast<double>(count - 1);
    }
    cached = content + box.horizontal();
    if (style.aspectRatio > 0 && !node.m_measure) {
        // A box with an aspect ratio and no definite size is at least as wide as its padding
        // and border across carried over by the ratio; its content's height does not count.
        cached = std::max(cached, box.vertical() * style.aspectRatio);
    }
    return cached;
}

double LayoutPass::layoutBox(Node& node, Constraint const& constraint, bool perform)
{
    auto matches = [&](Node::CacheEntry const& entry) {
        return entry.width == constraint.width && sameSize(entry.height, constraint.height)
            && sameSize(entry.containingWidth, constraint.containingWidth)
            && sameSize(entry.minHeight, constraint.minHeight) && sameSize(entry.maxHeight, constraint.maxHeight)
            && entry.heightDefinite == constraint.heightDefinite;
    };
    // Children keep the rectangles of the last performed layout, so a performed layout is reused
    // only when it was the last one performed.
    if (perform) {
        if (!node.m_cache.empty() && node.m_cache.back().performed && matches(node.m_cache.back()))
            return node.m_cache.back().resultHeight;
    } else {
        for (auto const& entry : node.m_cache) {
            if (matches(entry))
                return entry.resultHeight;
        }
    }
    auto height = computeBox(node, constraint, perform);
    Node::CacheEntry entry { constraint.width, constraint.height, constraint.containingWidth, constraint.minHeight,
        constraint.maxHeight, constraint.heightDefinite, perform, height };
    if (perform) {
        std::erase_if(node.m_cache, [](auto const& old) { return old.performed; });
        node.m_cache.push_back(entry);
    } else {
        if (node.m_cache.size() >= 8)
            node.m_cache.erase(node.m_cache.begin());
        node.m_cache.insert(
            node.m_cache.end() - (!node.m_cache.empty() && node.m_cache.back().performed ? 1 : 0), entry);
    }
    return height;
}

// One box under one constraint: its height, and with `perform` its children placed. The steps are
// those of the CSS flexible box algorithm (§9 of the specification), numbered as there.
double LayoutPass::computeBox(Node& node, Constraint const& constraint, bool perform)
{
    if (perform)
        ++node.m_placements;
    FlexBox flex(node, constraint, perform);
    if (node.m_measure)
        return measureLeaf(flex);

    // 1. The flex items: the displayed children in flow (the absolutely positioned wait for the end).
    collectItems(flex);
    // 2. The available space is the constraint's, taken by FlexBox.
    // 3. Each item's flex base size and hypothetical main size.
    determineFlexBaseSizes(flex);
    // 5. The items into lines (before step 4, whose content-decided size is the longest line).
    collectLines(flex);
    // 4. The container's main size.
    determineContainerMainSize(flex);
    // 6. The flexible lengths, line by line.
    resolveFlexibleLengths(flex);
    // 7. Each item's hypothetical cross size.
    determineHypotheticalCrossSizes(flex);
    // 8. Each line's cross size.
    calculateLineCrossSizes(flex);
    // 15. The container's cross size, which steps 9 and 16 need.
    determineContainerCrossSize(flex);
    // 9 and 16. align-content: the lines stretched or spaced out.
    alignLines(flex);
    // 11. Each item's used cross size: stretched items take their line's.
    determineUsedCrossSizes(flex);
    // 13 and 14. Cross-axis auto margins, then alignSelf.
    alignItemsOnCrossAxis(flex);
    // 12. Main-axis auto margins, then justifyContent.
    distributeMainSpace(flex);

    double const height = flex.row ? flex.crossInner + flex.box.vertical() : flex.mainInner + flex.box.vertical();
    if (perform)
        placeItems(flex, height);
    return height;
}

// A leaf with content of its own: the measure function decides its height at its width.
double LayoutPass::measureLeaf(FlexBox const& flex)
{
    auto const& constraint = flex.constraint;
    if (defined(constraint.height))
        return constraint.height;
    auto size = flex.node.m_measure(flex.innerWidth);
    return std::max(
        clampSize(size.height + flex.box.vertical(), constraint.minHeight, constraint.maxHeight), flex.box.vertical());
}

// §9.1: the items and their sizes from the style (§9.2).
void LayoutPass::collectItems(FlexBox& flex)
{
    bool const row = flex.row;
    auto const innerWidth = flex.innerWidth;
    flex.items.reserve(flex.node.m_children.size());
    for (auto* child : flex.node.m_children) {
        auto const& cs = child->m_style;
        if (cs.display == Display::None) {
            if (flex.perform)
                hide(*child);
            continue;
        }
        if (cs.position == PositionType::Absolute) {
            flex.absolutes.push_back(child);
            continue;
        }
        Item item { child, margins(cs, innerWidth), {}, paddingAndBorder(cs, innerWidth), undefinedSize, undefinedSize,
            undefinedSize, undefinedSize, undefinedSize, undefinedSize };
        for (int edge = 0; edge < 4; ++edge)
            item.autoMargin[edge] = cs.margin[edge].isAuto();
        auto widthStyle = definiteSize(cs.width, innerWidth);
        auto heightStyle = definiteSize(cs.height, flex.percentHeight);
        if (defined(widthStyle))
            widthStyle = std::max(widthStyle, item.box.horizontal());
        if (defined(heightStyle))
            heightStyle = std::max(heightStyle, item.box.vertical());
        auto minWidth = cs.minWidth.resolve(innerWidth), maxWidth = cs.maxWidth.resolve(innerWidth);
        auto minHeight = cs.minHeight.resolve(flex.percentHeight), maxHeight = cs.maxHeight.resolve(flex.percentHeight);
        item.minMain = row ? minWidth : minHeight;
        item.maxMain = row ? maxWidth : maxHeight;
        item.minCross = row ? minHeight : minWidth;
        item.maxCross = row ? maxHeight : maxWidth;
        item.mainStyle = row ? widthStyle : heightStyle;
        item.crossStyle = row ? heightStyle : widthStyle;
        item.mainSpecified = defined(item.mainStyle);
        item.crossAuto = (row ? cs.height : cs.width).isAuto();
        // The aspect ratio carries a definite size over to the other axis, except onto a cross
        // size that stretching decides.
        if (cs.aspectRatio > 0) {
            if (!defined(item.mainStyle) && defined(item.crossStyle))
                item.mainStyle = flex.crossToMain(item.crossStyle, cs.aspectRatio);
            else if (defined(item.mainStyle) && !defined(item.crossStyle) && !flex.willStretch(item)) {
                item.crossStyle = flex.mainToCross(item.mainStyle, cs.aspectRatio);
                item.crossFromRatio = true;
            }
        }
        if (defined(item.mainStyle))
            item.mainStyle = std::max(clampSize(item.mainStyle, item.minMain, item.maxMain), flex.mainBox(item));
        if (defined(item.crossStyle))
            item.crossStyle = std::max(clampSize(item.crossStyle, item.minCross, item.maxCross), flex.crossBox(item));
        flex.items.push_back(item);
    }
}

// §9.2 step 3, with the automatic minimum size (§4.5).
void LayoutPass::determineFlexBaseSizes(FlexBox& flex)
{
    bool const row = flex.row;
    for (auto& item : flex.items) {
        auto const& cs = item.node->m_style;
        double columnWidth = row ? 0.0 : flex.columnItemWidth(item);
        double definiteCross = row
            ? (defined(item.crossStyle)
                    ? item.crossStyle
                    : (flex.willStretch(item) && !flex.wrap && defined(flex.crossInnerGiven)
                            ? clampSize(flex.crossInnerGiven - flex.crossMargins(item), item.minCross, item.maxCross)
                            : undefinedSize))
            : columnWidth;
        double contentMain = undefinedSize;
        auto contentMainSize = [&] {
            if (!defined(contentMain))
                contentMain = row ? intrinsicWidth(*item.node, Intrinsic::MaxContent, flex.innerWidth)
                                  : flex.contentHeight(item, columnWidth);
            return contentMain;
        };
        double basis = undefinedSize;
        if (!cs.flexBasis.isAuto())
            basis = cs.flexBasis.resolve(row ? flex.innerWidth : flex.percentHeight);
        else
            basis = item.mainStyle;
        if (!defined(basis) && cs.aspectRatio > 0 && defined(definiteCross))
            basis = row ? definiteCross * cs.aspectRatio : definiteCross / cs.aspectRatio;
        bool basisFromContent = !defined(basis);
        item.basisDefinite = !basisFromContent;
        if (basisFromContent)
            basis = contentMainSize();
        item.base = std::max(basis, flex.mainBox(item));

        auto const& minLength = row ? cs.minWidth : cs.minHeight;
        if (minLength.isAuto() && cs.overflow == Overflow::Visible && row && basisFromContent) {
            // The automatic minimum is the min-content width here, which is no more than the
            // max-content base size: it cannot change the hypothetical size and only matters
            // when the line shrinks, so it is measured then.
            item.minPending = true;
        } else if (minLength.isAuto() && cs.overflow == Overflow::Visible) {
            double suggestion;
            if (row)
                suggestion = intrinsicWidth(*item.node, Intrinsic::MinContent, flex.innerWidth);
            else
                suggestion = flex.contentHeight(item, columnWidth);
            if (cs.aspectRatio > 0) {
                // A box with an aspect ratio is at least as long as its cross size carried over
                // by the ratio, and grows to its content; its cross size's bounds bound it too.
                double cross = row ? definiteCross : columnWidth;
                if (defined(cross))
                    suggestion = std::max(suggestion, flex.crossToMain(cross, cs.aspectRatio));
                if (defined(item.maxCross))
                    suggestion = std::min(suggestion, flex.crossToMain(item.maxCross, cs.aspectRatio));
                if (defined(item.minCross))
                    suggestion = std::max(suggestion, flex.crossToMain(item.minCross, cs.aspectRatio));
            }
            if (item.mainSpecified)
                suggestion = std::min(suggestion, item.mainStyle);
            item.minMain = defined(item.maxMain) ? std::min(suggestion, item.maxMain) : suggestion;
        }
        item.hypothetical = std::max(clampSize(item.base, item.minMain, item.maxMain), flex.mainBox(item));
        if (!row)
            item.cross = columnWidth;
    }
}

// §9.3 step 5: a new line where the next item would not fit, when the container wraps.
void LayoutPass::collectLines(FlexBox& flex)
{
    auto const& items = flex.items;
    std::size_t begin = 0;
    double used = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        double outer = items[i].hypothetical + flex.mainMargins(items[i]);
        if (flex.wrap && defined(flex.mainInnerGiven) && i > begin
            && used + flex.mainGap + outer > flex.mainInnerGiven + 1e-6) {
            flex.lines.push_back({ begin, i });
            begin = i;
            used = 0;
        }
        used += (i > begin ? flex.mainGap : 0.0) + outer;
    }
    if (begin < items.size() || flex.lines.empty())
        flex.lines.push_back({ begin, items.size() });
}

// §9.2 step 4: given, or the longest line when the content decides it.
void LayoutPass::determineContainerMainSize(FlexBox& flex)
{
    flex.mainInner = flex.mainInnerGiven;
    if (defined(flex.mainInner))
        return;
    double longest = 0;
    for (auto const& line : flex.lines) {
        double sum = 0;
        for (auto i = line.begin; i < line.end; ++i)
            sum += flex.items[i].hypothetical + flex.mainMargins(flex.items[i]) + (i > line.begin ? flex.mainGap : 0.0);
        longest = std::max(longest, sum);
    }
    // Only a column's main size can be undefined here: the width is always given.
    auto const& constraint = flex.constraint;
    flex.mainInner = std::max(0.0,
        clampSize(longest + flex.box.vertical(), constraint.minHeight, constraint.maxHeight) - flex.box.vertical());
}

// §9.3 step 6 (§9.7).
void LayoutPass::resolveFlexibleLengths(FlexBox& flex)
{
    for (auto const& line : flex.lines)
        resolveFlexibleLengths(flex, line);
}

void LayoutPass::resolveFlexibleLengths(FlexBox& flex, Line const& line)
{
    auto& items = flex.items;
    double gaps = line.end > line.begin ? flex.mainGap * static_cast<double>(line.end - line.begin - 1) : 0.0;
    double hypotheticalSum = gaps;
    for (auto i = line.begin; i < line.end; ++i)
        hypotheticalSum += items[i].hypothetical + flex.mainMargins(items[i]);
    bool grow = hypotheticalSum < flex.mainInner;
    for (auto i = line.begin; i < line.end && !grow; ++i) {
        auto& item = items[i];
        if (!std::exchange(item.minPending, false))
            continue;
        auto suggestion = intrinsicWidth(*item.node, Intrinsic::MinContent, flex.innerWidth);
        item.minMain = defined(item.maxMain) ? std::min(suggestion, item.maxMain) : suggestion;
    }
    auto factor = [&](Item const& item) { return grow ? item.node->m_style.flexGrow : item.node->m_style.flexShrink; };
    for (auto i = line.begin; i < line.end; ++i) {
        auto& item = items[i];
        item.frozen
            = factor(item) <= 0 || (grow && item.base > item.hypothetical) || (!grow && item.base < item.hypothetical);
        item.target = item.frozen ? item.hypothetical : item.base;
    }
    auto freeSpace = [&] {
        double used = gaps;
        for (auto i = line.begin; i < line.end; ++i)
            used += items[i].target + flex.mainMargins(items[i]);
        return flex.mainInner - used;
    };
    double const initialFree = freeSpace();
    for (;;) {
        bool anyOpen = false;
        double factors = 0;
        for (auto i = line.begin; i < line.end; ++i) {
            if (!items[i].frozen) {
                anyOpen = true;
                factors += factor(items[i]);
            }
        }
        if (!anyOpen)
            break;
        for (auto i = line.begin; i < line.end; ++i) {
            if (!items[i].frozen)
                items[i].target = items[i].base;
        }
        double remaining = freeSpace();
        if (factors < 1 && std::abs(initialFree * factors) < std::abs(remaining))
            remaining = initialFree * factors;
        if (remaining != 0) {
            if (grow) {
                for (auto i = line.begin; i < line.end; ++i) {
                    if (!items[i].frozen)
                        items[i].target = items[i].base + remaining * factor(items[i]) / factors;
                }
            } else {
                double scaledSum = 0;
                for (auto i = line.begin; i < line.end; ++i) {
                    if (!items[i].frozen)
                        scaledSum += factor(items[i]) * (items[i].base - flex.mainBox(items[i]));
                }
                for (auto i = line.begin; i < line.end; ++i) {
                    if (!items[i].frozen && scaledSum > 0)
                        items[i].target = items[i].base
                            + remaining * factor(items[i]) * (items[i].base - flex.mainBox(items[i])) / scaledSum;
                }
            }
        }
        double violation = 0;
        std::vector<double> adjustment(line.end - line.begin, 0.0);
        for (auto i = line.begin; i < line.end; ++i) {
            auto& item = items[i];
            if (item.frozen)
                continue;
            double clamped = std::max(clampSize(item.target, item.minMain, item.maxMain), flex.mainBox(item));
            adjustment[i - line.begin] = clamped - item.target;
            violation += clamped - item.target;
            item.target = clamped;
        }
        for (auto i = line.begin; i < line.end; ++i) {
            auto& item = items[i];
            if (item.frozen)
                continue;
            double adjusted = adjustment[i - line.begin];
            if (violation == 0 || (violation > 0 && adjusted > 0) || (violation < 0 && adjusted < 0))
                item.frozen = true;
        }
    }
}

// §9.4 step 7. The items of a column have theirs from step 3, unless their aspect ratio gives it.
void LayoutPass::determineHypotheticalCrossSizes(FlexBox& flex)
{
    for (auto& item : flex.items) {
        auto const& cs = item.node->m_style;
        // A cross size that the aspect ratio gives follows the flexed main size.
        if (!flex.row) {
            bool const fromRatio = cs.aspectRatio > 0
                && (item.crossFromRatio || (!defined(item.crossStyle) && !(flex.willStretch(item) && !flex.wrap)));
            if (fromRatio)
                item.cross
                    = std::max(clampSize(flex.mainToCross(item.target, cs.aspectRatio), item.minCross, item.maxCross),
                        flex.crossBox(item));
            continue;
        }
        if (cs.aspectRatio > 0 && (item.crossFromRatio || !defined(item.crossStyle))) {
            item.cross = flex.mainToCross(item.target, cs.aspectRatio);
            // As in the main axis (step 3), the box grows to its content's height.
            if (cs.minHeight.isAuto() && cs.overflow == Overflow::Visible)
                item.cross = std::max(item.cross, flex.contentHeight(item, item.target));
        } else if (defined(item.crossStyle))
            item.cross = item.crossStyle;
        else
            item.cross = layoutBox(*item.node,
                { item.target, undefinedSize, false, flex.innerWidth, item.minCross, item.maxCross }, false);
        item.cross = std::max(clampSize(item.cross, item.minCross, item.maxCross), flex.crossBox(item));
    }
}

// §9.4 step 8: the largest outer cross size of the line's items.
void LayoutPass::calculateLineCrossSizes(FlexBox& flex)
{
    for (auto& line : flex.lines) {
        line.cross = 0;
        for (auto i = line.begin; i < line.end; ++i)
            line.cross = std::max(line.cross, flex.items[i].cross + flex.crossMargins(flex.items[i]));
    }
}

// §9.4 step 15: given, or the lines' when the content decides it; a single line takes all of it
// (the end of step 8).
void LayoutPass::determineContainerCrossSize(FlexBox& flex)
{
    auto& lines = flex.lines;
    flex.crossInner = flex.crossInnerGiven;
    if (!defined(flex.crossInner)) {
        double sum = 0;
        for (std::size_t l = 0; l < lines.size(); ++l)
            sum += lines[l].cross + (l > 0 ? flex.crossGap : 0.0);
        // Only a row's cross size can be undefined here.
        auto const& constraint = flex.constraint;
        flex.crossInner = std::max(0.0,
            clampSize(sum + flex.box.vertical(), constraint.minHeight, constraint.maxHeight) - flex.box.vertical());
    }
    if (!flex.wrap && !lines.empty())
        lines.front().cross = flex.crossInner;
}

// §9.4 step 9 and §9.6 step 16: alignContent stretches the lines or places them.
void LayoutPass::alignLines(FlexBox& flex)
{
    auto& lines = flex.lines;
    auto const& style = flex.style;
    double used = 0;
    for (std::size_t l = 0; l < lines.size(); ++l)
        used += lines[l].cross + (l > 0 ? flex.crossGap : 0.0);
    double free = flex.wrap ? flex.crossInner - used : 0.0;
    auto count = static_cast<double>(lines.size());
    if (style.alignContent == Align::Stretch && free > 0 && flex.wrap) {
        for (auto& line : lines)
            line.cross += free / count;
    }
    auto spacing = style.alignContent == Align::Stretch
        ? Spacing {}
        : distribute(distributionOf(style.alignContent), free, count, style.flexWrap == FlexWrap::WrapReverse);
    double position = spacing.leading;
    for (auto& line : lines) {
        line.position = position;
        position += line.cross + flex.crossGap + spacing.between;
    }
}

// §9.4 step 11: a stretched item takes its line's cross size.
void LayoutPass::determineUsedCrossSizes(FlexBox& flex)
{
    for (auto const& line : flex.lines) {
        for (auto i = line.begin; i < line.end; ++i) {
            auto& item = flex.items[i];
            if (!flex.willStretch(item))
                continue;
            item.cross = std::max(
                clampSize(line.cross - flex.crossMargins(item), item.minCross, item.maxCross), flex.crossBox(item));
            item.stretched = true;
        }
    }
}

// §9.6 steps 13 and 14: each item's place across its line.
void LayoutPass::alignItemsOnCrossAxis(FlexBox& flex)
{
    bool const row = flex.row;
    for (auto const& line : flex.lines) {
        for (auto i = line.begin; i < line.end; ++i) {
            auto& item = flex.items[i];
            auto align = selfAlignment(flex.style, item.node->m_style);
            double free = line.cross - item.cross - flex.crossMargins(item);
            // In wrap-reverse the lines stack from the far side, so the bottom or right margin leads.
            bool const flipped = flex.style.flexWrap == FlexWrap::WrapReverse;
            bool autoStart = row ? item.autoMargin[Top] : item.autoMargin[Left];
            bool autoEnd = row ? item.autoMargin[Bottom] : item.autoMargin[Right];
            double leadingMargin = row ? item.margin.top : item.margin.left;
            if (flipped) {
                std::swap(autoStart, autoEnd);
                leadingMargin = row ? item.margin.bottom : item.margin.right;
            }
            double offset = 0;
            if (autoStart || autoEnd) {
                // Auto margins take precedence over alignSelf; with no room they are zero.
                if (free > 0)
                    offset = autoStart && autoEnd ? free / 2 : (autoStart ? free : 0.0);
            } else if (align == Align::FlexEnd) {
                offset = free;
            } else if (align == Align::Center) {
                offset = free / 2;
            }
            item.crossPosition = line.position + offset + leadingMargin;
        }
    }
}

// §9.5 step 12: auto margins take the free space first, then justifyContent shares it.
void LayoutPass::distributeMainSpace(FlexBox& flex)
{
    bool const row = flex.row;
    auto& items = flex.items;
    for (auto const& line : flex.lines) {
        double used = 0;
        int autoMargins = 0;
        for (auto i = line.begin; i < line.end; ++i) {
            used += items[i].target + flex.mainMargins(items[i]) + (i > line.begin ? flex.mainGap : 0.0);
            if (row)
                autoMargins += items[i].autoMargin[Left] + items[i].autoMargin[Right];
            else
                autoMargins += items[i].autoMargin[Top] + items[i].autoMargin[Bottom];
        }
        double free = flex.mainInner - used;
        double autoShare = 0;
        if (autoMargins > 0 && free > 0) {
            autoShare = free / autoMargins;
            free = 0;
        }
        auto count = static_cast<double>(line.end - line.begin);
        auto [leading, between] = distribute(distributionOf(flex.style.justifyContent), free, count, flex.reverse);
        double position = leading;
        for (auto i = line.begin; i < line.end; ++i) {
            auto& item = items[i];
            // Positions run from the main start, which is the right or bottom in the reverse directions.
            bool startAuto = row ? item.autoMargin[Left] : item.autoMargin[Top];
            bool endAuto = row ? item.autoMargin[Right] : item.autoMargin[Bottom];
            double startMargin = row ? item.margin.left : item.margin.top;
            double endMargin = row ? item.margin.right : item.margin.bottom;
            if (flex.reverse) {
                std::swap(startAuto, endAuto);
                std::swap(startMargin, endMargin);
            }
            position += startMargin + (startAuto ? autoShare : 0.0);
            item.mainPosition = position;
            position += item.target + endMargin + (endAuto ? autoShare : 0.0) + flex.mainGap + between;
        }
    }
}

// The items laid out at their final sizes and placed, with relative offsets; then the absolutely
// positioned children (§4.1) in the container's final box.
void LayoutPass::placeItems(FlexBox& flex, double height)
{
    bool const row = flex.row;
    bool const wrapReverse = flex.style.flexWrap == FlexWrap::WrapReverse;
    for (auto& item : flex.items) {
        double itemWidth = row ? item.target : item.cross;
        double itemHeight = row ? item.cross : item.target;
        bool heightDefinite
            = row ? (defined(item.crossStyle) || item.stretched) : (item.basisDefinite || defined(flex.percentHeight));
        layoutBox(
            *item.node, { itemWidth, itemHeight, heightDefinite, flex.innerWidth, undefinedSize, undefinedSize }, true);
        double main = flex.reverse ? flex.mainInner - item.mainPosition - item.target : item.mainPosition;
        double cross = wrapReverse ? flex.crossInner - item.crossPosition - item.cross : item.crossPosition;
        auto& rect = item.node->m_layout;
        rect.width = itemWidth;
        rect.height = itemHeight;
        rect.x = flex.box.left + (row ? main : cross);
        rect.y = flex.box.top + (row ? cross : main);
        auto const& cs = item.node->m_style;
        auto left = cs.inset[Left].resolve(flex.innerWidth), right = cs.inset[Right].resolve(flex.innerWidth);
        auto top = cs.inset[Top].resolve(flex.percentHeight), bottom = cs.inset[Bottom].resolve(flex.percentHeight);
        rect.x += defined(left) ? left : (defined(right) ? -right : 0.0);
        rect.y += defined(top) ? top : (defined(bottom) ? -bottom : 0.0);
    }
    for (auto* child : flex.absolutes)
        layoutAbsolute(flex.node, flex.box, *child, flex.width, height);
}

// `parentBox` is the parent's padding and border.
void LayoutPass::layoutAbsolute(Node& parent, Edges const& parentBox, Node& child, double width, double height)
{
    auto const& ps = parent.m_style;
    auto const& cs = child.m_style;
    auto border = borders(ps);
    double const blockWidth = std::max(0.0, width - border.horizontal());
    double const blockHeight = std::max(0.0, height - border.vertical());
    auto margin = margins(cs, blockWidth);
    auto box = paddingAndBorder(cs, blockWidth);
    double left = cs.inset[Left].resolve(blockWidth), right = cs.inset[Right].resolve(blockWidth);
    double top = cs.inset[Top].resolve(blockHeight), bottom = cs.inset[Bottom].resolve(blockHeight);
    auto minWidth = cs.minWidth.resolve(blockWidth), maxWidth = cs.maxWidth.resolve(blockWidth);
    auto minHeight = cs.minHeight.resolve(blockHeight), maxHeight = cs.maxHeight.resolve(blockHeight);

    double childWidth = cs.width.resolve(blockWidth);
    double childHeight = cs.height.resolve(blockHeight);
    if (!defined(childWidth) && defined(left) && defined(right))
        childWidth = blockWidth - left - right - margin.horizontal();
    if (!defined(childHeight) && defined(top) && defined(bottom))
        childHeight = blockHeight - top - bottom - margin.vertical();
    if (cs.aspectRatio > 0) {
        if (!defined(childWidth) && defined(childHeight))
            childWidth = childHeight * cs.aspectRatio;
        else if (defined(childWidth) && !defined(childHeight))
            childHeight = childWidth / cs.aspectRatio;
    }
    if (!defined(childWidth)) {
        double available
            = blockWidth - (defined(left) ? left : 0.0) - (defined(right) ? right : 0.0) - margin.horizontal();
        childWidth = fitContentWidth(child, available, blockWidth);
    }
    childWidth = std::max(clampSize(childWidth, minWidth, maxWidth), box.horizontal());
    bool heightDefinite = defined(childHeight);
    if (!defined(childHeight))
        childHeight = layoutBox(child, { childWidth, undefinedSize, false, blockWidth, minHeight, maxHeight }, false);
    childHeight = std::max(clampSize(childHeight, minHeight, maxHeight), box.vertical());
    layoutBox(child, { childWidth, childHeight, heightDefinite, blockWidth, undefinedSize, undefinedSize }, true);

    // Without insets on an axis the child sits where the parent's alignment would put its only item.
    bool const row = isRow(ps.flexDirection);
    auto staticOffset = [&](bool mainAxis, double free) {
        bool end = false, center = false;
        if (mainAxis) {
            end = ps.justifyContent == Justify::FlexEnd;
            center = ps.justifyContent == Justify::Center || ps.justifyContent == Justify::SpaceAround
                || ps.justifyContent == Justify::SpaceEvenly;
            if (isReverse(ps.flexDirection))
                end = !end && !center;
        } else {
            auto align = selfAlignment(ps, cs);
            end = align == Align::FlexEnd;
            center = align == Align::Center;
            if (ps.flexWrap == FlexWrap::WrapReverse)
                end = !end && !center;
        }
        return center ? free / 2 : (end ? free : 0.0);
    };
    auto& rect = child.m_layout;
    rect.width = childWidth;
    rect.height = childHeight;
    if (defined(left))
        rect.x = border.left + left + margin.left;
    else if (defined(right))
        rect.x = width - border.right - right - margin.right - childWidth;
    else
        rect.x = parentBox.left + margin.left
            + staticOffset(row, width - parentBox.horizontal() - childWidth - margin.horizontal());
    if (defined(top))
        rect.y = border.top + top + margin.top;
    else if (defined(bottom))
        rect.y = height - border.bottom - bottom - margin.bottom - childHeight;
    else
        rect.y = parentBox.top + margin.top
            + staticOffset(!row, height - parentBox.vertical() - childHeight - margin.vertical());
}

void LayoutPass::clearDirty(Node& node)
{
    if (!node.m_dirty)
        return;
    node.m_dirty = false;
    for (auto* child : node.m_children)
        clearDirty(*child);
}

namespace {

    struct RootBox {
        double width;
        LayoutPass::Constraint constraint;
    };

    // The root's border-box width and the constraint it is laid out under.
    RootBox rootBox(Node& root, double availableWidth, double availableHeight)
    {
        auto const& style = root.style();
        auto box = paddingAndBorder(style, availableWidth);
        double width = style.width.resolve(availableWidth);
        if (!defined(width))
            width = defined(availableWidth) ? availableWidth
                                            : LayoutPass::intrinsicWidth(root, Intrinsic::MaxContent, availableWidth);
        width
            = std::max(clampSize(width, style.minWidth.resolve(availableWidth), style.maxWidth.resolve(availableWidth)),
                box.horizontal());
        double height = style.height.resolve(availableHeight);
        if (!defined(height))
            height = availableHeight;
        auto minHeight = style.minHeight.resolve(availableHeight), maxHeight = style.maxHeight.resolve(availableHeight);
        if (defined(height))
            height = std::max(clampSize(height, minHeight, maxHeight), box.vertical());
        return { width, { width, height, defined(height), availableWidth, minHeight, maxHeight } };
    }

}

void calculateLayout(Node& root, double availableWidth, double availableHeight)
{
    auto [width, constraint] = rootBox(root, availableWidth, availableHeight);
    double result = LayoutPass::layoutBox(root, constraint, true);
    root.m_layout = { 0, 0, width, result };
    LayoutPass::clearDirty(root);
}

Size measureLayout(Node& root, double availableWidth, double availableHeight)
{
    auto [width, constraint] = rootBox(root, availableWidth, availableHeight);
    return { width, LayoutPass::layoutBox(root, constraint, false) };
}

}
