// The main dialog's file list, output folder and default PDF name.
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "Choosers.h"
#include "PRISMELDlg.h"

namespace {

// Folders in the output field always end with the platform's separator.
void ensureTrailingSeparator(wxString& folder)
{
    const wxUniChar separator = wxFileName::GetPathSeparator();
    if (folder.empty() || folder.Last() != separator)
        folder += separator;
}

// The default PDF name keeps the part of a file name before its first full
// stop: "scan.page1" and "scan" both give "scan.pdf".
wxString pdfNameFrom(const wxString& name)
{
    return name.BeforeFirst(wxT('.')) + wxT(".pdf");
}

}  // namespace

void PRISMELDlg::btAddFileClick(wxCommandEvent& WXUNUSED(event))
{
    const FileChoice choice = chooseFiles(*dlgFile);
    if (!choice.ok)
        return;

    // The separator is added without looking at the folder, so a folder that
    // already ends with one gives a doubled separator.
    for (const wxString& name : choice.filenames)
        lbFiles->Append(choice.directory + wxFileName::GetPathSeparator() + name);

    if (teDir->GetValue().empty()) {
        wxString folder = choice.directory;
        ensureTrailingSeparator(folder);
        teDir->AppendText(folder);
    }
    if (tePDF_File->GetValue().empty())
        tePDF_File->AppendText(pdfNameFrom(choice.filename));
}

void PRISMELDlg::WxButton5Click(wxCommandEvent& WXUNUSED(event))
{
    const FolderChoice choice = chooseFolder(*dlgDir);
    if (!choice.ok)
        return;

    if (teDir->GetValue().empty()) {
        wxString folder = choice.path;
        ensureTrailingSeparator(folder);
        teDir->AppendText(folder);
    }
    // Two full passes: every "*.tif" of the tree comes before every "*.tiff".
    DoInsertFiles(true, choice.path, wxT("*.tif"));
    DoInsertFiles(true, choice.path, wxT("*.tiff"));
}

void PRISMELDlg::DoInsertFiles(bool recurse, wxString folder, const wxString& pattern)
{
    if (folder.empty() || folder.Last() != wxT('/'))
        folder += wxT('/');

    // Each folder is scanned once per scan: one reached again through a link
    // back to an ancestor would be scanned without end, and links across a
    // tree like /sys multiply the ways into it beyond any wait.
    if (scanDepth == 0)
        scanVisited.clear();
    wxStructStat status;
    if (wxStat(folder, &status) == 0 && !scanVisited.insert(std::make_pair(status.st_dev, status.st_ino)).second)
        return;
    ++scanDepth;

    // Matches are added in the order the directory listing returns them.
    for (wxString found = wxFindFirstFile(folder + pattern, wxFILE); !found.empty(); found = wxFindNextFile())
        AddFile(found);

    if (recurse) {
        // The search is finished before any subfolder is visited, since the
        // toolkit keeps one search at a time.
        wxArrayString subfolders;
        for (wxString found = wxFindFirstFile(folder + wxT("*"), wxDIR); !found.empty(); found = wxFindNextFile()) {
            if (found.Last() != wxT('.'))
                subfolders.Add(found);
        }
        for (const wxString& subfolder : subfolders)
            DoInsertFiles(true, subfolder, pattern);
    }

    --scanDepth;
}

void PRISMELDlg::AddFile(const wxString& path)
{
    lbFiles->Append(path);
    if (tePDF_File->GetValue().empty())
        tePDF_File->AppendText(pdfNameFrom(wxFileName(path, wxPATH_NATIVE).GetName()));
}

void PRISMELDlg::WxButton6Click(wxCommandEvent& WXUNUSED(event))
{
    const int selected = lbFiles->GetSelection();
    if (selected >= 0)
        lbFiles->Delete(static_cast<unsigned int>(selected));
}

void PRISMELDlg::WxButton7Click(wxCommandEvent& WXUNUSED(event))
{
    lbFiles->Clear();
}

void PRISMELDlg::WxButton1Click(wxCommandEvent& WXUNUSED(event))
{
    const FolderChoice choice = chooseFolder(*dlgDir);
    if (!choice.ok)
        return;

    teDir->Clear();
    wxString folder = choice.path;
    ensureTrailingSeparator(folder);
    teDir->AppendText(folder);
}
