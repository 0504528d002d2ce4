// The main dialog: the list of TIFF files, the output folder, the PDF name,
// the "Open file after convert" box and the buttons that act on them.
#pragma once

#include <sys/types.h>

#include <set>
#include <utility>

#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxDirDialog;
class wxFileDialog;
class wxListBox;
class wxPanel;
class wxStaticBox;
class wxTextCtrl;

// Caption with system menu, close and minimise boxes; no maximise box and no
// resizable border.
#define PRISMELDlg_STYLE (wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxDIALOG_NO_PARENT)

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
    void DoInsertFiles(bool recurse, wxString folder, const wxString& pattern);

    // "Start Convert", "About" and "Close".
    void WxButton2Click(wxCommandEvent& event);
    void btAboutClick(wxCommandEvent& event);
    void btCloseClick(wxCommandEvent& event);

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

    // Device and inode of every folder the running scan has entered, so that
    // a folder reached again through a link (a loop back to an ancestor, or
    // a second way into the same tree) is not scanned again.
    std::set<std::pair<dev_t, ino_t>> scanVisited;
    int scanDepth = 0;

    enum
    {
        ID_BTABOUT = 1024,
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

    wxDECLARE_EVENT_TABLE();
};
