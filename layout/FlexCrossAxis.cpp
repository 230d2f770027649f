// The cross axis of a flex container: the items' hypothetical cross sizes, the lines', the
// container's, and the stretched items' used sizes.

#include "layout/LayoutPass.h"

namespace fernwick::layout::detail {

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
                item.cross = std::max(
                    clampSize(std::max(flex.mainToCross(item.target, cs.aspectRatio), flex.ratioWidthFloor(item)),
                        item.minCross, item.maxCross),
                    flex.crossBox(item));
            continue;
        }
        if (cs.aspectRatio > 0 && (item.crossFromRatio || !defined(item.crossStyle))) {
            item.cross = flex.mainToCross(item.target, cs.aspectRatio);
            item.crossFromRatio = true;
            // As in the main axis (step 3), the box grows to its content's height.
            if (cs.minHeight.isAuto() && cs.overflow == Overflow::Visible)
                item.cross = std::max(item.cross, flex.contentHeight(item, item.target, item.cross));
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

}
