/*
 * Builds the form from the caller's values and hands them back through Values(), Archival() and
 * Page(), which read the controls afresh on each call, so no second copy can fall out of step. In
 * the paper and fit lists an entry's position carries its meaning: the constructor turns a layout
 * into positions and Page() turns them back, so the two must change together. The event handlers
 * go through Page() as well, to decide which fields are enabled and whether OK may close the
 * dialog.
 */
#include "PropertiesDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

// Trims a copy, so the field itself keeps what was typed. The length is passed along because UTF-8
// bytes can outnumber the characters.
std::string utf8(const wxTextCtrl* field)
{
    wxString text = field->GetValue();
    text.Trim(true).Trim(false);
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

// Left untranslated on purpose: the chosen text itself becomes PageLayout::unit, and the settings
// accept just these three spellings when they are read back.
const wxString pageUnits[] = {wxT("mm"), wxT("in"), wxT("pt")};

}  // namespace

PropertiesDlg::PropertiesDlg(wxWindow* parent, const voralix::DocumentProperties& properties,
                             const wxString& defaultTitle, bool archival, const PageLayout& page)
    : wxDialog(parent, wxID_ANY, _("Properties"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER, wxT("propertiesDialog"))
{
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->AddGrowableCol(1);
    // Adds a label and its field as the two cells of one grid row, so the order of the calls below
    // is the order of the rows and of the Tab key.
    auto field = [&](int id, const wxString& label, const std::string& value, const wxString& name) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        wxTextCtrl* text = new wxTextCtrl(this, id, wxString::FromUTF8(value.c_str()), wxDefaultPosition,
                                          wxSize(320, -1), 0, wxDefaultValidator, name);
        grid->Add(text, 1, wxEXPAND);
        return text;
    };
    teTitle = field(ID_TETITLE, _("Title"), properties.title, wxT("teTitle"));
    // ChangeValue() fills the field without sending a text event. The default is then ordinary
    // text: if the person leaves it, Values() returns it as the title.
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

    // The pages: natural size, a paper or a custom size, how the image fits
    // it, and the resolution of pages that give none.
    wxStaticBoxSizer* pages = new wxStaticBoxSizer(wxVERTICAL, this, _("Pages"));
    // The page controls are made children of the box rather than of the dialog, as the toolkit
    // advises for windows laid out inside a static box sizer.
    wxWindow* box = pages->GetStaticBox();
    wxFlexGridSizer* pageGrid = new wxFlexGridSizer(2, wxSize(8, 6));
    pageGrid->AddGrowableCol(1);
    // Position 0 is the natural size, the papers follow in the order of pageLayoutPapers, and the
    // custom size comes last. Page() relies on this order, not on the texts, two of which are
    // translated.
    wxArrayString papers;
    papers.Add(_("Natural size"));
    for (const char* paper : pageLayoutPapers)
        papers.Add(wxString::FromAscii(paper));
    papers.Add(_("Custom"));
    pageGrid->Add(new wxStaticText(box, wxID_ANY, _("Page size")), 0, wxALIGN_CENTER_VERTICAL);
    chPaper = new wxChoice(box, ID_CHPAPER, wxDefaultPosition, wxDefaultSize, papers, 0, wxDefaultValidator,
                           wxT("chPaper"));
    chPaper->SetToolTip(_("Natural size: each page as large as its image at its resolution"));
    pageGrid->Add(chPaper, 0, wxEXPAND);

    pageGrid->Add(new wxStaticText(box, wxID_ANY, _("Custom size")), 0, wxALIGN_CENTER_VERTICAL);
    wxBoxSizer* custom = new wxBoxSizer(wxHORIZONTAL);
    tePageWidth = new wxTextCtrl(box, ID_TEPAGEWIDTH, page.width, wxDefaultPosition, wxSize(70, -1), 0,
                                 wxDefaultValidator, wxT("tePageWidth"));
    tePageHeight = new wxTextCtrl(box, ID_TEPAGEHEIGHT, page.height, wxDefaultPosition, wxSize(70, -1), 0,
                                  wxDefaultValidator, wxT("tePageHeight"));
    chPageUnit = new wxChoice(box, ID_CHPAGEUNIT, wxDefaultPosition, wxDefaultSize, WXSIZEOF(pageUnits), pageUnits,
                              0, wxDefaultValidator, wxT("chPageUnit"));
    tePageWidth->SetToolTip(_("Width"));
    tePageHeight->SetToolTip(_("Height"));
    custom->Add(tePageWidth, 0, wxALIGN_CENTER_VERTICAL);
    custom->Add(new wxStaticText(box, wxID_ANY, wxT("\u00D7")), wxSizerFlags().CenterVertical().Border(wxLEFT | wxRIGHT, 6));
    custom->Add(tePageHeight, 0, wxALIGN_CENTER_VERTICAL);
    custom->Add(chPageUnit, wxSizerFlags().CenterVertical().Border(wxLEFT, 6));
    pageGrid->Add(custom);

    // These entries must stand in the order of the values of voralix::Request::Fit, because the
    // position is cast to and from that type without a table between them.
    wxArrayString fits;
    fits.Add(_("Into the page: the whole image, centred"));
    fits.Add(_("Fill the page: the edges cut off"));
    fits.Add(_("Exact: stretched to the page"));
    fits.Add(_("Shrink: as into, but never enlarged"));
    pageGrid->Add(new wxStaticText(box, wxID_ANY, _("Fit")), 0, wxALIGN_CENTER_VERTICAL);
    chFit = new wxChoice(box, ID_CHFIT, wxDefaultPosition, wxDefaultSize, fits, 0, wxDefaultValidator, wxT("chFit"));
    pageGrid->Add(chFit, 0, wxEXPAND);

    pageGrid->Add(new wxStaticText(box, wxID_ANY, _("Resolution for pages without one")), 0,
                  wxALIGN_CENTER_VERTICAL);
    wxBoxSizer* resolution = new wxBoxSizer(wxHORIZONTAL);
    // The range matches the one the settings accept when loading, so a value chosen here survives
    // the next start.
    spDpi = new wxSpinCtrl(box, ID_SPDPI, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 65535,
                           static_cast<int>(page.dpi), wxT("spDpi"));
    resolution->Add(spDpi, 0, wxALIGN_CENTER_VERTICAL);
    resolution->Add(new wxStaticText(box, wxID_ANY, _("dpi")), wxSizerFlags().CenterVertical().Border(wxLEFT, 6));
    pageGrid->Add(resolution);
    // Fills the label column of this row, so that the check box lands under the resolution field.
    pageGrid->AddSpacer(0);
    chDpiEveryPage = new wxCheckBox(box, ID_CHDPIEVERYPAGE, _("Use for every page"), wxDefaultPosition,
                                    wxDefaultSize, 0, wxDefaultValidator, wxT("chDpiEveryPage"));
    chDpiEveryPage->SetToolTip(_("Whatever resolution the TIFF files give"));
    chDpiEveryPage->SetValue(page.dpiForEveryPage);
    pageGrid->Add(chDpiEveryPage);
    pages->Add(pageGrid, wxSizerFlags().Expand().Border(wxALL, 6));
    stPageProblem = new wxStaticText(box, ID_STPAGEPROBLEM, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                     wxT("stPageProblem"));
    stPageProblem->SetForegroundColour(*wxRED);
    // A hidden control takes no room in its sizer, so the dialog opens without a gap here until
    // btOkClick() has a problem to show.
    stPageProblem->Hide();
    pages->Add(stPageProblem, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);

    // A paper that is empty or not in the list stays at 0, the natural size. The third paper, k =
    // 2, gets position 3, one further on because of the entry in front.
    int paper = 0;
    for (std::size_t k = 0; k < WXSIZEOF(pageLayoutPapers); ++k)
        if (page.paper == pageLayoutPapers[k])
            paper = static_cast<int>(k) + 1;
    // The custom size is the last entry: with five papers the list would hold seven entries and
    // this would give 6.
    if (page.paper == wxT("Custom"))
        paper = static_cast<int>(papers.size()) - 1;
    chPaper->SetSelection(paper);
    // Compares with case. An unknown unit falls back to the first entry, since without a selection
    // Page() would return an empty unit.
    const int unit = chPageUnit->FindString(page.unit, true);
    chPageUnit->SetSelection(unit == wxNOT_FOUND ? 0 : unit);
    chFit->SetSelection(static_cast<int>(page.fit));
    // Has to come after the selections above, as it reads the paper back from the controls.
    EnablePageFields();
    chPaper->Bind(wxEVT_CHOICE, &PropertiesDlg::chPaperChange, this);
    // Bound on the dialog itself, so this handler sees OK before the toolkit's own handling, which
    // closes the dialog, and can hold it back.
    Bind(wxEVT_BUTTON, &PropertiesDlg::btOkClick, this, wxID_OK);

    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, wxSizerFlags(1).Expand().Border(wxALL, 12));
    top->Add(note, 0, wxLEFT | wxRIGHT, 12);
    top->Add(chArchival, 0, wxLEFT | wxRIGHT | wxTOP, 12);
    top->Add(pages, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxTOP, 12));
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

// Starts from a default layout and overwrites it from the controls. At position 0, or with nothing
// selected, the paper keeps its default. The custom width and height are returned whatever the
// paper is, so that a size typed earlier is not lost when another paper is picked.
PageLayout PropertiesDlg::Page() const
{
    PageLayout page;
    const int paper = chPaper->GetSelection();
    if (paper >= 1 && paper <= static_cast<int>(WXSIZEOF(pageLayoutPapers)))
        page.paper = pageLayoutPapers[paper - 1];
    else if (paper > static_cast<int>(WXSIZEOF(pageLayoutPapers)))
        page.paper = wxT("Custom");
    page.width = tePageWidth->GetValue();
    page.height = tePageHeight->GetValue();
    page.width.Trim(true).Trim(false);
    page.height.Trim(true).Trim(false);
    page.unit = chPageUnit->GetStringSelection();
    // Without a selection the control gives -1, which is no valid fit; it is raised to 0, the
    // first entry.
    page.fit = static_cast<voralix::Request::Fit>(std::max(chFit->GetSelection(), 0));
    page.dpi = static_cast<unsigned>(spDpi->GetValue());
    page.dpiForEveryPage = chDpiEveryPage->IsChecked();
    return page;
}

// Disabled fields keep their contents and can be used again when the person switches back. A page
// of natural size has the size of its image, so there is nothing to fit and the fit is disabled
// too.
void PropertiesDlg::EnablePageFields()
{
    const PageLayout page = Page();
    const bool custom = page.paper == wxT("Custom");
    tePageWidth->Enable(custom);
    tePageHeight->Enable(custom);
    chPageUnit->Enable(custom);
    chFit->Enable(!page.paper.empty());
}

// A message left from an earlier OK was about the former paper, so it is taken away; the new
// choice is checked at the next OK. Layout() closes the gap the message leaves.
void PropertiesDlg::chPaperChange(wxCommandEvent& WXUNUSED(event))
{
    EnablePageFields();
    stPageProblem->Hide();
    Layout();
}

// OK keeps the dialog open while the page size cannot be one, saying why.
void PropertiesDlg::btOkClick(wxCommandEvent& event)
{
    const wxString problem = Page().Problem();
    if (problem.empty()) {
        // Skipping passes the event on to the toolkit's handler, which closes the dialog with
        // wxID_OK. Returning without it, as happens below, keeps the dialog open.
        event.Skip();
        return;
    }
    // The order matters: Wrap() breaks the label that is set at that moment, and the text must be
    // shown before Fit(), which leaves hidden controls out of the size. The width limit keeps a
    // long message from stretching the dialog.
    stPageProblem->SetLabel(problem);
    stPageProblem->Wrap(FromDIP(420));
    stPageProblem->Show();
    GetSizer()->Fit(this);
    Layout();
}
