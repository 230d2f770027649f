// Alignment and placement in a flex container: the lines along the cross axis (alignContent), each
// item across its line (alignSelf) and along it (justifyContent), auto margins first; then the
// items laid out at their final sizes and placed.

#include "layout/LayoutPass.h"

#include <utility>

namespace fernwick::layout::detail {

namespace {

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
        bool heightDefinite = row ? (defined(item.crossStyle) || item.stretched || item.crossFromRatio)
                                  : (item.basisDefinite || defined(flex.percentHeight));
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

}
