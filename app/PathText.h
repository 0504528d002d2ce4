// Paths between the toolkit's strings and the byte strings of the file
// system (the conversion run takes and gives the latter).
#pragma once

#include <string>

#include <wx/string.h>

inline std::string toPath(const wxString& path)
{
    const wxCharBuffer bytes = path.fn_str();
    return bytes.data() != nullptr ? std::string(bytes.data()) : std::string();
}

inline wxString fromPath(const std::string& path)
{
    wxString text(path.c_str(), *wxConvFileName);
    // Bytes that are not valid in the file-name encoding are kept as they are.
    if (text.empty() && !path.empty())
        text = wxString::From8BitData(path.c_str());
    return text;
}
