// The main dialog's file list, output folder and default PDF name: adding
// through the choosers, a drop or the command line, reordering, selecting and
// removing entries.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Choosers.h"
#include "PRISMELDlg.h"
#include "PathText.h"
#include "Settings.h"
#include "voralix_pipeline.h"

namespace {

// Folders in the output field always end with the platform's separator.
wxString withTrailingSeparator(wxString folder)
{
    const wxUniChar separator = wxFileName::GetPathSeparator();
    if (folder.empty() || folder.Last() != separator)
        folder += separator;
    return folder;
}

wxString folderOf(const wxString& path)
{
    return wxFileName(path).GetPath();
}

// How far the pointer moves with the button down before it is a drag.
const int dragThreshold = 4;

}  // namespace

void PRISMELDlg::btAddFileClick(wxCommandEvent& WXUNUSED(event))
{
    const FileChoice choice = chooseFiles(*dlgFile);
    if (!choice.ok)
        return;

    // Names typed into the chooser need not exist; those are not listed.
    wxArrayString missing;
    wxString firstFolder;
    for (const wxString& path : choice.paths) {
        if (!wxFileExists(path)) {
            missing.Add(path);
            continue;
        }
        if (firstFolder.empty())
            firstFolder = folderOf(path);
        AppendEntry(path);
    }
    const wxString remembered = !firstFolder.empty() ? firstFolder : choice.directory;
    if (!remembered.empty()) {
        saveFilesChooserFolder(remembered);
        dlgFile->SetDirectory(remembered);
    }
    if (!firstFolder.empty())
        FillEmptyOutputFolder(firstFolder);
    ListChanged();
    ReportNotFound(missing);
}

void PRISMELDlg::WxButton5Click(wxCommandEvent& WXUNUSED(event))
{
    const FolderChoice choice = chooseFolder(*dlgDir);
    if (!choice.ok)
        return;
    saveFolderChooserFolder(choice.path);
    // Filled before the scan, whether or not the folder holds a TIFF file.
    FillEmptyOutputFolder(choice.path);
    DoInsertFiles(choice.path);
}

void PRISMELDlg::DoInsertFiles(const wxString& folder)
{
    for (const std::string& found : voralix::scanFolder(toPath(folder)))
        AppendEntry(fromPath(found));
    ListChanged();
}

void PRISMELDlg::AddFile(const wxString& path)
{
    AppendEntry(path);
    ListChanged();
}

void PRISMELDlg::AddPaths(const wxArrayString& paths)
{
    wxArrayString missing;
    for (const wxString& path : paths) {
        if (wxDirExists(path)) {
            FillEmptyOutputFolder(path);
            DoInsertFiles(path);
        } else if (wxFileExists(path)) {
            FillEmptyOutputFolder(folderOf(path));
            AppendEntry(path);
        } else {
            missing.Add(path);
        }
    }
    ListChanged();
    ReportNotFound(missing);
}

void PRISMELDlg::AppendEntry(const wxString& path)
{
    lbFiles->Append(path);
}

void PRISMELDlg::FillEmptyOutputFolder(const wxString& folder)
{
    if (!teDir->GetValue().empty() || folder.empty())
        return;
    teDir->ChangeValue(withTrailingSeparator(folder));
    teDir->SetToolTip(teDir->GetValue());
    saveOutputFolder(teDir->GetValue());
}

void PRISMELDlg::ReportNotFound(const wxArrayString& missing)
{
    if (missing.empty())
        return;
    wxString text = missing.size() == 1 ? wxT("This file was not found and is not in the list:")
                                        : wxT("These files were not found and are not in the list:");
    for (const wxString& path : missing)
        text << wxT("\n") << path;
    wxMessageBox(text, wxT("File not found"), wxOK | wxICON_WARNING | wxCENTRE, this);
}

void PRISMELDlg::ListChanged()
{
    const unsigned int count = lbFiles->GetCount();
    stCount->SetLabel(count == 1 ? wxString(wxT("1 file")) : wxString::Format(wxT("%u files"), count));

    // A name the person typed stays; otherwise the name follows the first
    // file of the list.
    if (!pdfNameTyped || tePDF_File->GetValue().empty()) {
        pdfNameTyped = false;
        tePDF_File->ChangeValue(count > 0 ? fromPath(voralix::defaultPdfName(toPath(lbFiles->GetString(0))))
                                          : wxString());
    }

    // With nothing to convert there is nothing to start.
    WxButton2->Enable(count > 0 && !running);
    if (count == 0)
        WxButton2->SetToolTip(wxT("Add TIFF files to the list first: there is nothing to convert yet."));
    else
        WxButton2->UnsetToolTip();
}

wxArrayInt PRISMELDlg::SelectedRows() const
{
    wxArrayInt rows;
    static_cast<void>(lbFiles->GetSelections(rows));  // the count is rows.size()
    std::sort(rows.begin(), rows.end());
    return rows;
}

void PRISMELDlg::MoveSelection(int step)
{
    const int count = static_cast<int>(lbFiles->GetCount());
    std::vector<bool> selected(count, false);
    for (int row : SelectedRows())
        selected[row] = true;
    std::vector<wxString> entries;
    entries.reserve(count);
    for (int row = 0; row < count; ++row)
        entries.push_back(lbFiles->GetString(row));

    // Each selected entry steps past its unselected neighbour; a block that
    // already stands at the end stays, and the others keep their distance.
    auto swapWithNext = [&](int row) {
        std::swap(entries[row], entries[row + 1]);
        std::vector<bool>::swap(selected[row], selected[row + 1]);
    };
    if (step < 0) {
        for (int row = 1; row < count; ++row)
            if (selected[row] && !selected[row - 1])
                swapWithNext(row - 1);
    } else {
        for (int row = count - 2; row >= 0; --row)
            if (selected[row] && !selected[row + 1])
                swapWithNext(row);
    }

    for (int row = 0; row < count; ++row) {
        if (lbFiles->GetString(row) != entries[row])
            lbFiles->SetString(row, entries[row]);
    }
    lbFiles->DeselectAll();
    for (int row = 0; row < count; ++row)
        if (selected[row])
            lbFiles->SetSelection(row);
    ListChanged();
}

void PRISMELDlg::MoveRowsBefore(const wxArrayInt& rows, int target)
{
    const int count = static_cast<int>(lbFiles->GetCount());
    std::vector<wxString> moved, kept;
    std::vector<bool> isMoved(count, false);
    for (int row : rows)
        if (row >= 0 && row < count)
            isMoved[row] = true;
    int insertAt = 0;
    for (int row = 0; row < count; ++row) {
        if (isMoved[row]) {
            moved.push_back(lbFiles->GetString(row));
        } else {
            kept.push_back(lbFiles->GetString(row));
            if (row < target)
                ++insertAt;
        }
    }
    if (moved.empty())
        return;
    kept.insert(kept.begin() + insertAt, moved.begin(), moved.end());
    lbFiles->DeselectAll();
    for (int row = 0; row < count; ++row)
        lbFiles->SetString(row, kept[row]);
    for (int row = insertAt; row < insertAt + static_cast<int>(moved.size()); ++row)
        lbFiles->SetSelection(row);
    ListChanged();
}

void PRISMELDlg::DeleteSelection()
{
    const wxArrayInt rows = SelectedRows();
    for (size_t i = rows.size(); i-- > 0;)
        lbFiles->Delete(static_cast<unsigned int>(rows[i]));
    if (!rows.empty())
        ListChanged();
}

void PRISMELDlg::WxButton6Click(wxCommandEvent& WXUNUSED(event))
{
    DeleteSelection();
}

void PRISMELDlg::WxButton7Click(wxCommandEvent& WXUNUSED(event))
{
    lbFiles->Clear();
    ListChanged();
}

void PRISMELDlg::btMoveUpClick(wxCommandEvent& WXUNUSED(event))
{
    MoveSelection(-1);
}

void PRISMELDlg::btMoveDownClick(wxCommandEvent& WXUNUSED(event))
{
    MoveSelection(+1);
}

void PRISMELDlg::btSortClick(wxCommandEvent& WXUNUSED(event))
{
    std::vector<std::string> entries;
    for (unsigned int row = 0; row < lbFiles->GetCount(); ++row)
        entries.push_back(toPath(lbFiles->GetString(row)));
    std::stable_sort(entries.begin(), entries.end(), voralix::naturalLess);
    lbFiles->DeselectAll();
    for (unsigned int row = 0; row < lbFiles->GetCount(); ++row)
        lbFiles->SetString(row, fromPath(entries[row]));
    ListChanged();
}

void PRISMELDlg::WxButton1Click(wxCommandEvent& WXUNUSED(event))
{
    const FolderChoice choice = chooseFolder(*dlgDir);
    if (!choice.ok)
        return;
    saveFolderChooserFolder(choice.path);
    teDir->ChangeValue(withTrailingSeparator(choice.path));
    teDir->SetToolTip(teDir->GetValue());
    saveOutputFolder(teDir->GetValue());
}

void PRISMELDlg::tePDF_FileText(wxCommandEvent& WXUNUSED(event))
{
    // Only the person's own edits raise this event.
    pdfNameTyped = !tePDF_File->GetValue().empty();
}

void PRISMELDlg::lbFilesKeyDown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if ((key == WXK_DELETE || key == WXK_NUMPAD_DELETE) && event.GetModifiers() == wxMOD_NONE) {
        DeleteSelection();
        return;
    }
    if (event.GetModifiers() == wxMOD_ALT && (key == WXK_UP || key == WXK_NUMPAD_UP)) {
        MoveSelection(-1);
        return;
    }
    if (event.GetModifiers() == wxMOD_ALT && (key == WXK_DOWN || key == WXK_NUMPAD_DOWN)) {
        MoveSelection(+1);
        return;
    }
    event.Skip();
}

void PRISMELDlg::lbFilesLeftDown(wxMouseEvent& event)
{
    // Pressing on a selected entry drags the whole selection, read now
    // because the list narrows the selection to that entry as it goes on.
    dragFrom = lbFiles->HitTest(event.GetPosition());
    dragStart = event.GetPosition();
    dragging = false;
    dragRows.clear();
    if (dragFrom != wxNOT_FOUND) {
        if (lbFiles->IsSelected(dragFrom) && !event.ShiftDown() && !event.ControlDown())
            dragRows = SelectedRows();
        else
            dragRows.push_back(dragFrom);
    }
    event.Skip();
}

void PRISMELDlg::lbFilesMotion(wxMouseEvent& event)
{
    if (dragFrom != wxNOT_FOUND && event.LeftIsDown()) {
        const wxPoint moved = event.GetPosition() - dragStart;
        if (std::abs(moved.x) > dragThreshold || std::abs(moved.y) > dragThreshold)
            dragging = true;
    } else {
        // Long paths show in full as the tooltip of the entry under the pointer.
        const int row = lbFiles->HitTest(event.GetPosition());
        const wxString tip = row != wxNOT_FOUND ? lbFiles->GetString(row) : wxString();
        if (tip.empty())
            lbFiles->UnsetToolTip();
        else if (lbFiles->GetToolTipText() != tip)
            lbFiles->SetToolTip(tip);
    }
    event.Skip();
}

void PRISMELDlg::lbFilesLeftUp(wxMouseEvent& event)
{
    event.Skip();
    const bool wasDragging = dragging;
    const int from = dragFrom;
    dragging = false;
    dragFrom = wxNOT_FOUND;
    if (!wasDragging || from == wxNOT_FOUND)
        return;

    // Dropped on an entry: the dragged entries take its place, below it when
    // dragged downwards; dropped under the last entry: they go to the end.
    const int count = static_cast<int>(lbFiles->GetCount());
    int target = lbFiles->HitTest(event.GetPosition());
    if (target == wxNOT_FOUND)
        target = event.GetPosition().y > 0 ? count : 0;
    else if (target > from)
        ++target;
    const wxArrayInt rows = dragRows;
    // Let the list finish its own handling of the click first.
    CallAfter([this, rows, target] { MoveRowsBefore(rows, target); });
}

void PRISMELDlg::lbFilesContextMenu(wxContextMenuEvent& WXUNUSED(event))
{
    wxMenu menu;
    menu.Append(ID_BTMOVEUP, wxT("Move Up\tAlt+Up"));
    menu.Append(ID_BTMOVEDOWN, wxT("Move Down\tAlt+Down"));
    menu.Append(ID_BTSORT, wxT("Sort by name"));
    menu.AppendSeparator();
    menu.Append(ID_WXBUTTON6, wxT("Delete\tDel"));
    const int chosen = lbFiles->GetPopupMenuSelectionFromUser(menu);
    wxCommandEvent unused;
    switch (chosen) {
    case ID_BTMOVEUP: MoveSelection(-1); break;
    case ID_BTMOVEDOWN: MoveSelection(+1); break;
    case ID_BTSORT: btSortClick(unused); break;
    case ID_WXBUTTON6: DeleteSelection(); break;
    default: break;
    }
}
