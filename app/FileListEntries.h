// The file list shows each file's name and page count; the file's path is
// the row's client data, and everything that acts on the files reads it
// from there.
#pragma once

#include <wx/clntdata.h>
#include <wx/listbox.h>

inline wxString listedPath(const wxListBox& list, unsigned row)
{
    const auto* data = dynamic_cast<const wxStringClientData*>(list.GetClientObject(row));
    return data != nullptr ? data->GetData() : wxString();
}
