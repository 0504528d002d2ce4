#include "Choosers.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>

namespace {

FileChooser fileChooser;
FolderChooser folderChooser;

}  // namespace

FileChoice chooseFiles(wxFileDialog& dialog)
{
    if (fileChooser)
        return fileChooser(dialog);
    FileChoice choice;
    choice.ok = dialog.ShowModal() == wxID_OK;
    if (choice.ok) {
        // Only the full paths are what the person chose: the folder shown
        // differs from a file's folder when a path was typed into the
        // location bar or picked from "Recent".
        dialog.GetPaths(choice.paths);
        choice.directory = dialog.GetDirectory();
    }
    return choice;
}

FolderChoice chooseFolder(wxDirDialog& dialog)
{
    if (folderChooser)
        return folderChooser(dialog);
    FolderChoice choice;
    choice.ok = dialog.ShowModal() == wxID_OK;
    if (choice.ok)
        choice.path = dialog.GetPath();
    return choice;
}

void setFileChooser(FileChooser chooser)
{
    fileChooser = std::move(chooser);
}

void setFolderChooser(FolderChooser chooser)
{
    folderChooser = std::move(chooser);
}
