// Hands a finished document or its folder to the desktop's default
// application for its type. Tests replace the launch to see what would be
// opened instead of starting a viewer.
#pragma once

#include <functional>

#include <wx/string.h>

// True when the opener took the path; otherwise `error` says why not.
using DocumentOpener = std::function<bool(const wxString& path, wxString* error)>;

bool openDocument(const wxString& path, wxString* error);

// Replace the launch; an empty function brings back the desktop launch.
void setDocumentOpener(DocumentOpener opener);
