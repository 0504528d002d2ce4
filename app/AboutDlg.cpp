#include "AboutDlg.h"

#include <wx/button.h>
#include <wx/font.h>
#include <wx/hyperlink.h>
#include <wx/generic/hyperlink.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

wxBEGIN_EVENT_TABLE(AboutDlg, wxDialog)
    EVT_CLOSE(AboutDlg::OnClose)
    EVT_BUTTON(ID_BTCLOSE, AboutDlg::btCloseClick)
wxEND_EVENT_TABLE()

AboutDlg::AboutDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                   long style)
    : wxDialog(parent, id, title, pos, size, style, wxT("dialog"))
{
    CreateGUIControls();
}

void AboutDlg::CreateGUIControls()
{
    SetTitle(_("About"));
    SetIcon(wxNullIcon);
    SetSize(8, 8, 345, 224, wxSIZE_AUTO);
    Center(wxBOTH);

    WxStaticText2 = new wxStaticText(this, ID_WXSTATICTEXT2, wxT("Copyright (C) 2009-2026 VORALIX"),
                                     wxPoint(56, 78), wxDefaultSize, 0, wxT("WxStaticText2"));

    // The generic link control, because GTK's native one takes its colour
    // from the theme; the toolkit requires one alignment flag, and left is
    // where an unaligned link is drawn.
    WxHyperLinkCtrl1 = new wxGenericHyperlinkCtrl(this, ID_WXHYPERLINKCTRL1, wxT("voralix.example"),
                                                  wxT("https://voralix.example/"), wxPoint(126, 107),
                                                  wxSize(89, 17), wxNO_BORDER | wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT,
                                                  wxT("WxHyperLinkCtrl1"));
    WxHyperLinkCtrl1->SetNormalColour(*wxBLUE);
    WxHyperLinkCtrl1->SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, true,
                                     wxT("MS Sans Serif"), wxFONTENCODING_DEFAULT));

    WxStaticText1 = new wxStaticText(this, ID_WXSTATICTEXT1, wxString::Format(_("VORALIX ver %s"), wxT("1.21")), wxPoint(122, 27),
                                     wxDefaultSize, 0, wxT("WxStaticText1"));
    gbAbout = new wxStaticBox(this, ID_GBABOUT, wxEmptyString, wxPoint(9, 13), wxSize(318, 126), 0,
                              wxT("groupBox"));
    btClose = new wxButton(this, ID_BTCLOSE, _("Ok"), wxPoint(130, 150), wxSize(75, 25), 0, wxDefaultValidator,
                           wxT("btClose"));
    // Esc and Enter both act as "Ok", which opens with the focus: otherwise
    // it would fall to the link, where Space opens the web browser.
    SetEscapeId(ID_BTCLOSE);
    SetAffirmativeId(ID_BTCLOSE);
    btClose->SetDefault();
    btClose->SetFocus();
}

void AboutDlg::OnClose(wxCloseEvent& WXUNUSED(event))
{
    Destroy();
}

void AboutDlg::btCloseClick(wxCommandEvent& WXUNUSED(event))
{
    Close();
}
