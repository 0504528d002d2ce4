/*
 * Renders one SVG drawing as an icon at each listed size, giving an empty bundle when the drawing
 * cannot be read.
 */
#include "ProgramIcon.h"

#include <wx/bmpbndl.h>

#include "voralix_icon_svg.h"

wxIconBundle programIcons()
{
    wxIconBundle icons;
    const wxBitmapBundle drawing = wxBitmapBundle::FromSVG(voralixIconSvg, wxSize(128, 128));
    if (!drawing.IsOk())
        return icons;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        const wxIcon icon = drawing.GetIcon(wxSize(size, size));
        if (icon.IsOk())
            icons.AddIcon(icon);
    }
    return icons;
}
