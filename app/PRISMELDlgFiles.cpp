// The main dialog's file list, output folder and default PDF name: adding
// through the choosers, a drop or the command line, reordering, selecting and
// removing entries.
#include <algorithm>
#include <cstdio>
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
#include <wx/utils.h>

#include "Choosers.h"
#include "FileListEntries.h"
#include "PageCounts.h"
#include "PagesDlg.h"
#include "PagesPane.h"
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

// A file is listed when its name or its first bytes say it is a TIFF file;
// anything else dropped on the list is left out and named.
bool looksLikeTiff(const wxString& path)
{
    if (voralix::isTiffName(toPath(wxFileName(path).GetFullName())))
        return true;
    unsigned char head[4] = {0, 0, 0, 0};
    FILE* file = std::fopen(toPath(path).c_str(), "rb");
    if (file == nullptr)
        return false;
    const size_t got = std::fread(head, 1, sizeof head, file);
    (void)std::fclose(file);  // read only: nothing to lose on close
    if (got != sizeof head)
        return false;
    const bool little = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
    const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    return little || big;
}

void appendSection(wxString& text, const wxString& heading, const wxArrayString& paths)
{
    if (paths.empty())
        return;
    if (!text.empty())
        text << wxT("\n\n");
    text << heading;
    for (const wxString& path : paths)
        text << wxT("\n") << path;
}

}  // namespace

wxString PRISMELDlg::ChooserStartFolder(const wxString& remembered) const
{
    // The remembered folder, else the output folder, else home: never the
    // toolkit's "Recent", where a typed path does nothing.
    for (const wxString& folder : {remembered, teDir->GetValue()})
        if (!folder.empty() && wxDirExists(folder))
            return folder;
    return wxGetHomeDir();
}

void PRISMELDlg::btAddFileClick(wxCommandEvent& WXUNUSED(event))
{
    // GTK's chooser forgets its folder each time it is hidden and opens on
    // "Recent" unless told again where to start.
    dlgFile->SetDirectory(ChooserStartFolder(Settings::Load().filesChooserFolder));
    const FileChoice choice = chooseFiles(*dlgFile);
    if (!choice.ok)
        return;

    // Names typed into the chooser need not exist; those are not listed.
    const ListState before = CurrentState();
    AddNotice notice;
    wxString firstFolder;
    for (const wxString& path : choice.paths) {
        if (!wxFileExists(path)) {
            notice.missing.Add(path);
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
    Remember(before);
    ReportAddNotice(notice);
}

void PRISMELDlg::WxButton5Click(wxCommandEvent& WXUNUSED(event))
{
    dlgDir->SetPath(ChooserStartFolder(Settings::Load().folderChooserFolder));
    const FolderChoice choice = chooseFolder(*dlgDir);
    if (!choice.ok)
        return;
    saveFolderChooserFolder(choice.path);
    // Filled before the scan, whether or not the folder holds a TIFF file.
    FillEmptyOutputFolder(choice.path);
    const ListState before = CurrentState();
    AddNotice notice;
    InsertFolder(choice.path, notice);
    ListChanged();
    Remember(before);
    ReportAddNotice(notice);
}

void PRISMELDlg::DoInsertFiles(const wxString& folder)
{
    AddNotice notice;
    InsertFolder(folder, notice);
    ListChanged();
    ReportAddNotice(notice);
}

void PRISMELDlg::InsertFolder(const wxString& folder, AddNotice& notice)
{
    const voralix::FolderScan scan = voralix::scanFolderTree(toPath(folder));
    for (const std::string& found : scan.files)
        AppendEntry(fromPath(found));
    for (const std::string& link : scan.skippedFolderLinks)
        notice.folderLinks.Add(fromPath(link));
    for (const std::string& link : scan.skippedFileLinks)
        notice.fileLinks.Add(fromPath(link));
}

void PRISMELDlg::AddFile(const wxString& path)
{
    AppendEntry(path);
    ListChanged();
}

void PRISMELDlg::AddPaths(const wxArrayString& paths, int insertAt)
{
    const int count = static_cast<int>(lbFiles->GetCount());
    const ListState before = CurrentState();
    insertRow = insertAt >= 0 && insertAt < count ? insertAt : -1;
    AddNotice notice;
    for (const wxString& path : paths) {
        if (wxDirExists(path)) {
            FillEmptyOutputFolder(path);
            InsertFolder(path, notice);
        } else if (!wxFileExists(path)) {
            notice.missing.Add(path);
        } else if (!looksLikeTiff(path)) {
            notice.notTiff.Add(path);
        } else {
            FillEmptyOutputFolder(folderOf(path));
            AppendEntry(path);
        }
    }
    insertRow = -1;
    ListChanged();
    Remember(before);
    ReportAddNotice(notice);
}

void PRISMELDlg::AppendEntry(const wxString& path)
{
    // At the end, or in order at the row a drop landed on.
    CountPagesOf(path);
    if (insertRow < 0) {
        lbFiles->Append(RowLabel(path), new wxStringClientData(path));
        return;
    }
    lbFiles->Insert(RowLabel(path), static_cast<unsigned int>(insertRow), new wxStringClientData(path));
    ++insertRow;
}

wxString PRISMELDlg::EntryPath(unsigned row) const
{
    return listedPath(*lbFiles, row);
}

void PRISMELDlg::SetEntry(unsigned row, const wxString& path)
{
    if (EntryPath(row) == path)
        return;
    lbFiles->SetString(row, RowLabel(path));
    lbFiles->SetClientObject(row, new wxStringClientData(path));
}

wxString PRISMELDlg::RowLabel(const wxString& path) const
{
    const wxString name = wxFileName(path).GetFullName();
    const auto counted = pageCounts.find(path);
    if (counted == pageCounts.end())
        return name;
    const auto chosen = filePages.find(path);
    const unsigned leftOut = chosen == filePages.end() ? 0
                                                       : pagesLeftOut(chosen->second.choice, chosen->second.nothingKept,
                                                                      counted->second.pages);
    return pagesSummary(name, counted->second, leftOut);
}

void PRISMELDlg::RefreshRows(const wxString& path)
{
    const wxString label = RowLabel(path);
    for (unsigned row = 0; row < lbFiles->GetCount(); ++row)
        if (EntryPath(row) == path && lbFiles->GetString(row) != label)
            lbFiles->SetString(row, label);
}

void PRISMELDlg::CountPagesOf(const wxString& path)
{
    // Counted once per addition: a file changed on disk since is counted
    // again when it is added again.
    counter->Count(path);
}

void PRISMELDlg::PageCountArrived(const wxString& path, const PageCount& count)
{
    PageCount& known = pageCounts[path];
    if (known == count)
        return;
    known = count;
    // Counts come in bursts when many files were added: the rows are
    // relabelled once for all counts that arrived meanwhile, so that the
    // window never walks the whole list once per file.
    countsToShow.insert(path);
    if (countsToShow.size() == 1)
        CallAfter([this] { ShowArrivedCounts(); });
}

void PRISMELDlg::ShowArrivedCounts()
{
    if (countsToShow.empty())
        return;
    lbFiles->Freeze();
    for (unsigned row = 0; row < lbFiles->GetCount(); ++row) {
        const wxString path = EntryPath(row);
        if (countsToShow.count(path) == 0)
            continue;
        const wxString label = RowLabel(path);
        if (lbFiles->GetString(row) != label)
            lbFiles->SetString(row, label);
    }
    lbFiles->Thaw();
    countsToShow.clear();
}

void PRISMELDlg::ShowSelectedPages()
{
    const wxArrayInt rows = SelectedRows();
    const wxString path = rows.empty() ? wxString() : EntryPath(static_cast<unsigned>(rows[0]));
    const auto chosen = filePages.find(path);
    if (chosen == filePages.end())
        pagesPane->ShowFile(path, voralix::PageChoice(), false);
    else
        pagesPane->ShowFile(path, chosen->second.choice, chosen->second.nothingKept);
}

void PRISMELDlg::lbFilesSelect(wxCommandEvent& event)
{
    event.Skip();
    ShowSelectedPages();
}

void PRISMELDlg::PagesChosen(const wxString& path, const voralix::PageChoice& choice, bool nothingKept)
{
    const ListState before = CurrentState();
    if (choice.allPages() && choice.turns.empty() && !nothingKept) {
        filePages.erase(path);
    } else {
        FilePages& chosen = filePages[path];
        chosen.choice = choice;
        chosen.nothingKept = nothingKept;
    }
    Remember(before);
    RefreshRows(path);
}

void PRISMELDlg::FillEmptyOutputFolder(const wxString& folder)
{
    if (!teDir->GetValue().empty() || folder.empty())
        return;
    teDir->ChangeValue(withTrailingSeparator(folder));
    teDir->SetToolTip(teDir->GetValue());
    saveOutputFolder(teDir->GetValue());
}

void PRISMELDlg::ReportAddNotice(const AddNotice& notice)
{
    wxString text;
    appendSection(text,
                  wxPLURAL("This file was not found and is not in the list:",
                           "These files were not found and are not in the list:", notice.missing.size()),
                  notice.missing);
    appendSection(text,
                  wxPLURAL("This file is not a TIFF file and is not in the list:",
                           "These files are not TIFF files and are not in the list:", notice.notTiff.size()),
                  notice.notTiff);
    appendSection(text,
                  wxPLURAL("This link leads to a folder; it was not followed:",
                           "These links lead to folders; they were not followed:", notice.folderLinks.size()),
                  notice.folderLinks);
    appendSection(text,
                  wxPLURAL("This link to a file was not followed (files inside the folder are listed as themselves):",
                           "These links to files were not followed (files inside the folder are listed as themselves):",
                           notice.fileLinks.size()),
                  notice.fileLinks);
    if (text.empty())
        return;
    const wxString caption = !notice.missing.empty() ? _("File not found") : _("Not in the list");
    wxMessageBox(text, caption, wxOK | wxICON_WARNING | wxCENTRE, this);
}

void PRISMELDlg::ListChanged()
{
    const unsigned int count = lbFiles->GetCount();
    // The pointer's tooltip may name an entry that has gone or moved; the
    // next movement shows the entry under it.
    lbFiles->UnsetToolTip();
    stCount->SetLabel(wxString::Format(wxPLURAL("%u file", "%u files", count), count));

    // A name the person typed stays; otherwise the name follows the first
    // file of the list.
    if (!pdfNameTyped || tePDF_File->GetValue().empty()) {
        pdfNameTyped = false;
        tePDF_File->ChangeValue(count > 0 ? fromPath(voralix::defaultPdfName(toPath(EntryPath(0))))
                                          : wxString());
    }

    // With nothing to convert there is nothing to start.
    WxButton2->Enable(count > 0 && !running);
    if (count == 0)
        WxButton2->SetToolTip(_("Add TIFF files to the list first: there is nothing to convert yet."));
    else
        WxButton2->UnsetToolTip();
    ShowSelectedPages();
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
    const ListState before = CurrentState();
    const int count = static_cast<int>(lbFiles->GetCount());
    std::vector<bool> selected(count, false);
    for (int row : SelectedRows())
        selected[row] = true;
    std::vector<wxString> entries;
    entries.reserve(count);
    for (int row = 0; row < count; ++row)
        entries.push_back(EntryPath(row));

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

    for (int row = 0; row < count; ++row)
        SetEntry(row, entries[row]);
    lbFiles->DeselectAll();
    for (int row = 0; row < count; ++row)
        if (selected[row])
            lbFiles->SetSelection(row);
    ListChanged();
    Remember(before);
}

void PRISMELDlg::MoveRowsBefore(const wxArrayInt& rows, int target)
{
    const ListState before = CurrentState();
    const int count = static_cast<int>(lbFiles->GetCount());
    std::vector<wxString> moved, kept;
    std::vector<bool> isMoved(count, false);
    for (int row : rows)
        if (row >= 0 && row < count)
            isMoved[row] = true;
    int insertAt = 0;
    for (int row = 0; row < count; ++row) {
        if (isMoved[row]) {
            moved.push_back(EntryPath(row));
        } else {
            kept.push_back(EntryPath(row));
            if (row < target)
                ++insertAt;
        }
    }
    if (moved.empty())
        return;
    kept.insert(kept.begin() + insertAt, moved.begin(), moved.end());
    lbFiles->DeselectAll();
    for (int row = 0; row < count; ++row)
        SetEntry(row, kept[row]);
    for (int row = insertAt; row < insertAt + static_cast<int>(moved.size()); ++row)
        lbFiles->SetSelection(row);
    ListChanged();
    Remember(before);
}

void PRISMELDlg::DeleteSelection()
{
    const wxArrayInt rows = SelectedRows();
    const ListState before = CurrentState();
    for (size_t i = rows.size(); i-- > 0;)
        lbFiles->Delete(static_cast<unsigned int>(rows[i]));
    // The toolkit moves the selection to the next row; a second Delete
    // would then remove a file the person never picked.
    lbFiles->DeselectAll();
    if (!rows.empty())
        ListChanged();
    Remember(before);
}

void PRISMELDlg::WxButton6Click(wxCommandEvent& WXUNUSED(event))
{
    DeleteSelection();
}

void PRISMELDlg::WxButton7Click(wxCommandEvent& WXUNUSED(event))
{
    const ListState before = CurrentState();
    lbFiles->Clear();
    ListChanged();
    Remember(before);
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
        entries.push_back(toPath(EntryPath(row)));
    std::stable_sort(entries.begin(), entries.end(), voralix::naturalLess);
    const ListState before = CurrentState();
    lbFiles->DeselectAll();
    for (unsigned int row = 0; row < lbFiles->GetCount(); ++row)
        SetEntry(row, fromPath(entries[row]));
    ListChanged();
    Remember(before);
}

void PRISMELDlg::WxButton1Click(wxCommandEvent& WXUNUSED(event))
{
    dlgDir->SetPath(ChooserStartFolder(Settings::Load().folderChooserFolder));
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
    // Only the person's own edits raise this event. The PDF goes into the
    // output folder: a name holding a separator would lead elsewhere, so
    // the separator is refused as it is typed, with the reason.
    const wxString typed = tePDF_File->GetValue();
    if (typed.Contains(wxT("/"))) {
        long cursor = tePDF_File->GetInsertionPoint();
        wxString kept;
        for (size_t i = 0; i < typed.length(); ++i) {
            if (typed[i] == '/') {
                if (static_cast<long>(i) < cursor)
                    --cursor;
            } else {
                kept << typed[i];
            }
        }
        tePDF_File->ChangeValue(kept);
        tePDF_File->SetInsertionPoint(std::max(0L, std::min(cursor, static_cast<long>(kept.length()))));
        ShowStatus(pdfNameSlashReason(), false);
        wxBell();
    }
    pdfNameTyped = !tePDF_File->GetValue().empty();
}

wxString PRISMELDlg::pdfNameSlashReason()
{
    return _("A PDF name cannot hold \"/\": the PDF is written into the output folder (choose another with \"...\").");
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
        const wxString tip = row != wxNOT_FOUND ? EntryPath(static_cast<unsigned>(row)) : wxString();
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

void PRISMELDlg::btPagesClick(wxCommandEvent& WXUNUSED(event))
{
    const wxArrayInt rows = SelectedRows();
    if (rows.empty()) {
        ShowStatus(_("Select a file in the list to see its pages."), false);
        return;
    }
    const wxString path = EntryPath(static_cast<unsigned int>(rows[0]));
    const auto known = filePages.find(path);
    PagesDlg pagesDialog(this, path, known != filePages.end() ? known->second.choice : voralix::PageChoice(),
                         known != filePages.end() && known->second.nothingKept);
    if (pagesDialog.ShowModal() != wxID_OK)
        return;
    PagesChosen(path, pagesDialog.Choice(), pagesDialog.NothingKept());
    ShowSelectedPages();
}

void PRISMELDlg::lbFilesDoubleClick(wxCommandEvent& event)
{
    btPagesClick(event);
}

void PRISMELDlg::lbFilesContextMenu(wxContextMenuEvent& WXUNUSED(event))
{
    wxMenu menu;
    menu.Append(ID_BTMOVEUP, _("Move Up") + wxT("\tAlt+Up"));
    menu.Append(ID_BTMOVEDOWN, _("Move Down") + wxT("\tAlt+Down"));
    menu.Append(ID_BTSORT, _("Sort by name"));
    menu.AppendSeparator();
    menu.Append(ID_WXBUTTON6, _("Delete") + wxT("\tDel"));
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

bool PRISMELDlg::ListState::operator==(const ListState& other) const
{
    if (entries != other.entries || pages.size() != other.pages.size())
        return false;
    for (const auto& [path, chosen] : pages) {
        const auto found = other.pages.find(path);
        if (found == other.pages.end())
            return false;
        const voralix::PageChoice& a = chosen.choice;
        const voralix::PageChoice& b = found->second.choice;
        if (a.pages != b.pages || a.onward != b.onward || a.turns != b.turns || a.turnAll != b.turnAll ||
            chosen.nothingKept != found->second.nothingKept)
            return false;
    }
    return true;
}

PRISMELDlg::ListState PRISMELDlg::CurrentState() const
{
    ListState state;
    for (unsigned int row = 0; row < lbFiles->GetCount(); ++row)
        state.entries.push_back(EntryPath(row));
    state.pages = filePages;
    return state;
}

void PRISMELDlg::Remember(const ListState& before)
{
    if (before == CurrentState())
        return;
    // Enough steps back for any session; the oldest go first.
    const size_t kept = 200;
    undoStates.push_back(before);
    if (undoStates.size() > kept)
        undoStates.erase(undoStates.begin());
    redoStates.clear();
}

void PRISMELDlg::RestoreState(const ListState& state)
{
    // When only pages change back, the selection stays, so that the pane
    // keeps showing the file whose pages changed.
    const wxArrayInt selected = state.entries == CurrentState().entries ? SelectedRows() : wxArrayInt();
    filePages = state.pages;
    lbFiles->Clear();
    for (const wxString& entry : state.entries)
        lbFiles->Append(RowLabel(entry), new wxStringClientData(entry));
    for (int row : selected)
        if (row < static_cast<int>(lbFiles->GetCount()))
            lbFiles->SetSelection(row);
    ListChanged();
}

void PRISMELDlg::Undo()
{
    if (undoStates.empty()) {
        wxBell();
        return;
    }
    redoStates.push_back(CurrentState());
    const ListState state = undoStates.back();
    undoStates.pop_back();
    RestoreState(state);
}

void PRISMELDlg::Redo()
{
    if (redoStates.empty()) {
        wxBell();
        return;
    }
    undoStates.push_back(CurrentState());
    const ListState state = redoStates.back();
    redoStates.pop_back();
    RestoreState(state);
}
