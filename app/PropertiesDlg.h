// The "Properties" dialog: the PDF's title, author, subject, keywords and
// creator, which replace what the TIFF files' tags would give, whether the
// PDF is an archival one (PDF/A-2b), and the size, fit and resolution of its
// pages.
#pragma once

#include <wx/dialog.h>

#include "PageLayout.h"
#include "voralix_pipeline.h"

class wxCheckBox;
class wxChoice;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

class PropertiesDlg : public wxDialog
{
public:
    // `properties` fills the fields; an empty title shows `defaultTitle`.
    PropertiesDlg(wxWindow* parent, const voralix::DocumentProperties& properties, const wxString& defaultTitle,
                  bool archival, const PageLayout& page = PageLayout());

    // The fields as UTF-8, surrounding spaces taken off.
    voralix::DocumentProperties Values() const;
    bool Archival() const;
    // The page settings as chosen; OK is refused while Page().Problem()
    // has something to say, which the dialog then shows.
    PageLayout Page() const;

    enum
    {
        ID_TETITLE = 1101,
        ID_TEAUTHOR = 1102,
        ID_TESUBJECT = 1103,
        ID_TEKEYWORDS = 1104,
        ID_TECREATOR = 1105,
        ID_CHARCHIVAL = 1106,
        ID_CHPAPER = 1107,
        ID_TEPAGEWIDTH = 1108,
        ID_TEPAGEHEIGHT = 1109,
        ID_CHPAGEUNIT = 1110,
        ID_CHFIT = 1111,
        ID_SPDPI = 1112,
        ID_CHDPIEVERYPAGE = 1113,
        ID_STPAGEPROBLEM = 1114,
    };

private:
    // Owned by the toolkit's window hierarchy.
    wxTextCtrl* teTitle;
    wxTextCtrl* teAuthor;
    wxTextCtrl* teSubject;
    wxTextCtrl* teKeywords;
    wxTextCtrl* teCreator;
    wxCheckBox* chArchival;
    wxChoice* chPaper;
    wxTextCtrl* tePageWidth;
    wxTextCtrl* tePageHeight;
    wxChoice* chPageUnit;
    wxChoice* chFit;
    wxSpinCtrl* spDpi;
    wxCheckBox* chDpiEveryPage;
    wxStaticText* stPageProblem;

    void chPaperChange(wxCommandEvent& event);
    void btOkClick(wxCommandEvent& event);
    void EnablePageFields();
};
