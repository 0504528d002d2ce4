#include "PropertiesDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

std::string utf8(const wxTextCtrl* field)
{
    wxString text = field->GetValue();
    text.Trim(true).Trim(false);
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

}  // namespace

PropertiesDlg::PropertiesDlg(wxWindow* parent, const voralix::DocumentProperties& properties,
                             const wxString& defaultTitle, bool archival)
    : wxDialog(parent, wxID_ANY, _("Properties"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER, wxT("propertiesDialog"))
{
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->AddGrowableCol(1);
    auto field = [&](int id, const wxString& label, const std::string& value, const wxString& name) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        wxTextCtrl* text = new wxTextCtrl(this, id, wxString::FromUTF8(value.c_str()), wxDefaultPosition,
                                          wxSize(320, -1), 0, wxDefaultValidator, name);
        grid->Add(text, 1, wxEXPAND);
        return text;
    };
    teTitle = field(ID_TETITLE, _("Title"), properties.title, wxT("teTitle"));
    if (properties.title.empty())
        teTitle->ChangeValue(defaultTitle);
    teAuthor = field(ID_TEAUTHOR, _("Author"), properties.author, wxT("teAuthor"));
    teSubject = field(ID_TESUBJECT, _("Subject"), properties.subject, wxT("teSubject"));
    teKeywords = field(ID_TEKEYWORDS, _("Keywords"), properties.keywords, wxT("teKeywords"));
    teCreator = field(ID_TECREATOR, _("Creator"), properties.creator, wxT("teCreator"));

    wxStaticText* note = new wxStaticText(this, wxID_ANY,
                                          _("Empty fields keep what the TIFF files say (DocumentName, Artist,\n"
                                              "ImageDescription, Software)."));
    note->SetFont(GetFont().Smaller());

    chArchival = new wxCheckBox(this, ID_CHARCHIVAL, _("Archival PDF (PDF/A-2b)"), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, wxT("chArchival"));
    chArchival->SetValue(archival);
    chArchival->SetToolTip(_("A PDF for long-term archiving: colour profiles and metadata embedded, "
                               "TIFF transfer functions left out"));

    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, wxSizerFlags(1).Expand().Border(wxALL, 12));
    top->Add(note, 0, wxLEFT | wxRIGHT, 12);
    top->Add(chArchival, 0, wxLEFT | wxRIGHT | wxTOP, 12);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Expand().Border(wxALL, 12));
    SetSizerAndFit(top);
    Center(wxBOTH);
}

voralix::DocumentProperties PropertiesDlg::Values() const
{
    voralix::DocumentProperties p;
    p.title = utf8(teTitle);
    p.author = utf8(teAuthor);
    p.subject = utf8(teSubject);
    p.keywords = utf8(teKeywords);
    p.creator = utf8(teCreator);
    return p;
}

bool PropertiesDlg::Archival() const
{
    return chArchival->IsChecked();
}
