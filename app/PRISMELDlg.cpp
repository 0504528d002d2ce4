#include "PRISMELDlg.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/hyperlink.h>
#include <wx/generic/hyperlink.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/renderer.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include <wx/accel.h>
#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>

#include "AboutDlg.h"
#include "ProgramIcon.h"
#include "DocumentOpener.h"
#include "FileListDropTarget.h"
#include "PageCounts.h"
#include "PagesPane.h"
#include "PropertiesDlg.h"
#include "Settings.h"

namespace {

// The width the pages' column opens at.
const int pagesPaneWidth = 250;

}  // namespace

wxBEGIN_EVENT_TABLE(PRISMELDlg, wxDialog)
    EVT_CLOSE(PRISMELDlg::OnClose)
    EVT_BUTTON(ID_BTABOUT, PRISMELDlg::btAboutClick)
    EVT_BUTTON(ID_BTCLOSE, PRISMELDlg::btCloseClick)
    EVT_BUTTON(ID_WXBUTTON7, PRISMELDlg::WxButton7Click)
    EVT_BUTTON(ID_WXBUTTON6, PRISMELDlg::WxButton6Click)
    EVT_BUTTON(ID_WXBUTTON5, PRISMELDlg::WxButton5Click)
    EVT_BUTTON(ID_BTADDFILE, PRISMELDlg::btAddFileClick)
    EVT_BUTTON(ID_WXBUTTON2, PRISMELDlg::WxButton2Click)
    EVT_BUTTON(ID_WXBUTTON1, PRISMELDlg::WxButton1Click)
    EVT_BUTTON(ID_BTMOVEUP, PRISMELDlg::btMoveUpClick)
    EVT_BUTTON(ID_BTMOVEDOWN, PRISMELDlg::btMoveDownClick)
    EVT_BUTTON(ID_BTSORT, PRISMELDlg::btSortClick)
    EVT_BUTTON(ID_BTPROPERTIES, PRISMELDlg::btPropertiesClick)
    EVT_BUTTON(ID_BTPAGES, PRISMELDlg::btPagesClick)
    EVT_LISTBOX_DCLICK(ID_LBFILES, PRISMELDlg::lbFilesDoubleClick)
    EVT_LISTBOX(ID_LBFILES, PRISMELDlg::lbFilesSelect)
    EVT_TEXT(ID_TEPDF_FILE, PRISMELDlg::tePDF_FileText)
    EVT_TEXT_ENTER(ID_TEPDF_FILE, PRISMELDlg::tePDF_FileEnter)
    EVT_CHECKBOX(ID_CHOPEN, PRISMELDlg::chOpenClick)
    EVT_HYPERLINK(ID_HLOPENFOLDER, PRISMELDlg::hlOpenFolderClick)
wxEND_EVENT_TABLE()

PRISMELDlg::PRISMELDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, wxT("dialog"))
{
    CreateGUIControls();
}

PRISMELDlg::~PRISMELDlg()
{
    // The counting stops before the list it reports to goes.
    counter.reset();
    // GTK's choosers join neither their parent's children nor the toolkit's
    // list of top-level windows, so nothing else would delete them.
    delete dlgFile;
    delete dlgDir;
}

void PRISMELDlg::CreateGUIControls()
{
    // The list and its controls in their panel; the pages of the selected
    // file beside it.
    split = new wxSplitterWindow(this, ID_SPLIT, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_NOBORDER,
                                 wxT("split"));
    pnMain = new wxPanel(split, ID_PNMAIN, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                         wxT("panel"));

    gbFiles = new wxStaticBox(pnMain, ID_GBFILES, _("Files to convert"), wxDefaultPosition, wxDefaultSize, 0,
                              wxT("groupBox"));
    lbFiles = new wxListBox(pnMain, ID_LBFILES, wxDefaultPosition, wxDefaultSize, wxArrayString(), wxLB_EXTENDED,
                            wxDefaultValidator, wxT("listBox"));

    gbOutput = new wxStaticBox(pnMain, ID_GBOUTPUT, _("Output Folder"), wxDefaultPosition, wxDefaultSize, 0,
                               wxT("groupBox"));
    teDir = new wxTextCtrl(pnMain, ID_TEDIR, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, wxT("teDir"));
    // Only "...", "Add Folder" and "Add Files" fill the output folder.
    teDir->Enable(false);
    WxButton1 = new wxButton(pnMain, ID_WXBUTTON1, wxT("&..."), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                             wxDefaultValidator, wxT("WxButton1"));

    gbPdfName = new wxStaticBox(pnMain, ID_GBPDFNAME, _("PDF File Name"), wxDefaultPosition, wxDefaultSize, 0,
                                wxT("groupBox"));
    // Enter in the name starts the conversion.
    tePDF_File = new wxTextCtrl(pnMain, ID_TEPDF_FILE, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_PROCESS_ENTER, wxDefaultValidator, wxT("tePDF_File"));

    WxButton2 = new wxButton(pnMain, ID_WXBUTTON2, _("S&tart Convert"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                             wxDefaultValidator, wxT("WxButton2"));
    btAddFile = new wxButton(pnMain, ID_BTADDFILE, _("&Add Files"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                             wxDefaultValidator, wxT("btAddFile"));
    WxButton5 = new wxButton(pnMain, ID_WXBUTTON5, _("Add F&older"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                             wxDefaultValidator, wxT("WxButton5"));
    WxButton6 = new wxButton(pnMain, ID_WXBUTTON6, _("&Delete"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                             wxDefaultValidator, wxT("WxButton6"));
    WxButton7 = new wxButton(pnMain, ID_WXBUTTON7, _("Delete A&ll"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                             wxDefaultValidator, wxT("WxButton7"));
    btClose = new wxButton(pnMain, ID_BTCLOSE, _("&Close"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                           wxDefaultValidator, wxT("btClose"));
    chOpen = new wxCheckBox(pnMain, ID_CHOPEN, _("Open file a&fter convert"), wxDefaultPosition, wxDefaultSize,
                            0, wxDefaultValidator, wxT("chOpen"));
    btAbout = new wxButton(pnMain, ID_BTABOUT, _("A&bout"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                           wxDefaultValidator, wxT("btAbout"));

    // Reordering, in the free column under "Delete All".
    btMoveUp = new wxButton(pnMain, ID_BTMOVEUP, _("Move &Up"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                            wxDefaultValidator, wxT("btMoveUp"));
    btMoveDown = new wxButton(pnMain, ID_BTMOVEDOWN, _("Move Dow&n"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                              wxDefaultValidator, wxT("btMoveDown"));
    // "Sort by name" in full is the list's context menu entry; the column
    // is too narrow for it on a button.
    btSort = new wxButton(pnMain, ID_BTSORT, _("&Sort"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                          wxDefaultValidator, wxT("btSort"));
    btProperties = new wxButton(pnMain, ID_BTPROPERTIES, _("P&roperties..."), wxDefaultPosition, wxDefaultSize,
                                wxBU_EXACTFIT, wxDefaultValidator, wxT("btProperties"));
    btProperties->SetToolTip(_("The PDF's title, author, subject, keywords and creator"));
    btPages = new wxButton(pnMain, ID_BTPAGES, _("Pa&ges..."), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                           wxDefaultValidator, wxT("btPages"));
    btPages->SetToolTip(_("See the selected file's pages, turn them or leave them out (double-click)"));
    btAddFile->SetToolTip(_("Add TIFF files to the list (Ctrl+O)"));
    WxButton6->SetToolTip(_("Remove the selected files from the list (Delete)"));
    WxButton2->SetToolTip(_("Write the PDF (Ctrl+Enter)"));
    btAbout->SetToolTip(_("About VORALIX (F1)"));
    WxButton1->SetToolTip(_("Choose the output folder (Alt+.)"));
    btMoveUp->SetToolTip(_("Move the selected files up (Alt+Up)"));
    btMoveDown->SetToolTip(_("Move the selected files down (Alt+Down)"));
    btSort->SetToolTip(_("Sort by name (numbers in names counted as numbers)"));

    // The count under the list and the status line above the bottom row, in
    // a smaller font to fit the gaps of the layout.
    const wxFont small = GetFont().Smaller();
    stCount = new wxStaticText(pnMain, ID_STCOUNT, _("0 files"), wxDefaultPosition, wxDefaultSize,
                               wxST_NO_AUTORESIZE, wxT("stCount"));
    stCount->SetFont(small);
    stStatus = new wxStaticText(pnMain, ID_STSTATUS, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE, wxT("stStatus"));
    stStatus->SetFont(small);
    hlOpenFolder = new wxGenericHyperlinkCtrl(pnMain, ID_HLOPENFOLDER, _("Open folder"), wxEmptyString,
                                              wxDefaultPosition, wxDefaultSize,
                                              wxNO_BORDER | wxHL_ALIGN_LEFT, wxT("hlOpenFolder"));
    hlOpenFolder->SetFont(small.Underlined());
    hlOpenFolder->Hide();

    // The choosers live as long as the dialog, so each remembers its last
    // folder; dlgDir serves both "..." and "Add Folder".
    dlgDir = new wxDirDialog(this, _("Choose a directory"), wxEmptyString, wxDD_DEFAULT_STYLE, wxDefaultPosition,
                             wxDefaultSize, wxT("wxDirCtrl"));
    // Patterns of bracketed letters match the extensions in any letter case.
    dlgFile = new wxFileDialog(this, _("Choose a file"), wxEmptyString, wxEmptyString,
                               _("TIFF images (*.tif, *.tiff)") + wxT("|*.[tT][iI][fF];*.[tT][iI][fF][fF]|") + _("All files") + wxT("|*"),
                               wxFD_OPEN | wxFD_MULTIPLE, wxDefaultPosition, wxDefaultSize, wxT("filedlg"));
    // GTK's choosers replace the window names they are given with their own.
    dlgDir->SetName(wxT("wxDirCtrl"));
    dlgFile->SetName(wxT("filedlg"));

    lbFiles->SetDropTarget(new FileListDropTarget(*this, *lbFiles));
    lbFiles->Bind(wxEVT_KEY_DOWN, &PRISMELDlg::lbFilesKeyDown, this);
    lbFiles->Bind(wxEVT_LEFT_DOWN, &PRISMELDlg::lbFilesLeftDown, this);
    lbFiles->Bind(wxEVT_MOTION, &PRISMELDlg::lbFilesMotion, this);
    lbFiles->Bind(wxEVT_LEFT_UP, &PRISMELDlg::lbFilesLeftUp, this);
    lbFiles->Bind(wxEVT_CONTEXT_MENU, &PRISMELDlg::lbFilesContextMenu, this);

    CreateOcrControls();

    pagesPane = new PagesPane(
        split, ID_PAGESPANE,
        [this](const wxString& path, const voralix::PageChoice& choice, bool nothingKept) {
            PagesChosen(path, choice, nothingKept);
        },
        [this](const wxString& path, const PageCount& count) { PageCountArrived(path, count); });
    split->SplitVertically(pnMain, pagesPane, 514);
    // A wider window widens the list; the person moves the sash to give the
    // pages more room.
    split->SetSashGravity(1.0);
    split->SetMinimumPaneSize(160);
    counter = std::make_unique<PageCounts>(
        *this, [this](const wxString& path, const PageCount& count) { PageCountArrived(path, count); });

    // The tab order follows the layout: the list and its buttons, the
    // output folder, the name, the bottom row from left to right, then the
    // text layer's row under it.
    wxWindow* tabOrder[] = {lbFiles,    btAddFile,  WxButton5, WxButton6,  WxButton7, btMoveUp, btMoveDown,
                            btSort,     btProperties, btPages, teDir,      WxButton1, tePDF_File, WxButton2, chOpen,   btAbout,
                            btClose,    hlOpenFolder, chOcr,      chOcrLanguage, chOcrRotate};
    for (size_t i = 1; i < WXSIZEOF(tabOrder); ++i)
        tabOrder[i]->MoveAfterInTabOrder(tabOrder[i - 1]);

    // Shortcuts of the whole window; the Delete key belongs to the list
    // (in the name field it deletes characters).
    wxAcceleratorEntry shortcuts[] = {
        wxAcceleratorEntry(wxACCEL_CTRL, 'O', ID_BTADDFILE),
        wxAcceleratorEntry(wxACCEL_CTRL, WXK_RETURN, ID_WXBUTTON2),
        wxAcceleratorEntry(wxACCEL_CTRL, WXK_NUMPAD_ENTER, ID_WXBUTTON2),
        wxAcceleratorEntry(wxACCEL_NORMAL, WXK_F1, ID_BTABOUT),
        wxAcceleratorEntry(wxACCEL_CTRL, 'Z', ID_UNDO),
        wxAcceleratorEntry(wxACCEL_CTRL | wxACCEL_SHIFT, 'Z', ID_REDO),
        wxAcceleratorEntry(wxACCEL_CTRL, 'Y', ID_REDO),
    };
    SetAcceleratorTable(wxAcceleratorTable(WXSIZEOF(shortcuts), shortcuts));
    Bind(wxEVT_MENU, &PRISMELDlg::OnShortcut, this, ID_BTADDFILE);
    Bind(wxEVT_MENU, &PRISMELDlg::OnShortcut, this, ID_WXBUTTON2);
    Bind(wxEVT_MENU, &PRISMELDlg::OnShortcut, this, ID_BTABOUT);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { if (!running) Undo(); }, ID_UNDO);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { if (!running) Redo(); }, ID_REDO);

    SetTitle(wxT("VORALIX"));
    SetIcons(programIcons());
    LayoutControls();
    Center(wxBOTH);

    LoadSettings();
    ListChanged();
    // The person starts with the list, where the keys act on the files.
    lbFiles->SetFocus();
}

void PRISMELDlg::OnShortcut(wxCommandEvent& event)
{
    // A shortcut acts as its button would: not while a run goes on, and not
    // while the button is disabled.
    wxWindow* button = FindWindow(event.GetId());
    if (running || button == nullptr || !button->IsEnabled())
        return;
    wxCommandEvent click(wxEVT_BUTTON, event.GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

void PRISMELDlg::LayoutControls()
{
    // Every control gets the room its text needs, in any language and at any
    // font size: the window is as large as its rows and columns need and
    // never smaller. Growing the window grows the list; the right column
    // follows the right edge and everything under the list the bottom edge.
    const int gap = FromDIP(6);
    const int edge = FromDIP(12);

    wxStaticBoxSizer* files = new wxStaticBoxSizer(gbFiles, wxVERTICAL);
    lbFiles->SetMinSize(FromDIP(wxSize(378, 155)));
    files->Add(lbFiles, wxSizerFlags(1).Expand().Border(wxLEFT | wxRIGHT | wxTOP, gap));
    // The count follows the list's width; its own text never widens the
    // window.
    stCount->SetMinSize(wxSize(1, stCount->GetCharHeight()));
    files->Add(stCount, wxSizerFlags().Expand().Border(wxALL, gap));

    wxStaticBoxSizer* output = new wxStaticBoxSizer(gbOutput, wxHORIZONTAL);
    output->Add(teDir, wxSizerFlags(1).CenterVertical().Border(wxALL, gap));
    output->Add(WxButton1, wxSizerFlags().CenterVertical().Border(wxTOP | wxBOTTOM | wxRIGHT, gap));

    wxStaticBoxSizer* name = new wxStaticBoxSizer(gbPdfName, wxHORIZONTAL);
    name->Add(tePDF_File, wxSizerFlags(1).CenterVertical().Border(wxALL, gap));

    wxBoxSizer* boxes = new wxBoxSizer(wxVERTICAL);
    boxes->Add(files, wxSizerFlags(1).Expand());
    boxes->Add(output, wxSizerFlags().Expand().Border(wxTOP, gap));
    boxes->Add(name, wxSizerFlags().Expand().Border(wxTOP, gap));

    // The buttons of the right column share the width of the longest label.
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    for (wxButton* button : {btAddFile, WxButton5, WxButton6, WxButton7, btMoveUp, btMoveDown, btSort, btProperties,
                             btPages})
        column->Add(button, wxSizerFlags().Expand().Border(wxBOTTOM, gap));

    wxBoxSizer* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(boxes, wxSizerFlags(1).Expand());
    top->Add(column, wxSizerFlags().Border(wxLEFT, edge));

    // The status line and "Open folder" over the bottom row; the link keeps
    // its place while hidden, so that showing it moves nothing, and the
    // status text is shortened in the middle rather than widen the window.
    stStatus->SetMinSize(wxSize(1, stStatus->GetCharHeight()));
    wxBoxSizer* status = new wxBoxSizer(wxHORIZONTAL);
    status->Add(stStatus, wxSizerFlags(1).CenterVertical());
    status->Add(hlOpenFolder, wxSizerFlags().CenterVertical().Border(wxLEFT, edge).ReserveSpaceEvenIfHidden());

    wxBoxSizer* actions = new wxBoxSizer(wxHORIZONTAL);
    actions->Add(WxButton2, wxSizerFlags().CenterVertical());
    actions->Add(chOpen, wxSizerFlags().CenterVertical().Border(wxLEFT, edge));
    actions->AddStretchSpacer();
    actions->Add(btAbout, wxSizerFlags().CenterVertical().Border(wxLEFT, edge));
    actions->Add(btClose, wxSizerFlags().CenterVertical().Border(wxLEFT, edge));

    wxBoxSizer* ocrRow = new wxBoxSizer(wxHORIZONTAL);
    ocrRow->Add(chOcr, wxSizerFlags().CenterVertical());
    ocrRow->Add(chOcrLanguage, wxSizerFlags().CenterVertical().Border(wxLEFT, gap));
    // What depends on the OCR box stands under its label, so that the row
    // never widens the window.
    wxBoxSizer* textLayer = new wxBoxSizer(wxVERTICAL);
    textLayer->Add(ocrRow);
    textLayer->Add(chOcrRotate, wxSizerFlags().Border(wxLEFT, wxRendererNative::Get().GetCheckBoxSize(this).x + gap / 2));

    wxBoxSizer* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, wxSizerFlags(1).Expand().Border(wxLEFT | wxRIGHT | wxTOP, edge));
    all->Add(status, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxTOP, edge));
    all->AddSpacer(gap);
    all->Add(actions, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, edge));
    all->Add(textLayer, wxSizerFlags().Expand().Border(wxALL, edge));
    pnMain->SetSizer(all);

    // "Close" and "Open folder" stand under the right column, as wide as it.
    const int columnWidth = column->CalcMin().x;
    btClose->SetMinSize(wxSize(columnWidth, -1));
    hlOpenFolder->SetMinSize(wxSize(columnWidth, -1));

    // The pages take a column of their own beside the panel, as tall as it.
    const wxSize panelSize = pnMain->GetBestSize();
    const int paneWidth = FromDIP(pagesPaneWidth);
    pagesPane->SetInitialSize(wxSize(paneWidth, panelSize.y));
    split->SetMinSize(wxSize(panelSize.x + split->GetSashSize() + paneWidth, panelSize.y));
    wxBoxSizer* frame = new wxBoxSizer(wxVERTICAL);
    frame->Add(split, wxSizerFlags(1).Expand());
    SetSizerAndFit(frame);
    split->SetSashPosition(panelSize.x);
    SetMinSize(GetSize());
}

void PRISMELDlg::OnClose(wxCloseEvent& event)
{
    // Closing during a run cancels it; the window goes once the run has
    // removed what it created.
    if (running) {
        closeRequested = true;
        if (event.CanVeto())
            event.Veto();
        return;
    }
    if (!IsMaximized() && !IsIconized())
        saveWindowSize(GetSize());
    Destroy();
}

void PRISMELDlg::btCloseClick(wxCommandEvent& WXUNUSED(event))
{
    Close();
}

void PRISMELDlg::btAboutClick(wxCommandEvent& WXUNUSED(event))
{
    // The dialog destroys itself when it is closed.
    AboutDlg* about = new AboutDlg(NULL, 1, wxT("Untitled2"), wxDefaultPosition, wxDefaultSize,
                                   wxCAPTION | wxSTAY_ON_TOP | wxCLOSE_BOX | wxSYSTEM_MENU | wxDIALOG_NO_PARENT);
    about->ShowModal();
}

void PRISMELDlg::btPropertiesClick(wxCommandEvent& WXUNUSED(event))
{
    // The title starts as the PDF's name, without its extension.
    wxString title = tePDF_File->GetValue();
    if (title.Lower().EndsWith(wxT(".pdf")))
        title.RemoveLast(4);
    const Settings settings = Settings::Load();
    PropertiesDlg edit(this, properties, title, settings.archival, settings.page);
    if (edit.ShowModal() == wxID_OK) {
        properties = edit.Values();
        saveArchival(edit.Archival());
        if (edit.Page().Problem().empty())
            savePageLayout(edit.Page());
    }
}

void PRISMELDlg::LoadSettings()
{
    const Settings settings = Settings::Load();
    if (!settings.outputFolder.empty()) {
        teDir->ChangeValue(settings.outputFolder);
        teDir->SetToolTip(settings.outputFolder);
    }
    chOpen->SetValue(settings.openAfterConvert);
    LoadOcrSettings();
    // The window opens at the size it was closed at, never below its design
    // size, centred again.
    if (settings.windowSize.x > 0 && settings.windowSize.y > 0) {
        const wxSize size(std::max(settings.windowSize.x, GetMinSize().x),
                          std::max(settings.windowSize.y, GetMinSize().y));
        if (size != GetSize()) {
            SetSize(size);
            Center(wxBOTH);
        }
    }
    // The choosers open where they were last used.
    if (!settings.filesChooserFolder.empty())
        dlgFile->SetDirectory(settings.filesChooserFolder);
    if (!settings.folderChooserFolder.empty())
        dlgDir->SetPath(settings.folderChooserFolder);
}

void PRISMELDlg::chOpenClick(wxCommandEvent& WXUNUSED(event))
{
    saveOpenAfterConvert(chOpen->IsChecked());
}

void PRISMELDlg::tePDF_FileEnter(wxCommandEvent& event)
{
    if (WxButton2->IsEnabled())
        WxButton2Click(event);
}

void PRISMELDlg::ShowStatus(const wxString& text, bool withOpenFolder)
{
    stStatus->SetLabel(text);
    stStatus->SetToolTip(text);
    hlOpenFolder->Show(withOpenFolder);
}

void PRISMELDlg::hlOpenFolderClick(wxHyperlinkEvent& WXUNUSED(event))
{
    // Not skipped: the link has no address of its own to open.
    OpenOnDesktop(wxFileName(lastPdfPath).GetPath(), _("The folder could not be opened:\n"), _("Open folder"));
}

void PRISMELDlg::OpenOnDesktop(const wxString& path, const wxString& failureText, const wxString& caption)
{
    // The report arrives later, on the GUI thread; by then the window may
    // have been closed.
    PRISMELDlg* self = this;
    openDocument(path, [self, path, failureText, caption](const wxString& error) {
        const bool alive = wxTopLevelWindows.Find(self) != nullptr && !wxTheApp->IsScheduledForDestruction(self);
        wxMessageBox(failureText + path + wxT("\n\n") + error, caption, wxOK | wxICON_ERROR | wxCENTRE,
                     alive ? self : nullptr);
    });
}
