// The widths a box's content asks for: min-content, max-content, and fit-content between them.

#include "layout/LayoutPass.h"

#include <limits>

namespace fernwick::layout::detail {

double LayoutPass::contribution(Box& child, Intrinsic kind)
{
    auto const& style = child.m_style;
    auto points
        = [](Length const& length) { return length.unit == Length::Unit::Points ? length.value : undefinedSize; };
    auto box = paddingAndBorder(style, undefinedSize);
    auto width = points(style.width);
    if (!defined(width) && style.aspectRatio > 0 && defined(points(style.height))) {
        auto height = clampSize(points(style.height), points(style.minHeight), points(style.maxHeight));
        width = std::max(height, box.vertical()) * style.aspectRatio;
        // As in a column (ratioWidthFloor), no narrower than the content unless it is clipped.
        if (style.minWidth.isAuto() && style.overflow == Overflow::Visible)
            width = std::max(width,
                clampSize(intrinsicWidth(child, Intrinsic::MinContent, undefinedSize), undefinedSize,
                    points(style.maxWidth)));
    }
    if (!defined(width))
        width = intrinsicWidth(child, kind, undefinedSize);
    width = std::max(clampSize(width, points(style.minWidth), points(style.maxWidth)), box.horizontal());
    auto margin = margins(style, undefinedSize);
    return width + margin.horizontal();
}

// The width a box takes when its content decides it: its max-content width, narrowed to what is
// available but never below its min-content width. The min-content width, a second text
// measurement, is only needed when the max-content width does not fit.
double LayoutPass::fitContentWidth(Box& node, double available, double containingWidth)
{
    auto maxContent = intrinsicWidth(node, Intrinsic::MaxContent, containingWidth);
    if (maxContent <= available)
        return maxContent;
    auto minContent = intrinsicWidth(node, Intrinsic::MinContent, containingWidth);
    return std::min(maxContent, std::max(minContent, available));
}

double LayoutPass::intrinsicWidth(Box& node, Intrinsic kind, double containingWidth)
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
        for (auto& child : Children(node)) {
            if (child.m_style.display == Display::None || child.m_style.position == PositionType::Absolute)
                continue;
            auto size = contribution(child, kind);
            content = sum ? content + size : std::max(content, size);
            ++count;
        }
        if (sum && count > 1)
            content += style.columnGap * static_cast<double>(count - 1);
    }
    cached = content + box.horizontal();
    if (style.aspectRatio > 0 && !node.m_measure) {
        // A box with an aspect ratio and no definite size is at least as wide as its padding
        // and border across, or its minHeight in points, carried over by the ratio; its
        // content's height does not count.
        // Its maxHeight in points bounds it the same way.
        if (style.maxHeight.unit == Length::Unit::Points)
            cached = std::min(cached, std::max(style.maxHeight.value, box.vertical()) * style.aspectRatio);
        double minHeight = style.minHeight.unit == Length::Unit::Points ? style.minHeight.value : 0.0;
        cached = std::max(cached, std::max(box.vertical(), minHeight) * style.aspectRatio);
    }
    return cached;
}

}
