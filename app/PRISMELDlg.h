// The main dialog: the list of TIFF files, the output folder, the PDF name,
// the "Open file after convert" box and the buttons that act on them.
#pragma once

#include <wx/arrstr.h>
#include <wx/dialog.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PageCount.h"
#include "voralix_pipeline.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxDirDialog;
class wxGenericHyperlinkCtrl;
class wxHyperlinkEvent;
class wxStaticText;
class wxFileDialog;
class wxListBox;
class wxPanel;
class wxStaticBox;
class wxTextCtrl;

// Caption with system menu, close, minimise and maximise boxes and a
// resizable border.
#define PRISMELDlg_STYLE \
    (wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER | wxDIALOG_NO_PARENT)

class PageCounts;
class PagesPane;
class wxSplitterWindow;

class PRISMELDlg : public wxDialog
{
public:
    PRISMELDlg(wxWindow* parent, wxWindowID id = 1, const wxString& title = wxT("PRISMEL"),
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = PRISMELDlg_STYLE);
    ~PRISMELDlg() override;

    // File list and output folder.
    void btAddFileClick(wxCommandEvent& event);
    void WxButton5Click(wxCommandEvent& event);
    void WxButton6Click(wxCommandEvent& event);
    void WxButton7Click(wxCommandEvent& event);
    void WxButton1Click(wxCommandEvent& event);
    void AddFile(const wxString& path);
    // Adds every TIFF file under `folder`, in the folder scan's order.
    void DoInsertFiles(const wxString& folder);
    // Adds files as given and scans folders (a drop, the command line),
    // at the end or before row `insertAt`; paths that name nothing, files
    // that are not TIFF files and links not followed are named in one
    // notice.
    void AddPaths(const wxArrayString& paths, int insertAt = -1);

    // Reordering and selection of the list.
    void btMoveUpClick(wxCommandEvent& event);
    void btMoveDownClick(wxCommandEvent& event);
    void btSortClick(wxCommandEvent& event);

    // "Start Convert", "About" and "Close".
    void WxButton2Click(wxCommandEvent& event);
    void btAboutClick(wxCommandEvent& event);
    void btCloseClick(wxCommandEvent& event);
    // "Properties...": the PDF's title, author and the rest.
    void btPropertiesClick(wxCommandEvent& event);
    // "Pages...": the pages of the selected file, to turn or leave out.
    void btPagesClick(wxCommandEvent& event);

private:
    // Owned by the toolkit's window hierarchy.
    wxFileDialog* dlgFile;
    wxDirDialog* dlgDir;
    wxButton* btAbout;
    wxCheckBox* chOpen;
    wxButton* btClose;
    wxButton* WxButton7;
    wxButton* WxButton6;
    wxButton* WxButton5;
    wxButton* btAddFile;
    wxButton* WxButton2;
    wxTextCtrl* tePDF_File;
    wxStaticBox* gbPdfName;
    wxButton* WxButton1;
    wxTextCtrl* teDir;
    wxStaticBox* gbOutput;
    wxListBox* lbFiles;
    wxStaticBox* gbFiles;
    wxPanel* pnMain;
    wxButton* btMoveUp;
    wxButton* btMoveDown;
    wxButton* btSort;
    wxButton* btProperties;
    wxButton* btPages;
    // "Make text searchable (OCR)", its language and "Turn pages upright
    // by their text" (which needs the orientation detection data).
    wxCheckBox* chOcr;
    wxChoice* chOcrLanguage;
    wxCheckBox* chOcrRotate;
    bool ocrRotateInstalled = false;
    wxStaticText* stCount;
    wxStaticText* stStatus;
    wxGenericHyperlinkCtrl* hlOpenFolder;
    // The list and its controls on the left, the selected file's pages on
    // the right.
    wxSplitterWindow* split;
    PagesPane* pagesPane;

    // Set once the person has typed a PDF name of their own; until then the
    // name follows the first file of the list.
    bool pdfNameTyped = false;
    // The folder of the last PDF written, for "Open folder".
    wxString lastPdfPath;
    // What the person set in "Properties"; empty fields leave the TIFF
    // files' tags.
    voralix::DocumentProperties properties;
    // A run in progress, and a close asked for while it runs.
    bool running = false;
    bool closeRequested = false;

    // What the person chose in "Pages..." for each file (by path: the same
    // file listed twice is the same pages).
    struct FilePages
    {
        voralix::PageChoice choice;
        bool nothingKept = false;
    };
    std::map<wxString, FilePages> filePages;
    // The page count of each listed file (by path), counted in the
    // background as files are added.
    std::map<wxString, PageCount> pageCounts;
    std::unique_ptr<PageCounts> counter;
    // Files whose count arrived and whose rows still show the old one.
    std::set<wxString> countsToShow;

    // The list as it was before each change, for Ctrl+Z, and as it was
    // before each undo, for Ctrl+Shift+Z.
    struct ListState
    {
        std::vector<wxString> entries;
        std::map<wxString, FilePages> pages;
        bool operator==(const ListState& other) const;
    };
    std::vector<ListState> undoStates;
    std::vector<ListState> redoStates;
    ListState CurrentState() const;
    // Keeps `before` for Ctrl+Z when the list differs from it now.
    void Remember(const ListState& before);
    void RestoreState(const ListState& state);
    void Undo();
    void Redo();

    // Where AppendEntry puts the next entry: -1 at the end.
    int insertRow = -1;

    // List drag: the row under the pointer when the button went down, and
    // whether the pointer has moved far enough to be a drag.
    int dragFrom = -1;
    wxPoint dragStart;
    bool dragging = false;
    wxArrayInt dragRows;

    enum
    {
        ID_HLOPENFOLDER = 1011,
        ID_BTMOVEUP = 1017,
        ID_BTMOVEDOWN = 1018,
        ID_BTSORT = 1020,
        ID_STCOUNT = 1021,
        ID_STSTATUS = 1022,
        ID_BTABOUT = 1024,
        ID_BTPROPERTIES = 1025,
        ID_CHOCR = 1026,
        ID_CHOCRLANGUAGE = 1027,
        ID_BTPAGES = 1030,
        ID_UNDO = 1031,
        ID_REDO = 1032,
        ID_SPLIT = 1033,
        ID_PAGESPANE = 1034,
        ID_CHOCRROTATE = 1035,
        ID_CHOPEN = 1023,
        ID_BTCLOSE = 1019,
        ID_WXBUTTON7 = 1016,
        ID_WXBUTTON6 = 1015,
        ID_WXBUTTON5 = 1014,
        ID_BTADDFILE = 1013,
        ID_WXBUTTON2 = 1010,
        ID_TEPDF_FILE = 1009,
        ID_GBPDFNAME = 1008,
        ID_WXBUTTON1 = 1007,
        ID_TEDIR = 1006,
        ID_GBOUTPUT = 1005,
        ID_LBFILES = 1004,
        ID_GBFILES = 1003,
        ID_PNMAIN = 1001,
    };

    void OnClose(wxCloseEvent& event);
    void CreateGUIControls();
    void LayoutControls();
    void LoadSettings();
    wxString ChooserStartFolder(const wxString& remembered) const;
    void OnShortcut(wxCommandEvent& event);

    // Everything that follows a change of the list: the count, the default
    // PDF name, and whether "Start Convert" can start.
    void ListChanged();
    void AppendEntry(const wxString& path);
    // The list shows each file's name and pages; the path is kept with the
    // row (FileListEntries.h).
    wxString EntryPath(unsigned row) const;
    void SetEntry(unsigned row, const wxString& path);
    wxString RowLabel(const wxString& path) const;
    void RefreshRows(const wxString& path);
    void CountPagesOf(const wxString& path);
    void PageCountArrived(const wxString& path, const PageCount& count);
    void ShowArrivedCounts();
    // The pane follows the list's selection.
    void ShowSelectedPages();
    void PagesChosen(const wxString& path, const voralix::PageChoice& choice, bool nothingKept);
    void lbFilesSelect(wxCommandEvent& event);
    void FillEmptyOutputFolder(const wxString& folder);
    // What an addition left out, for one notice.
    struct AddNotice
    {
        wxArrayString missing;
        wxArrayString notTiff;
        wxArrayString folderLinks;
        wxArrayString fileLinks;
    };
    void InsertFolder(const wxString& folder, AddNotice& notice);
    void ReportAddNotice(const AddNotice& notice);
    wxArrayInt SelectedRows() const;
    void MoveSelection(int step);
    void DeleteSelection();
    void MoveRowsBefore(const wxArrayInt& rows, int target);

    void lbFilesKeyDown(wxKeyEvent& event);
    void lbFilesLeftDown(wxMouseEvent& event);
    void lbFilesMotion(wxMouseEvent& event);
    void lbFilesLeftUp(wxMouseEvent& event);
    void lbFilesContextMenu(wxContextMenuEvent& event);
    void lbFilesDoubleClick(wxCommandEvent& event);
    void tePDF_FileText(wxCommandEvent& event);
    static wxString pdfNameSlashReason();
    void tePDF_FileEnter(wxCommandEvent& event);
    void chOpenClick(wxCommandEvent& event);
    // The text layer's controls (PRISMELDlgOcr.cpp).
    void CreateOcrControls();
    void LoadOcrSettings();
    void chOcrClick(wxCommandEvent& event);
    void chOcrLanguageSelect(wxCommandEvent& event);
    void chOcrRotateClick(wxCommandEvent& event);
    // The languages of the text layer, empty when it is off.
    std::string OcrLanguages() const;
    // Whether the text layer's pages are turned upright by their text.
    bool OcrRotate() const;
    void hlOpenFolderClick(wxHyperlinkEvent& event);
    void ShowStatus(const wxString& text, bool withOpenFolder);
    void OpenOnDesktop(const wxString& path, const wxString& failureText, const wxString& caption);

    // The conversion run (PRISMELDlgConvert.cpp).
    bool ConfirmReplace(const wxString& pdfPath);
    void RunConversion(const wxString& pdfPath);

    wxDECLARE_EVENT_TABLE();
};
