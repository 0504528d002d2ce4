#include "AnchorSizer.h"

#include <algorithm>

namespace {

// The design rectangle and anchors of one child, kept in its sizer item.
class Placement : public wxObject
{
public:
    Placement(const wxRect& design, int anchors) : design(design), anchors(anchors) {}
    wxRect design;
    int anchors;
};

}  // namespace

void AnchorSizer::Place(wxWindow* window, const wxRect& design, int anchors)
{
    Add(window, 0, 0, 0, new Placement(design, anchors));
}

wxSize AnchorSizer::CalcMin()
{
    return base;
}

void AnchorSizer::RepositionChildren(const wxSize& WXUNUSED(minSize))
{
    const wxSize grown = m_size - base;
    for (wxSizerItem* item : m_children) {
        const auto* placement = dynamic_cast<const Placement*>(item->GetUserData());
        if (placement == nullptr)
            continue;
        wxRect rect = placement->design;
        const int anchors = placement->anchors;
        if (anchors & FollowRight)
            rect.x += grown.x;
        if (anchors & FollowBottom)
            rect.y += grown.y;
        // A window smaller than the base never makes a child vanish.
        if (anchors & GrowWidth)
            rect.width = std::max(1, rect.width + grown.x);
        if (anchors & GrowHeight)
            rect.height = std::max(1, rect.height + grown.y);
        rect.Offset(m_position);
        item->SetDimension(rect.GetPosition(), rect.GetSize());
    }
}
