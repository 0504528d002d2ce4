#include "FileListDropTarget.h"

#include <wx/listbox.h>

#include "PRISMELDlg.h"

bool FileListDropTarget::OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& paths)
{
    // Dropped on an entry: the new ones go before it; anywhere else: at the
    // end.
    dialog.AddPaths(paths, list.HitTest(wxPoint(x, y)));
    return true;
}
