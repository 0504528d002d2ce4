// The "Properties" dialog: the PDF's title, author, subject, keywords and
// creator, which replace what the TIFF files' tags would give, and whether
// the PDF is an archival one (PDF/A-2b).
#pragma once

#include <wx/dialog.h>

#include "voralix_pipeline.h"

class wxCheckBox;
class wxTextCtrl;

class PropertiesDlg : public wxDialog
{
public:
    // `properties` fills the fields; an empty title shows `defaultTitle`.
    PropertiesDlg(wxWindow* parent, const voralix::DocumentProperties& properties, const wxString& defaultTitle,
                  bool archival);

    // The fields as UTF-8, surrounding spaces taken off.
    voralix::DocumentProperties Values() const;
    bool Archival() const;

    enum
    {
        ID_TETITLE = 1101,
        ID_TEAUTHOR = 1102,
        ID_TESUBJECT = 1103,
        ID_TEKEYWORDS = 1104,
        ID_TECREATOR = 1105,
        ID_CHARCHIVAL = 1106,
    };

private:
    // Owned by the toolkit's window hierarchy.
    wxTextCtrl* teTitle;
    wxTextCtrl* teAuthor;
    wxTextCtrl* teSubject;
    wxTextCtrl* teKeywords;
    wxTextCtrl* teCreator;
    wxCheckBox* chArchival;
};
