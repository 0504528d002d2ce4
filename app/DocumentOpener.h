// Hands a finished document to the desktop's default application for its
// type, without waiting for it. Tests replace the launch to see what would be
// opened instead of starting a viewer.
#pragma once

#include <functional>

#include <wx/string.h>

using DocumentOpener = std::function<void(const wxString& path)>;

void openDocument(const wxString& path);

// Replace the launch; an empty function brings back the desktop launch.
void setDocumentOpener(DocumentOpener opener);
