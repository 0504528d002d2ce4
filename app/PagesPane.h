// The pages of one listed file as pictures, scaled to the pane: only the
// pictures in sight are drawn and made, those in sight first, on a thread of
// their own. The person selects pages and turns them a quarter or half turn,
// or leaves them out of the PDF; each change is handed to the owner, which
// keeps it with the file.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>

#include <wx/panel.h>

#include "TiffReading.h"
#include "voralix_pipeline.h"

class PageThumbnails;
class PageTiles;
class wxButton;
class wxStaticText;

// A file's line as the list and the pane show it: "scan.tif — 12 pages, 2
// left out", "scan.tif — cannot be read: it is not a TIFF file", or the
// name alone while the pages are being counted.
wxString pagesSummary(const wxString& name, const PageCount& count, unsigned leftOutPages);
// How many of `pages` pages `choice` leaves out.
unsigned pagesLeftOut(const voralix::PageChoice& choice, bool nothingKept, unsigned pages);

class PagesPane : public wxPanel
{
public:
    // What the person made of the file's pages: the pages kept (every page
    // when none is left out) and the turn of each turned page, and whether
    // every page is left out.
    using Changed = std::function<void(const wxString& path, const voralix::PageChoice& choice, bool nothingKept)>;
    // The page count of the file shown, once read.
    using Counted = std::function<void(const wxString& path, const PageCount& count)>;

    PagesPane(wxWindow* parent, wxWindowID id, Changed onChange, Counted onCount);
    ~PagesPane() override;

    // Shows the pages of `path` with `choice`, what the person chose for it
    // before; an empty path shows what to do instead. Showing the same file
    // again keeps its pictures and the pages selected.
    void ShowFile(const wxString& file, const voralix::PageChoice& choice, bool nothingKept);
    const wxString& ShownFile() const { return path; }

    // The page count once known; 0 before or when the file cannot be read.
    unsigned PageCount() const { return pages; }
    // What was done to a page, as its picture says it: "↻ 90°", "left
    // out"; empty for a page as it is.
    wxString PageState(unsigned page) const;
    // Pages whose picture has arrived.
    unsigned PicturesShown() const { return static_cast<unsigned>(arrived.size()); }
    bool HasPicture(unsigned page) const { return arrived.count(page) != 0; }
    // The tile of a page as it is drawn: the picture turned, faded when left
    // out, its state written on it.
    wxBitmap Tile(unsigned page) const;
    // The pages in sight, first to last.
    std::pair<unsigned, unsigned> PagesInSight() const;
    // Scrolls so that `page` is in sight.
    void ScrollToPage(unsigned page);
    std::set<unsigned> SelectedPages() const { return selected; }
    void SelectPages(const std::set<unsigned>& pagesToSelect);

    // Acting on the selected pages, as the buttons do.
    void Turn(int degrees);
    void SetLeftOut(bool leaveOut);

    enum
    {
        ID_STSUMMARY = 2002,
        ID_BTTURNLEFT = 2003,
        ID_BTTURNRIGHT = 2004,
        ID_BTTURNHALF = 2005,
        ID_BTLEAVEOUT = 2006,
        ID_BTKEEP = 2007,
        ID_TILES = 2008,
    };

private:
    friend class PageTiles;

    void CountKnown(const wxString& countedPath, const ::PageCount& count);
    void PictureArrived(const wxString& from, unsigned page, const wxImage& picture);
    void ShowSummary();
    void SelectionChanged();
    void NotifyChange();
    void ApplyChoice();
    voralix::PageChoice Choice() const;
    void Click(unsigned page, bool toggle, bool range);
    void ShowMenu();

    Changed onChange;
    Counted onCount;
    wxString path;
    // The file's count as it came, problem included.
    ::PageCount counted;
    unsigned pages = 0;
    std::map<unsigned, unsigned> turns;  // page -> degrees clockwise
    std::set<unsigned> leftOut;
    std::set<unsigned> selected;
    unsigned anchor = 0;  // where a Shift+click range starts
    // What the file's choice said, until the page count is known.
    voralix::PageChoice initial;
    bool initialNothingKept = false;
    std::map<unsigned, wxImage> arrived;

    wxStaticText* stSummary;
    PageTiles* tiles;
    wxButton* btTurnLeft;
    wxButton* btTurnRight;
    wxButton* btTurnHalf;
    wxButton* btLeaveOut;
    wxButton* btKeep;
    std::unique_ptr<PageThumbnails> loader;
};
