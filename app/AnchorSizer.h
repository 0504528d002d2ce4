// A sizer that keeps each child at the place it has in a fixed design and
// moves or stretches it by as much as the window has grown since it was
// opened: at its opening size the layout is exactly the design, and a larger
// window gives the growing controls all the extra room.
#pragma once

#include <wx/sizer.h>

class AnchorSizer : public wxSizer
{
public:
    // How a child follows the window's growth beyond the base size.
    enum Anchor
    {
        Fixed = 0,
        GrowWidth = 1,   // the right edge follows the window's width
        GrowHeight = 2,  // the bottom edge follows the window's height
        FollowRight = 4, // the whole child moves right with the width
        FollowBottom = 8 // the whole child moves down with the height
    };

    // `base` is the size at which every child stands exactly at its design
    // place; smaller sizes shrink the growing children by the difference.
    explicit AnchorSizer(const wxSize& base) : base(base) {}

    // Adds `window` with its design rectangle and anchors.
    void Place(wxWindow* window, const wxRect& design, int anchors);

    wxSize CalcMin() override;
    void RepositionChildren(const wxSize& minSize) override;

private:
    wxSize base;
};
