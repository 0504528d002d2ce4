#include "PRISMELDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "AboutDlg.h"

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
wxEND_EVENT_TABLE()

PRISMELDlg::PRISMELDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, wxT("dialog"))
{
    CreateGUIControls();
}

PRISMELDlg::~PRISMELDlg()
{
    // GTK's choosers join neither their parent's children nor the toolkit's
    // list of top-level windows, so nothing else would delete them.
    delete dlgFile;
    delete dlgDir;
}

void PRISMELDlg::CreateGUIControls()
{
    // Creation order is the panel's child order and so the tab order.
    pnMain = new wxPanel(this, ID_PNMAIN, wxPoint(0, 0), wxSize(514, 379), wxTAB_TRAVERSAL | wxNO_BORDER,
                         wxT("panel"));

    gbFiles = new wxStaticBox(pnMain, ID_GBFILES, wxT("Files to convert"), wxPoint(14, 15), wxSize(405, 192), 0,
                              wxT("groupBox"));
    lbFiles = new wxListBox(pnMain, ID_LBFILES, wxPoint(26, 37), wxSize(378, 155), wxArrayString(), wxLB_SINGLE,
                            wxDefaultValidator, wxT("listBox"));

    gbOutput = new wxStaticBox(pnMain, ID_GBOUTPUT, wxT("Output Folder"), wxPoint(15, 212), wxSize(405, 54), 0,
                               wxT("groupBox"));
    teDir = new wxTextCtrl(pnMain, ID_TEDIR, wxEmptyString, wxPoint(29, 235), wxSize(350, 19), 0,
                           wxDefaultValidator, wxT("teDir"));
    // Only "...", "Add Folder" and "Add Files" fill the output folder.
    teDir->Enable(false);
    WxButton1 = new wxButton(pnMain, ID_WXBUTTON1, wxT("..."), wxPoint(380, 235), wxSize(34, 20), wxBU_EXACTFIT,
                             wxDefaultValidator, wxT("WxButton1"));

    gbPdfName = new wxStaticBox(pnMain, ID_GBPDFNAME, wxT("PDF File Name"), wxPoint(17, 277), wxSize(405, 54), 0,
                                wxT("groupBox"));
    tePDF_File = new wxTextCtrl(pnMain, ID_TEPDF_FILE, wxEmptyString, wxPoint(29, 295), wxSize(383, 19), 0,
                                wxDefaultValidator, wxT("tePDF_File"));

    WxButton2 = new wxButton(pnMain, ID_WXBUTTON2, wxT("Start Convert"), wxPoint(20, 347), wxSize(89, 25), 0,
                             wxDefaultValidator, wxT("WxButton2"));
    btAddFile = new wxButton(pnMain, ID_BTADDFILE, wxT("Add Files"), wxPoint(431, 22), wxSize(75, 25), 0,
                             wxDefaultValidator, wxT("btAddFile"));
    WxButton5 = new wxButton(pnMain, ID_WXBUTTON5, wxT("Add Folder"), wxPoint(431, 53), wxSize(75, 25), 0,
                             wxDefaultValidator, wxT("WxButton5"));
    WxButton6 = new wxButton(pnMain, ID_WXBUTTON6, wxT("Delete"), wxPoint(431, 84), wxSize(75, 25), 0,
                             wxDefaultValidator, wxT("WxButton6"));
    WxButton7 = new wxButton(pnMain, ID_WXBUTTON7, wxT("Delete All"), wxPoint(431, 117), wxSize(75, 25), 0,
                             wxDefaultValidator, wxT("WxButton7"));
    btClose = new wxButton(pnMain, ID_BTCLOSE, wxT("Close"), wxPoint(431, 347), wxSize(75, 25), 0,
                           wxDefaultValidator, wxT("btClose"));
    chOpen = new wxCheckBox(pnMain, ID_CHOPEN, wxT("Open file after convert"), wxPoint(125, 351), wxSize(183, 17),
                            0, wxDefaultValidator, wxT("chOpen"));
    btAbout = new wxButton(pnMain, ID_BTABOUT, wxT("About"), wxPoint(347, 347), wxSize(75, 25), 0,
                           wxDefaultValidator, wxT("btAbout"));

    // The choosers live as long as the dialog, so each remembers its last
    // folder; dlgDir serves both "..." and "Add Folder".
    dlgDir = new wxDirDialog(this, wxT("Choose a directory"), wxEmptyString, wxDD_DEFAULT_STYLE, wxDefaultPosition,
                             wxDefaultSize, wxT("wxDirCtrl"));
    dlgFile = new wxFileDialog(this, wxT("Choose a file"), wxEmptyString, wxEmptyString, wxT("*.tiff;*.tif"),
                               wxFD_OPEN | wxFD_MULTIPLE, wxDefaultPosition, wxDefaultSize, wxT("filedlg"));
    // GTK's choosers replace the window names they are given with their own.
    dlgDir->SetName(wxT("wxDirCtrl"));
    dlgFile->SetName(wxT("filedlg"));

    SetTitle(wxT("VORALIX"));
    SetIcon(wxNullIcon);
    SetSize(8, 8, 522, 413, wxSIZE_AUTO);
    Center(wxBOTH);
}

void PRISMELDlg::OnClose(wxCloseEvent& WXUNUSED(event))
{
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
