// The absolutely positioned children of a box, placed in its padding box once its size is known.

#include "layout/LayoutPass.h"

namespace fernwick::layout::detail {

// `parentBox` is the parent's padding and border.
void LayoutPass::layoutAbsolute(Box& parent, Edges const& parentBox, Box& child, double width, double height)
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

    double const ratio = cs.aspectRatio;
    double childWidth = cs.width.resolve(blockWidth);
    double childHeight = cs.height.resolve(blockHeight);
    // The aspect ratio carries a size of the style over to the other axis, held to its own
    // bounds first; it wins over the insets, which only size an axis that nothing else sizes.
    if (ratio > 0) {
        if (!defined(childWidth) && defined(childHeight))
            childWidth = clampSize(childHeight, minHeight, maxHeight) * ratio;
        else if (defined(childWidth) && !defined(childHeight))
            childHeight = clampSize(childWidth, minWidth, maxWidth) / ratio;
    }
    if (!defined(childWidth) && defined(left) && defined(right))
        childWidth = blockWidth - left - right - margin.horizontal();
    // Between a top and a bottom inset the box aligns by its own alignSelf (the parent's
    // alignItems does not count here): stretched or by default, it fills the space between
    // them; otherwise its content decides its height.
    bool const alignedBetween = cs.alignSelf != Align::Auto;
    auto const verticalAlign = alignedBetween ? selfAlignment(ps, cs) : Align::Stretch;
    if (!defined(childHeight) && !(ratio > 0 && defined(childWidth)) && defined(top) && defined(bottom)
        && verticalAlign == Align::Stretch) {
        childHeight = blockHeight - top - bottom - margin.vertical();
        if (ratio > 0)
            childWidth = std::max(clampSize(childHeight, minHeight, maxHeight), box.vertical()) * ratio;
    }
    if (!defined(childWidth)) {
        double available
            = blockWidth - (defined(left) ? left : 0.0) - (defined(right) ? right : 0.0) - margin.horizontal();
        childWidth = fitContentWidth(child, available, blockWidth);
    }
    // A height that the ratio takes from the width bounds the width with its own bounds, the
    // padding and border included, carried over by the ratio.
    bool const heightFromRatio = ratio > 0 && !defined(childHeight);
    if (heightFromRatio && cs.width.isAuto()) {
        minWidth = std::max(
            defined(minWidth) ? minWidth : 0.0, std::max(defined(minHeight) ? minHeight : 0.0, box.vertical()) * ratio);
        if (defined(maxHeight))
            maxWidth = defined(maxWidth) ? std::min(maxWidth, maxHeight * ratio) : maxHeight * ratio;
    }
    childWidth = std::max(clampSize(childWidth, minWidth, maxWidth), box.horizontal());
    if (heightFromRatio) {
        childHeight = childWidth / ratio;
        // As a flex item does, the box grows to its content's height unless it clips it.
        if (cs.minHeight.isAuto() && cs.overflow == Overflow::Visible)
            childHeight = std::max(childHeight,
                layoutBox(
                    child, { childWidth, undefinedSize, false, blockWidth, minHeight, maxHeight, childHeight }, false));
    }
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
    if (defined(top) && defined(bottom)) {
        // The space between the insets, never less than none: the bottom inset gives way.
        double const space = std::max(0.0, blockHeight - top - bottom);
        double free = space - childHeight - margin.vertical();
        bool const autoTop = cs.margin[Top].isAuto(), autoBottom = cs.margin[Bottom].isAuto();
        double offset = 0;
        if (autoTop || autoBottom) {
            // Auto margins share what is left, or what is missing.
            offset = autoTop && autoBottom ? free / 2 : (autoTop ? free : 0.0);
        } else if (verticalAlign == Align::FlexEnd) {
            offset = free;
        } else if (verticalAlign == Align::Center) {
            offset = free / 2;
        }
        double const outer = childHeight + margin.vertical();
        if (alignedBetween && !autoTop && !autoBottom && top + offset + outer > blockHeight) {
            // An aligned box that overflows the parent's padding box moves up into it, but no
            // further than to end where the space begins, nor above the padding box's top.
            offset = std::max(std::min(offset, blockHeight - outer - top), -outer);
            offset = std::max(offset, -top);
        }
        rect.y = border.top + top + margin.top + offset;
    } else if (defined(top))
        rect.y = border.top + top + margin.top;
    else if (defined(bottom))
        rect.y = height - border.bottom - bottom - margin.bottom - childHeight;
    else
        rect.y = parentBox.top + margin.top
            + staticOffset(!row, height - parentBox.vertical() - childHeight - margin.vertical());
}

}
