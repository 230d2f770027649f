// The pass over one box: its cached results, and the table of contents of the flexible box
// algorithm, whose steps are in FlexMainAxis.cpp, FlexCrossAxis.cpp and FlexAlignment.cpp.

#include "layout/LayoutPass.h"

namespace fernwick::layout::detail {

double LayoutPass::layoutBox(Box& node, Constraint const& constraint, bool perform)
{
    auto matches = [&](Box::CacheEntry const& entry) {
        return entry.width == constraint.width && sameSize(entry.height, constraint.height)
            && sameSize(entry.containingWidth, constraint.containingWidth)
            && sameSize(entry.minHeight, constraint.minHeight) && sameSize(entry.maxHeight, constraint.maxHeight)
            && entry.heightDefinite == constraint.heightDefinite && sameSize(entry.percentBase, constraint.percentBase);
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
    Box::CacheEntry entry { constraint.width, constraint.height, constraint.containingWidth, constraint.minHeight,
        constraint.maxHeight, constraint.heightDefinite, constraint.percentBase, perform, height };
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
// those of the CSS flexible box layout algorithm (§9 of its module), numbered as there.
double LayoutPass::computeBox(Box& node, Constraint const& constraint, bool perform)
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

void LayoutPass::clearDirty(Box& node)
{
    if (!node.m_dirty)
        return;
    node.m_dirty = false;
    for (auto& child : Children(node))
        clearDirty(child);
}

}
