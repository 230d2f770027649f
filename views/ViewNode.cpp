#include "views/ViewNode.h"

#include "views/ViewType.h"

namespace fernwick::host::views {

namespace {

    // Whether a child's box is laid out in its parent's tree: text inside a Text is part of the
    // paragraph, raw text outside one shows nothing, and menus and shortcuts take no room.
    bool laidOut(ViewNode const& child, ViewNode const& parent)
    {
        return child.type != "#text" && !parent.isText() && !(child.viewType && child.viewType->isMenuPart());
    }

}

std::size_t ViewBox::childCount() const
{
    // A frame over a content tree is a leaf in its parent's tree, and so is a Text: its children
    // are its paragraph's spans.
    if ((m_part == Part::Frame && m_view.contentRoot) || m_view.isText())
        return 0;
    return m_view.children.size();
}

layout::Box* ViewBox::child(std::size_t index) const
{
    auto* child = m_view.children[index];
    return laidOut(*child, m_view) ? &child->layout : nullptr;
}

layout::Box* ViewBox::parent() const
{
    auto* parent = m_view.parent;
    if (m_part == Part::Content || !parent || !laidOut(m_view, *parent))
        return nullptr;
    return &parent->childLayout();
}

}
