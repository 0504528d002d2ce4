// "Pages...": the pages of one listed file as pictures, where the person
// turns pages a quarter or half turn and leaves pages out of the PDF.
#pragma once

#include <map>
#include <memory>
#include <set>

#include <wx/dialog.h>

#include "voralix_pipeline.h"

class PageThumbnails;
class wxButton;
class wxImageList;
class wxListCtrl;
class wxListEvent;
class wxStaticText;

class PagesDlg : public wxDialog
{
public:
    // Opens with `choice`, what the person chose for the file before.
    PagesDlg(wxWindow* parent, const wxString& path, const voralix::PageChoice& choice);
    ~PagesDlg() override;

    // What the person chose: the pages kept (every page when none was left
    // out) and the turn of each turned page.
    voralix::PageChoice Choice() const;
    // True when the person left every page out: the file adds nothing.
    bool NothingKept() const { return pages > 0 && leftOut.size() >= pages; }
    // The page count once it is known; 0 before or when the file cannot be
    // read (the summary then says why).
    unsigned PageCount() const { return pages; }
    // What was done to a page, as its picture says it: "↻ 90°", "left
    // out"; empty for a page as it is.
    wxString PageState(unsigned page) const;
    // Pictures that have arrived.
    unsigned PicturesShown() const { return pictures; }

    enum
    {
        ID_LCPAGES = 2001,
        ID_STSUMMARY = 2002,
        ID_BTTURNLEFT = 2003,
        ID_BTTURNRIGHT = 2004,
        ID_BTTURNHALF = 2005,
        ID_BTLEAVEOUT = 2006,
        ID_BTKEEP = 2007,
    };

private:
    void CountKnown(unsigned count, const wxString& problem);
    void PictureArrived(unsigned page, const wxImage& picture);
    void Turn(int degrees);
    void SetLeftOut(bool leaveOut);
    void ShowPage(unsigned page);
    void SelectionChanged();
    std::set<unsigned> SelectedPages() const;
    void OnTurnLeft(wxCommandEvent& event);
    void OnTurnRight(wxCommandEvent& event);
    void OnTurnHalf(wxCommandEvent& event);
    void OnLeaveOut(wxCommandEvent& event);
    void OnKeep(wxCommandEvent& event);
    void OnSelect(wxListEvent& event);

    wxString path;
    wxString fileName;
    unsigned pages = 0;
    unsigned pictures = 0;
    std::map<unsigned, unsigned> turns;  // page -> degrees clockwise
    std::set<unsigned> leftOut;
    // What the file's choice said, until the page count is known.
    voralix::PageChoice initial;
    std::map<unsigned, wxImage> arrived;

    wxStaticText* stSummary;
    wxListCtrl* lcPages;
    wxImageList* images;
    wxButton* btTurnLeft;
    wxButton* btTurnRight;
    wxButton* btTurnHalf;
    wxButton* btLeaveOut;
    wxButton* btKeep;
    std::unique_ptr<PageThumbnails> loader;
};
