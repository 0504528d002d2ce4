// The page size, fit and resolution the dialog's settings give every page:
// kept as the person chose them, read into the run's request as the command
// line's --page-size, --fit and --dpi are.
#pragma once

#include <wx/string.h>

#include "voralix_pipeline.h"

struct PageLayout
{
    // "" for the natural size (each page as large as its image), a paper
    // name (A4, Letter, Legal, A3, A5) or "Custom" for width x height.
    wxString paper;
    wxString width, height;     // the custom size's sides as typed
    wxString unit = wxT("mm");  // of the custom size: mm, in or pt
    voralix::Request::Fit fit = voralix::Request::Fit::Into;
    unsigned dpi = 300;         // for pages without a resolution
    bool dpiForEveryPage = false;

    // Why the chosen size cannot be a page size, for a person; empty when
    // it can.
    wxString Problem() const;
    // Sets the request's page size, fit and resolution; false (the request
    // unchanged) with a problem.
    bool ApplyTo(voralix::Request& request) const;
};

// The papers the dialog offers, in its order, and the fits' words as the
// settings keep them.
extern const char* const pageLayoutPapers[5];
wxString fitWord(voralix::Request::Fit fit);
