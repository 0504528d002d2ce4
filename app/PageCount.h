// How many pages a TIFF file holds, or why it cannot be read. The count is
// made on background threads; the words for a problem are made from its kind
// on the GUI thread, where the catalog of translations is read.
#pragma once

#include <string>

#include <wx/string.h>

struct PageCount
{
    enum class Problem
    {
        None,
        CannotOpen,           // the file system's reason in `detail`
        Folder,               // a folder, not a file
        NotTiff,              // its first bytes are not a TIFF header
        FirstPageUnreadable,  // libtiff's reason, when it gave one, in `detail`
        NoPage,
        NoMemory,
    };
    unsigned pages = 0;
    Problem problem = Problem::None;
    std::string detail;
    bool known = false;

    bool readable() const { return problem == Problem::None; }
    bool operator==(const PageCount& other) const
    {
        return pages == other.pages && problem == other.problem && detail == other.detail && known == other.known;
    }
};

// Counts the pages of `path` (one per directory).
PageCount countPages(const std::string& path);

// Why the file cannot be read, in words for a person ("it is not a TIFF
// file"); empty for a readable file. Called on the GUI thread.
wxString problemText(const PageCount& count);
