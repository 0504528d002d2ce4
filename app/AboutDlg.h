// The About dialog: product name and version, notice of rights and a link to
// the project's web site.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxGenericHyperlinkCtrl;
class wxStaticBox;
class wxStaticText;

class AboutDlg : public wxDialog
{
public:
    AboutDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
             long style);

    void btCloseClick(wxCommandEvent& event);

private:
    // Owned by the toolkit's window hierarchy.
    wxStaticText* WxStaticText2;
    wxGenericHyperlinkCtrl* WxHyperLinkCtrl1;
    wxStaticText* WxStaticText1;
    wxStaticBox* gbAbout;
    wxButton* btClose;

    enum
    {
        ID_WXSTATICTEXT2 = 1008,
        ID_WXHYPERLINKCTRL1 = 1007,
        ID_WXSTATICTEXT1 = 1006,
        ID_GBABOUT = 1005,
        ID_BTCLOSE = 1002,
    };

    void OnClose(wxCloseEvent& event);
    void CreateGUIControls();

    wxDECLARE_EVENT_TABLE();
};
