#include "DocumentOpener.h"

#include <string>

#include <wx/log.h>
#include <wx/utils.h>

namespace {

DocumentOpener documentOpener;

}  // namespace

bool openDocument(const wxString& path, wxString* error)
{
    if (documentOpener)
        return documentOpener(path, error);
    wxLogNull quiet;
    const bool opened = wxLaunchDefaultApplication(path);
    if (!opened && error != nullptr)
        *error = wxT("The desktop has no program to open it with.");
    return opened;
}

void setDocumentOpener(DocumentOpener opener)
{
    documentOpener = std::move(opener);
}
