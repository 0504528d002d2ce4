#include "FileListDropTarget.h"

#include "PRISMELDlg.h"

bool FileListDropTarget::OnDropFiles(wxCoord WXUNUSED(x), wxCoord WXUNUSED(y), const wxArrayString& paths)
{
    dialog.AddPaths(paths);
    return true;
}
