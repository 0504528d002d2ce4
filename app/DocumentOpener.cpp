#include "DocumentOpener.h"

#include <string>

#include "PathText.h"
#include "voralix_pipeline.h"

namespace {

DocumentOpener documentOpener;

}  // namespace

bool openDocument(const wxString& path, wxString* error)
{
    if (documentOpener)
        return documentOpener(path, error);
    std::string reason;
    const bool opened = voralix::openWithDesktop(toPath(path), &reason);
    if (!opened && error != nullptr)
        *error = fromPath(reason);
    return opened;
}

void setDocumentOpener(DocumentOpener opener)
{
    documentOpener = std::move(opener);
}
