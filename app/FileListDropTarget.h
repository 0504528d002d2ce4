// The file list's drop target: files and folders dragged from a file manager
// are added as "Add Files" and "Add Folder" add them.
#pragma once

#include <wx/dnd.h>

class PRISMELDlg;
class wxListBox;

class FileListDropTarget : public wxFileDropTarget
{
public:
    FileListDropTarget(PRISMELDlg& dialog, wxListBox& list) : dialog(dialog), list(list) {}

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& paths) override;

private:
    PRISMELDlg& dialog;
    wxListBox& list;
};
