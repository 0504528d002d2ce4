#include "DocumentOpener.h"

#include <wx/log.h>
#include <wx/utils.h>

namespace {

DocumentOpener documentOpener;

}  // namespace

void openDocument(const wxString& path)
{
    if (documentOpener) {
        documentOpener(path);
        return;
    }
    // A desktop that cannot open the document is not reported.
    wxLogNull quiet;
    wxLaunchDefaultApplication(path);
}

void setDocumentOpener(DocumentOpener opener)
{
    documentOpener = std::move(opener);
}
