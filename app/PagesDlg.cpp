/*
 * Wraps a PagesPane in a resizable dialog and keeps its latest result: each change in the pane
 * runs a callback that copies the choice into the dialog, where the caller reads it through Choice
 * and NothingKept.
 */
#include "PagesDlg.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/sizer.h>

#include "PagesPane.h"

PagesDlg::PagesDlg(wxWindow* parent, const wxString& path, const voralix::PageChoice& choice, bool nothingKept)
    : wxDialog(parent, wxID_ANY, wxString::Format(_("Pages of %s"), wxFileName(path).GetFullName()),
               wxDefaultPosition, wxSize(720, 560), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      choice(choice), nothingKept(nothingKept)
{
    pane = new PagesPane(
        this, wxID_ANY,
        [this](const wxString&, const voralix::PageChoice& made, bool noneKept) {
            // The constructor's parameters hide the members of the same names, hence the this->.
            this->choice = made;
            this->nothingKept = noneKept;
        },
        PagesPane::Counted());
    wxBoxSizer* all = new wxBoxSizer(wxVERTICAL);
    all->Add(pane, wxSizerFlags(1).Expand());
    all->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Expand().Border(wxALL, FromDIP(8)));
    SetSizer(all);
    SetMinSize(FromDIP(wxSize(360, 320)));
    pane->ShowFile(path, choice, nothingKept);
}
