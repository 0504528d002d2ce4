// How many pages a TIFF file holds, or why it cannot be read.
#pragma once

#include <string>

#include <wx/string.h>

struct PageCount
{
    unsigned pages = 0;
    wxString problem;  // empty when the pages could be counted
    bool known = false;
};

// Counts the pages of `path` (one per directory); the reason, in words for
// a person, when the file cannot be read.
PageCount countPages(const std::string& path);
