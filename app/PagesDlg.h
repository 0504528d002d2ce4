// "Pages...": the pane of the selected file's pages in a window of its own,
// as large as the person makes it; what is done there counts only once the
// person presses OK.
#pragma once

#include <wx/dialog.h>

#include "voralix_pipeline.h"

class PagesPane;

class PagesDlg : public wxDialog
{
public:
    // Opens with `choice`, what the person chose for the file before.
    PagesDlg(wxWindow* parent, const wxString& path, const voralix::PageChoice& choice, bool nothingKept);

    // What the person chose: the pages kept (every page when none was left
    // out) and the turn of each turned page.
    const voralix::PageChoice& Choice() const { return choice; }
    // True when the person left every page out: the file adds nothing.
    bool NothingKept() const { return nothingKept; }
    PagesPane& Pane() const { return *pane; }

private:
    voralix::PageChoice choice;
    bool nothingKept;
    PagesPane* pane;
};
