#include "layout/FlexLayout.h"

#include "layout/LayoutPass.h"

#include <algorithm>
#include <utility>

namespace fernwick::layout {

using namespace detail;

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

void Box::setStyle(Style const& style)
{
    if (style == m_style)
        return;
    m_style = style;
    markDirty();
}

void Box::setMeasureFunction(MeasureFunction measure)
{
    m_measure = std::move(measure);
    markDirty();
}

void Box::markDirty()
{
    for (auto* box = this; box; box = box->parent()) {
        box->m_dirty = true;
        box->m_cache.clear();
        box->m_intrinsic[0] = box->m_intrinsic[1] = undefinedSize;
    }
}

Node::~Node()
{
    if (m_parent)
        m_parent->removeChild(this);
    for (auto* child : m_children)
        child->m_parent = nullptr;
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

namespace {

    struct RootBox {
        double width;
        LayoutPass::Constraint constraint;
    };

    // The root's border-box width and the constraint it is laid out under.
    RootBox rootBox(Box& root, double availableWidth, double availableHeight)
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

void calculateLayout(Box& root, double availableWidth, double availableHeight)
{
    auto [width, constraint] = rootBox(root, availableWidth, availableHeight);
    double result = LayoutPass::layoutBox(root, constraint, true);
    root.m_layout = { 0, 0, width, result };
    LayoutPass::clearDirty(root);
}

Size measureLayout(Box& root, double availableWidth, double availableHeight)
{
    auto [width, constraint] = rootBox(root, availableWidth, availableHeight);
    return { width, LayoutPass::layoutBox(root, constraint, false) };
}

}
