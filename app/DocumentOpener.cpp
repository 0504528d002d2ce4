/*
 * Launches either through the replacement, synchronously, or on a detached thread that passes only
 * a failure back through the application's event queue.
 */
#include "DocumentOpener.h"

#include <string>
#include <thread>

#include <wx/app.h>

#include "PathText.h"
#include "voralix_pipeline.h"

namespace {

DocumentOpener documentOpener;

}  // namespace

void openDocument(const wxString& path, std::function<void(const wxString& error)> failed)
{
    if (documentOpener) {
        wxString error;
        if (!documentOpener(path, &error) && failed)
            failed(error);
        return;
    }
    const std::string target = toPath(path);
    // Captures are copies because the detached thread can outlive this call and its arguments.
    std::thread([target, failed = std::move(failed)] {
        std::string reason;
        // Without a callback or an application object, a failure is dropped.
        if (voralix::openWithDesktop(target, &reason) || !failed || wxTheApp == nullptr)
            return;
        const wxString error = fromPath(reason);
        wxTheApp->CallAfter([failed, error] { failed(error); });
    }).detach();
}

void setDocumentOpener(DocumentOpener opener)
{
    documentOpener = std::move(opener);
}
