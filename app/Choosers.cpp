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
        choice.directory = dialog.GetDirectory();
        dialog.GetFilenames(choice.filenames);
        // With multiple selection GTK's chooser refuses GetFilename(); the
        // name it reports is then the first selected one.
        if (dialog.HasFlag(wxFD_MULTIPLE))
            choice.filename = choice.filenames.empty() ? wxString() : choice.filenames[0];
        else
            choice.filename = dialog.GetFilename();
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
