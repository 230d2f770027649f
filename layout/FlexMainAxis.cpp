// The main axis of a flex container: its items, their flex base sizes, the lines they fall into,
// the container's main size and the flexible lengths.

#include "layout/LayoutPass.h"

#include <utility>

namespace fernwick::layout::detail {

// §9.1: the items and their sizes from the style (§9.2).
void LayoutPass::collectItems(FlexBox& flex)
{
    bool const row = flex.row;
    auto const innerWidth = flex.innerWidth;
    Children const children(flex.node);
    flex.items.reserve(children.capacity());
    for (auto& child : children) {
        auto const& cs = child.m_style;
        if (cs.display == Display::None) {
            if (flex.perform)
                hide(child);
            continue;
        }
        if (cs.position == PositionType::Absolute) {
            flex.absolutes.push_back(&child);
            continue;
        }
        Item item { &child, margins(cs, innerWidth), {}, paddingAndBorder(cs, innerWidth), undefinedSize, undefinedSize,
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
        double const ownMain = item.mainStyle;
        // A size's own bounds apply before the aspect ratio carries it over to the other axis.
        if (defined(item.mainStyle))
            item.mainStyle = clampSize(item.mainStyle, item.minMain, item.maxMain);
        if (defined(item.crossStyle))
            item.crossStyle = clampSize(item.crossStyle, item.minCross, item.maxCross);
        // The aspect ratio carries a definite size over to the other axis, except onto a cross
        // size that stretching decides.
        if (cs.aspectRatio > 0) {
            if (!defined(item.mainStyle) && defined(item.crossStyle))
                item.mainStyle = flex.crossToMain(item.crossStyle, cs.aspectRatio);
            else if (defined(item.mainStyle) && !defined(item.crossStyle) && !flex.willStretch(item)
                && cs.flexBasis.isAuto()) {
                item.crossStyle = flex.mainToCross(item.mainStyle, cs.aspectRatio);
                item.crossFromRatio = true;
                if (!row)
                    item.crossStyle = std::max(item.crossStyle, flex.ratioWidthFloor(item));
            } else if (!row && !defined(item.mainStyle) && !defined(item.crossStyle) && !flex.willStretch(item)
                && defined(item.maxMain)) {
                // A width that the content decides is bounded by the maxHeight through the ratio.
                auto transferred = flex.mainToCross(item.maxMain, cs.aspectRatio);
                item.maxCross = defined(item.maxCross) ? std::min(item.maxCross, transferred) : transferred;
            }
        }
        if (defined(item.mainStyle)) {
            item.preferredMain = std::max(item.mainSpecified ? ownMain : item.mainStyle, flex.mainBox(item));
            item.mainStyle = std::max(clampSize(item.mainStyle, item.minMain, item.maxMain), flex.mainBox(item));
        }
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
        // A stretched item's height counts as definite only where the container's does.
        double definiteCross = row
            ? (defined(item.crossStyle)
                    ? item.crossStyle
                    : (flex.willStretch(item) && !flex.wrap && defined(flex.percentHeight)
                            ? clampSize(flex.percentHeight - flex.crossMargins(item), item.minCross, item.maxCross)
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
            basis = item.preferredMain;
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
                // A cross size the ratio itself gave from the main size does not count.
                double cross = item.crossFromRatio ? undefinedSize : (row ? definiteCross : columnWidth);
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

}
