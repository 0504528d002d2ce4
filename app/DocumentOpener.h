// Hands a finished document or its folder to the desktop's default
// application for its type. The desktop's opener may take as long as the
// application runs, so it is waited for on a thread of its own and the window
// never waits for it. Tests replace the launch to see what would be opened
// instead of starting a viewer.
#pragma once

#include <functional>

#include <wx/string.h>

// True when the opener took the path; otherwise `error` says why not.
using DocumentOpener = std::function<bool(const wxString& path, wxString* error)>;

// Opens `path` without waiting; when the opener fails, `failed` is called on
// the GUI thread with the reason.
void openDocument(const wxString& path, std::function<void(const wxString& error)> failed);

// Replace the launch (it is then run at once, on the calling thread); an
// empty function brings back the desktop launch.
void setDocumentOpener(DocumentOpener opener);
