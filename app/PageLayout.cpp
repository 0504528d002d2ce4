/*
 * Turns the page settings into one size text, has voralix::readPageSize parse it, and either
 * explains a failure or fills the request. Problem and ApplyTo build that text through the same
 * helper, so they accept and refuse the same sizes.
 */
#include "PageLayout.h"

#include <wx/intl.h>

const char* const pageLayoutPapers[5] = {"A4", "Letter", "Legal", "A3", "A5"};

namespace {

std::string utf8(const wxString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

// The size as the reader of page sizes takes it: "A4", or "210x297mm" from
// the custom sides, with a decimal comma read as a full stop.
std::string sizeText(const PageLayout& layout)
{
    if (layout.paper != wxT("Custom"))
        return utf8(layout.paper);
    wxString width = layout.width, height = layout.height;
    // Works on copies, so the typed text stays as it was. Sides " 8,5" and "11" with unit "in"
    // give "8.5x11in".
    width.Trim(true).Trim(false).Replace(wxT(","), wxT("."));
    height.Trim(true).Trim(false).Replace(wxT(","), wxT("."));
    return utf8(width + wxT("x") + height + layout.unit);
}

}  // namespace

wxString PageLayout::Problem() const
{
    if (paper.empty())
        return wxString();
    double w = 0, h = 0;
    if (voralix::readPageSize(sizeText(*this), &w, &h))
        return wxString();
    if (paper == wxT("Custom"))
        return _("The custom page size needs a width and a height, each a number from 3 pt to 200 in "
                 "(5080 mm).");
    return wxString::Format(_("%s is not a page size this program knows."), paper);
}

bool PageLayout::ApplyTo(voralix::Request& request) const
{
    // An empty paper skips the parsing, so both sides reach the request as 0.
    double w = 0, h = 0;
    if (!paper.empty() && !voralix::readPageSize(sizeText(*this), &w, &h))
        return false;
    request.pageWidth = w;
    request.pageHeight = h;
    request.fit = fit;
    request.dpi = dpi;
    request.dpiOverride = dpiForEveryPage;
    return true;
}

wxString fitWord(voralix::Request::Fit fit)
{
    switch (fit) {
    case voralix::Request::Fit::Fill: return wxT("fill");
    case voralix::Request::Fit::Exact: return wxT("exact");
    case voralix::Request::Fit::Shrink: return wxT("shrink");
    // Into shares the final return, which also covers a value outside the enumeration.
    case voralix::Request::Fit::Into: break;
    }
    return wxT("into");
}
