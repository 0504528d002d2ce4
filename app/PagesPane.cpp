/*
 * Shows the pages of one file as a scrolling grid of pictures and lets the person select, turn and
 * leave out pages. ShowFile starts the loader, which reports the page count to CountKnown and then
 * the pictures to PictureArrived; PageTiles lays them out, paints them and tells the loader which
 * ones it lacks. Both classes work on the same state, held by PagesPane: turns, leftOut, selected
 * and arrived, with pages numbered from 1 and 0 standing for no page. Edits go through Turn or
 * SetLeftOut, which redraw the tiles concerned and end in NotifyChange.
 */
#include "PagesPane.h"

#include <algorithm>
#include <vector>

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/wrapsizer.h>

#include "PageThumbnails.h"

// The bare name while the count is not known, the reason when the file cannot be read, otherwise
// the number of pages. With 5 pages and 2 of them left out the text ends in "5 pages, 2 left out".
wxString pagesSummary(const wxString& name, const PageCount& count, unsigned leftOutPages)
{
    if (!count.known)
        return name;
    if (!count.readable())
        return wxString::Format(wxT("%s \u2014 %s"), name, wxString::Format(_("cannot be read: %s"), problemText(count)));
    wxString pages = wxString::Format(wxPLURAL("%u page", "%u pages", count.pages), count.pages);
    if (leftOutPages > 0)
        pages = wxString::Format(_("%s, %u left out"), pages, leftOutPages);
    return wxString::Format(wxT("%s \u2014 %s"), name, pages);
}

// nothingKept is looked at first because a PageChoice alone cannot express it: Choice below leaves
// the list of pages empty both when all are kept and when none is.
unsigned pagesLeftOut(const voralix::PageChoice& choice, bool nothingKept, unsigned pages)
{
    if (nothingKept)
        return pages;
    unsigned left = 0;
    for (unsigned page = 1; page <= pages; ++page)
        if (!choice.keeps(page))
            ++left;
    return left;
}

namespace {

// Behind the pages, darker than paper so that a white page shows its edges.
wxColour paneBackground()
{
    return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE).ChangeLightness(85);
}

}  // namespace

// The pictures in rows as wide as the pane: only the rows in sight are
// drawn, and the pictures in sight are asked for first.
class PageTiles : public wxScrolled<wxWindow>
{
public:
    PageTiles(PagesPane& pane, wxWindowID id) : wxScrolled<wxWindow>(&pane, id), pane(pane)
    {
        // wxAutoBufferedPaintDC in OnPaint requires this style; the background is then cleared
        // there.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        // No horizontal scrolling, since Arrange fits the columns to the width.
        SetScrollRate(0, FromDIP(16));
        SetMinSize(FromDIP(wxSize(140, 140)));
        Bind(wxEVT_PAINT, &PageTiles::OnPaint, this);
        Bind(wxEVT_SIZE, &PageTiles::OnSize, this);
        Bind(wxEVT_LEFT_DOWN, &PageTiles::OnLeftDown, this);
        Bind(wxEVT_CONTEXT_MENU, &PageTiles::OnContextMenu, this);
        Bind(wxEVT_KEY_DOWN, &PageTiles::OnKey, this);
        Bind(wxEVT_SCROLLWIN_THUMBTRACK, &PageTiles::OnScroll, this);
        Bind(wxEVT_SCROLLWIN_LINEDOWN, &PageTiles::OnScroll, this);
        Bind(wxEVT_SCROLLWIN_LINEUP, &PageTiles::OnScroll, this);
        Bind(wxEVT_SCROLLWIN_PAGEDOWN, &PageTiles::OnScroll, this);
        Bind(wxEVT_SCROLLWIN_PAGEUP, &PageTiles::OnScroll, this);
        Bind(wxEVT_SCROLLWIN_TOP, &PageTiles::OnScroll, this);
        Bind(wxEVT_SCROLLWIN_BOTTOM, &PageTiles::OnScroll, this);
        Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &PageTiles::OnScroll, this);
        Arrange();
    }

    // The size of the pictures to ask for: a step at or above the tile's
    // edge, so that a small change of the pane does not make them again.
    int PictureSize() const { return edge <= 128 ? 128 : edge <= 256 ? 256 : 512; }

    // After the page count or the file changed.
    void Reset()
    {
        bitmaps.clear();
        // Otherwise the new file could want the same page numbers as the one before, and
        // AskForPagesInSight would take the list for unchanged and send nothing.
        lastWanted.clear();
        Arrange();
        Scroll(0, 0);
        Refresh();
        AskForPagesInSight();
    }

    // After the picture or the state of `page` changed.
    void PageChanged(unsigned page)
    {
        // Only the finished tile is dropped; the next paint that needs it makes it again from the
        // pane's state.
        bitmaps.erase(page);
        if (page >= 1 && page <= pane.pages)
            RefreshRect(wxRect(CalcScrolledPosition(TileRect(page).GetTopLeft()), TileRect(page).GetSize()).Inflate(4));
    }

    void AllChanged()
    {
        bitmaps.clear();
        Refresh();
    }

    // Tiles are made on first use and then kept. The reference stays valid while other pages are
    // added to the map, but not once PageChanged, AllChanged, Reset or a resize drops the tile.
    const wxBitmap& Bitmap(unsigned page)
    {
        auto found = bitmaps.find(page);
        if (found == bitmaps.end())
            found = bitmaps.emplace(page, MakeTile(page)).first;
        return found->second;
    }

    // First and last page of the rows that reach into the window, or {0, 0} without pages. With
    // gap 8, rows of 120 and 3 columns, scrolled to 250 in a window 300 high: rows 242 / 120 = 2
    // to 549 / 120 = 4, so pages 7 to 15, cut to the page count.
    std::pair<unsigned, unsigned> InSight() const
    {
        if (pane.pages == 0)
            return {0, 0};
        const int top = CalcUnscrolledPosition(wxPoint(0, 0)).y;
        const int height = GetClientSize().y;
        const unsigned firstRow = static_cast<unsigned>(std::max(0, (top - gap) / rowHeight));
        const unsigned lastRow = static_cast<unsigned>(std::max(0, (top + height - 1) / rowHeight));
        const unsigned first = std::min(pane.pages, firstRow * columns + 1);
        const unsigned last = std::min(pane.pages, (lastRow + 1) * columns);
        return {first, last};
    }

    // Scrolls just far enough to bring the page and its number into the window; a page already
    // wholly in sight stays where it is.
    void ShowPage(unsigned page)
    {
        if (page < 1 || page > pane.pages)
            return;
        const wxRect place = TileRect(page);
        const int top = CalcUnscrolledPosition(wxPoint(0, 0)).y;
        const int height = GetClientSize().y;
        int unitX = 0, unitY = 1;
        GetScrollPixelsPerUnit(&unitX, &unitY);
        unitY = std::max(1, unitY);
        // Scroll counts in units, not pixels, and -1 leaves the horizontal position alone. Upwards
        // the division rounds down and downwards it rounds up, so that the page's edge is not cut
        // off: 100 pixels in units of 16 give (100 + 15) / 16 = 7 units.
        if (place.y < top)
            Scroll(-1, (place.y - gap) / unitY);
        else if (place.GetBottom() + labelHeight > top + height)
            Scroll(-1, (place.GetBottom() + labelHeight + gap - height + unitY - 1) / unitY);
        AskForPagesInSight();
    }

    // The place is in the scrolled content, not in the window, so callers convert it. With 3
    // columns, gap 8, edge 96 and rows of 120, page 5 has index 4, thus column 1 and row 1, and
    // lies at (112, 128).
    wxRect TileRect(unsigned page) const
    {
        const unsigned index = page - 1;
        const int column = static_cast<int>(index % columns);
        const int row = static_cast<int>(index / columns);
        return wxRect(gap + column * (edge + gap), gap + row * rowHeight, edge, edge);
    }

    // The reverse of TileRect, for a point in the window; 0 when it hits no page. In the same
    // layout (120, 135) gives column 112 / 104 = 1 and row 127 / 120 = 1, so page 5. The rectangle
    // is widened so that a click on the number under the picture counts too.
    unsigned PageAt(const wxPoint& windowPoint) const
    {
        const wxPoint at = CalcUnscrolledPosition(windowPoint);
        if (pane.pages == 0 || at.x < gap || at.y < gap)
            return 0;
        const unsigned column = static_cast<unsigned>((at.x - gap) / (edge + gap));
        const unsigned row = static_cast<unsigned>((at.y - gap) / rowHeight);
        if (column >= columns)
            return 0;
        const unsigned page = row * columns + column + 1;
        if (page > pane.pages || !TileRect(page).Inflate(gap / 2, labelHeight).Contains(at))
            return 0;
        return page;
    }

private:
    // Columns of tiles at least minEdge wide filling the width; each row
    // holds the tiles and the page numbers under them.
    void Arrange()
    {
        const int width = std::max(1, GetClientSize().x);
        gap = FromDIP(8);
        labelHeight = GetCharHeight() + FromDIP(4);
        const int minEdge = FromDIP(96), maxEdge = FromDIP(512);
        // At least one column, however narrow the pane, because the sizes below and TileRect
        // divide by it.
        columns = static_cast<unsigned>(std::max(1, (width - gap) / (minEdge + gap)));
        // What is left of the width is shared among the tiles: 400 pixels with gap 8 and a least
        // edge of 96 give 392 / 104 = 3 columns, and an edge of (400 - 32) / 3 = 122.
        edge = std::min(maxEdge, std::max(FromDIP(32), (width - gap * (static_cast<int>(columns) + 1)) / static_cast<int>(columns)));
        rowHeight = edge + labelHeight + gap;
        // Rounded up, so that 7 pages in 3 columns get (7 + 2) / 3 = 3 rows; no pages give no
        // rows.
        const unsigned rows = (pane.pages + columns - 1) / columns;
        SetVirtualSize(width, gap + static_cast<int>(rows) * rowHeight);
    }

    // Puts one page's square together: the picture or a sheet in its place, then the cross and the
    // label for its state. The selection is not part of it; OnPaint draws that around the tile.
    wxBitmap MakeTile(unsigned page) const
    {
        wxImage canvas(edge, edge);
        const wxColour behind = paneBackground();
        canvas.SetRGB(wxRect(0, 0, edge, edge), behind.Red(), behind.Green(), behind.Blue());
        const bool isLeftOut = pane.leftOut.count(page) != 0;
        const auto turn = pane.turns.find(page);
        const unsigned degrees = turn != pane.turns.end() ? turn->second : 0;
        const auto picture = pane.arrived.find(page);
        wxRect placed;
        if (picture != pane.arrived.end() && picture->second.IsOk()) {
            wxImage shown = picture->second;
            // Turned before the scale is worked out, because a quarter turn swaps width and
            // height. The turns are clockwise, so 270 degrees take three rounds.
            for (unsigned quarter = 0; quarter < degrees / 90; ++quarter)
                shown = shown.Rotate90(true);
            // The smaller ratio keeps the whole page inside the tile: 128 x 100 in an edge of 200
            // gives min(1.5625, 2), so 200 x 156. The lower limit of 1 below keeps a very long,
            // thin page from vanishing.
            const double scale = std::min(double(edge) / shown.GetWidth(), double(edge) / shown.GetHeight());
            const int w = std::max(1, int(shown.GetWidth() * scale)), h = std::max(1, int(shown.GetHeight() * scale));
            if (w != shown.GetWidth() || h != shown.GetHeight())
                shown.Rescale(w, h, scale < 1 ? wxIMAGE_QUALITY_BILINEAR : wxIMAGE_QUALITY_NEAREST);
            if (isLeftOut) {
                unsigned char* rgb = shown.GetData();
                for (size_t i = 0, n = size_t(w) * h * 3; i < n; ++i)
                    rgb[i] = static_cast<unsigned char>(255 - (255 - rgb[i]) / 4);
            }
            // Stays empty when there is no picture, and then no cross is drawn further down.
            placed = wxRect((edge - w) / 2, (edge - h) / 2, w, h);
            canvas.Paste(shown, placed.x, placed.y);
        } else {
            // Not made yet: a pale sheet; a page libtiff cannot decode: a
            // pale red one.
            const bool failed = picture != pane.arrived.end();
            canvas.SetRGB(wxRect(edge / 6, 0, edge - edge / 3, edge), 240, failed ? 200 : 240, failed ? 200 : 240);
        }
        wxBitmap bitmap(canvas);
        const wxString state = pane.PageState(page);
        if (state.empty())
            return bitmap;
        wxMemoryDC dc(bitmap);
        if (isLeftOut && !placed.IsEmpty()) {
            dc.SetPen(wxPen(wxColour(200, 0, 0), 3));
            dc.DrawLine(placed.GetTopLeft(), placed.GetBottomRight());
            dc.DrawLine(placed.GetTopRight(), placed.GetBottomLeft());
        }
        dc.SetFont(GetFont().Smaller().Bold());
        const wxSize extent = dc.GetTextExtent(state);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(isLeftOut ? wxColour(200, 0, 0) : wxColour(0, 70, 170)));
        dc.DrawRectangle(0, edge - extent.y - 4, extent.x + 8, extent.y + 4);
        dc.SetTextForeground(*wxWHITE);
        dc.DrawText(state, 4, edge - extent.y - 2);
        // The bitmap has to leave this DC before OnPaint can draw it through another one.
        dc.SelectObject(wxNullBitmap);
        return bitmap;
    }

    void OnPaint(wxPaintEvent&)
    {
        wxAutoBufferedPaintDC dc(this);
        // Moves the origin by the scroll position, so that the places from TileRect can be used
        // for drawing as they are.
        DoPrepareDC(dc);
        dc.SetBackground(wxBrush(paneBackground()));
        dc.Clear();
        const auto [first, last] = InSight();
        if (first == 0) {
            AskForPagesInSight();
            return;
        }
        // Only the tiles the toolkit asks to be drawn again.
        wxRect dirty = GetUpdateRegion().GetBox();
        // The update region is in window coordinates, while the tiles it is compared with are in
        // those of the content.
        dirty.SetPosition(CalcUnscrolledPosition(dirty.GetPosition()));
        const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
        dc.SetFont(GetFont());
        for (unsigned page = first; page <= last; ++page) {
            const wxRect place = TileRect(page);
            const wxRect withLabel(place.x - 4, place.y - 4, place.width + 8, place.height + labelHeight + 8);
            if (!withLabel.Intersects(dirty))
                continue;
            const bool isSelected = pane.selected.count(page) != 0;
            // Drawn before the tile, so the highlight shows as a frame of 4 pixels around it and
            // behind the number.
            if (isSelected) {
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.SetBrush(wxBrush(highlight));
                dc.DrawRectangle(withLabel);
            }
            dc.DrawBitmap(Bitmap(page), place.GetTopLeft());
            const wxString number = wxString::Format(wxT("%u"), page);
            const wxSize extent = dc.GetTextExtent(number);
            dc.SetTextForeground(isSelected ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                            : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
            dc.DrawText(number, place.x + (place.width - extent.x) / 2, place.GetBottom() + 3);
        }
        AskForPagesInSight();
    }

    // The pictures in sight first, then those of the next screen and of the
    // one before, so that scrolling finds them made.
    void AskForPagesInSight()
    {
        // The tiles are created before the loader, so a size event or a paint could come while
        // there is none.
        if (!pane.loader || pane.pages == 0)
            return;
        const auto [first, last] = InSight();
        std::vector<unsigned> wanted;
        // A page that could not be decoded has an entry in arrived as well, an empty picture, and
        // so is not asked for again.
        auto want = [&](unsigned page) {
            if (page >= 1 && page <= pane.pages && pane.arrived.count(page) == 0)
                wanted.push_back(page);
        };
        const unsigned span = last - first + 1;
        for (unsigned page = first; page <= last; ++page)
            want(page);
        for (unsigned page = last + 1; page <= last + span; ++page)
            want(page);
        // Goes backwards, nearest page first, for one screen or down to page 1. With pages 19 to
        // 27 in sight the span is 9 and the loop asks for 18 down to 10; with page 1 in sight it
        // does not run.
        for (unsigned page = first; page-- > (first > span ? first - span : 1);)
            want(page);
        // This method runs after each paint, and Want replaces the loader's list, so an unchanged
        // list is not sent again.
        if (wanted != lastWanted) {
            lastWanted = wanted;
            pane.loader->Want(wanted);
        }
    }

    void OnSize(wxSizeEvent& event)
    {
        event.Skip();
        const int before = PictureSize();
        const int beforeEdge = edge;
        Arrange();
        // Tiles are drawn for one edge length and cannot be used at another.
        if (edge != beforeEdge)
            bitmaps.clear();
        Refresh();
        if (PictureSize() != before && !pane.path.empty()) {
            // Pictures of the new size replace the old ones as they come.
            lastWanted.clear();
            // Show delivers the page count again too, so CountKnown runs once more and restores
            // the edits from initial, which NotifyChange keeps up to date.
            pane.loader->Show(pane.path, PictureSize());
            // With the old pictures gone, the pages count as missing and are asked for in the new
            // size.
            pane.arrived.clear();
        }
        AskForPagesInSight();
    }

    void OnScroll(wxScrollWinEvent& event)
    {
        event.Skip();
        // The base class scrolls only after this handler has skipped the event; asked right away,
        // InSight would still give the old rows.
        CallAfter([this] { AskForPagesInSight(); });
    }

    void OnLeftDown(wxMouseEvent& event)
    {
        // Without the focus, Delete and Ctrl+A would not reach OnKey.
        SetFocus();
        pane.Click(PageAt(event.GetPosition()), event.ControlDown(), event.ShiftDown());
    }

    void OnContextMenu(wxContextMenuEvent& event)
    {
        const wxPoint at = event.GetPosition() == wxDefaultPosition ? wxPoint(0, 0) : ScreenToClient(event.GetPosition());
        const unsigned page = PageAt(at);
        // A page outside the selection becomes the whole selection; on a selected page the
        // selection stays, so that the menu acts on all of it.
        if (page != 0 && pane.selected.count(page) == 0)
            pane.Click(page, false, false);
        pane.ShowMenu();
    }

    void OnKey(wxKeyEvent& event)
    {
        const int key = event.GetKeyCode();
        if ((key == WXK_DELETE || key == WXK_NUMPAD_DELETE) && event.GetModifiers() == wxMOD_NONE) {
            pane.SetLeftOut(true);
            return;
        }
        if (key == 'A' && event.GetModifiers() == wxMOD_CONTROL) {
            std::set<unsigned> all;
            for (unsigned page = 1; page <= pane.pages; ++page)
                all.insert(page);
            pane.SelectPages(all);
            return;
        }
        // Skipped so that the base class still gets the keys that scroll.
        event.Skip();
    }

    PagesPane& pane;
    // Set by Arrange, in pixels; the start values only serve until its first run.
    int gap = 8, labelHeight = 16, edge = 96, rowHeight = 120;
    unsigned columns = 1;
    // Finished tiles by page, all for the present edge.
    std::map<unsigned, wxBitmap> bitmaps;
    // The list last given to the loader, for AskForPagesInSight to compare with.
    std::vector<unsigned> lastWanted;
};

PagesPane::PagesPane(wxWindow* parent, wxWindowID id, Changed onChange, Counted onCount)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, wxT("pagesPane")),
      onChange(std::move(onChange)), onCount(std::move(onCount))
{
    stSummary = new wxStaticText(this, ID_STSUMMARY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END, wxT("stSummary"));
    tiles = new PageTiles(*this, ID_TILES);
    btTurnLeft = new wxButton(this, ID_BTTURNLEFT, _("Turn l&eft"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    btTurnRight = new wxButton(this, ID_BTTURNRIGHT, _("Turn r&ight"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    btTurnHalf = new wxButton(this, ID_BTTURNHALF, _("Turn &half"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    btLeaveOut = new wxButton(this, ID_BTLEAVEOUT, _("Lea&ve out"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    btKeep = new wxButton(this, ID_BTKEEP, _("&Keep"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    btTurnLeft->SetToolTip(_("Turn the selected pages a quarter turn to the left"));
    btTurnRight->SetToolTip(_("Turn the selected pages a quarter turn to the right"));
    btTurnHalf->SetToolTip(_("Turn the selected pages upside down"));
    btLeaveOut->SetToolTip(_("Leave the selected pages out of the PDF (Delete)"));
    btKeep->SetToolTip(_("Take the selected pages into the PDF again"));
    tiles->SetToolTip(_("Click a page to select it, Ctrl+click or Shift+click for more; right-click for what to do"));

    wxWrapSizer* actions = new wxWrapSizer(wxHORIZONTAL);
    for (wxButton* button : {btTurnLeft, btTurnRight, btTurnHalf, btLeaveOut, btKeep})
        actions->Add(button, wxSizerFlags().Border(wxRIGHT | wxBOTTOM, FromDIP(4)));
    wxBoxSizer* all = new wxBoxSizer(wxVERTICAL);
    all->Add(stSummary, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxTOP, FromDIP(6)));
    all->Add(tiles, wxSizerFlags(1).Expand().Border(wxALL, FromDIP(6)));
    all->Add(actions, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(6)));
    SetSizer(all);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Turn(-90); }, ID_BTTURNLEFT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Turn(90); }, ID_BTTURNRIGHT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Turn(180); }, ID_BTTURNHALF);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetLeftOut(true); }, ID_BTLEAVEOUT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetLeftOut(false); }, ID_BTKEEP);

    // Comes after the controls because its callbacks use the tiles, the summary and the buttons.
    loader = std::make_unique<PageThumbnails>(
        *this, [this](const wxString& from, const ::PageCount& count) { CountKnown(from, count); },
        [this](const wxString& from, unsigned page, const wxImage& picture) { PictureArrived(from, page, picture); });
    // An empty path does not take the short way in ShowFile, so this call brings the pane into its
    // empty state, with the hint shown and the buttons disabled.
    ShowFile(wxString(), voralix::PageChoice(), false);
}

PagesPane::~PagesPane()
{
    // The worker goes before the tiles it reports to.
    loader.reset();
}

void PagesPane::ShowFile(const wxString& file, const voralix::PageChoice& choice, bool nothingKept)
{
    // Held until the number of pages is known, since ApplyChoice needs it to tell which pages are
    // left out.
    initial = choice;
    initialNothingKept = nothingKept;
    // The file already shown is not read again; only the choice is laid over it anew. With no
    // pages counted yet there is nothing to lay it over, and CountKnown applies it when the count
    // comes.
    if (file == path && !path.empty()) {
        if (pages > 0) {
            ApplyChoice();
            tiles->AllChanged();
            ShowSummary();
        }
        return;
    }
    // The old state is cleared before the tiles are reset, because they take their layout from
    // pages, and before the loader starts, because its answers are compared with path.
    path = file;
    pages = 0;
    counted = ::PageCount();
    turns.clear();
    leftOut.clear();
    selected.clear();
    anchor = 0;
    arrived.clear();
    tiles->Reset();
    loader->Show(path, tiles->PictureSize());
    ShowSummary();
    SelectionChanged();
}

// Turns initial into the working state for the pages that exist; entries beyond the page count are
// dropped. Turns are taken over even when nothing is kept, so they are still there if a page is
// kept again.
void PagesPane::ApplyChoice()
{
    turns.clear();
    leftOut.clear();
    for (unsigned page = 1; page <= pages; ++page) {
        if (initialNothingKept || !initial.keeps(page))
            leftOut.insert(page);
        const unsigned turn = initial.turnOf(page);
        if (turn != 0)
            turns[page] = turn;
    }
}

void PagesPane::CountKnown(const wxString& countedPath, const ::PageCount& count)
{
    // Told before the path is compared, so the owner also hears the count of a file the pane has
    // meanwhile left.
    if (onCount)
        onCount(countedPath, count);
    if (countedPath != path)
        return;
    pages = count.pages;
    counted = count;
    ApplyChoice();
    tiles->Reset();
    ShowSummary();
    SelectionChanged();
}

void PagesPane::PictureArrived(const wxString& from, unsigned page, const wxImage& picture)
{
    // A picture may arrive after another file was chosen; it must not land among that file's
    // pages.
    if (from != path || page == 0 || page > pages)
        return;
    arrived[page] = picture;
    tiles->PageChanged(page);
}

void PagesPane::ShowSummary()
{
    if (path.empty()) {
        stSummary->SetLabel(_("Select a file in the list to see its pages."));
        stSummary->SetToolTip(stSummary->GetLabel());
        return;
    }
    const wxString name = wxFileName(path).GetFullName();
    const ::PageCount& count = counted;
    // pagesSummary would give just the name for an unknown count, so the text for a file still
    // being read is made here.
    const wxString summary = count.known ? pagesSummary(name, count, static_cast<unsigned>(leftOut.size()))
                                         : wxString::Format(_("%s \u2014 reading the pages\u2026"), name);
    stSummary->SetLabel(summary);
    // The label is cut off with dots in a narrow pane, so the tooltip holds the whole text and the
    // full path.
    stSummary->SetToolTip(path + wxT("\n") + summary);
}

// The text MakeTile writes on the tile, such as "↻ 90°, left out". Empty for a page neither turned
// nor left out, which then gets no label.
wxString PagesPane::PageState(unsigned page) const
{
    const auto turn = turns.find(page);
    wxString state;
    if (turn != turns.end())
        state << wxString::Format(wxT("\u21bb %u\u00b0"), turn->second);
    if (leftOut.count(page) != 0)
        state << (state.empty() ? wxT("") : wxT(", ")) << _("left out");
    return state;
}

wxBitmap PagesPane::Tile(unsigned page) const
{
    return tiles->Bitmap(page);
}

std::pair<unsigned, unsigned> PagesPane::PagesInSight() const
{
    return tiles->InSight();
}

void PagesPane::ScrollToPage(unsigned page)
{
    tiles->ShowPage(page);
}

// Replaces the selection and silently drops numbers outside the file. The anchor for Shift+click
// is left to Click.
void PagesPane::SelectPages(const std::set<unsigned>& pagesToSelect)
{
    const std::set<unsigned> before = selected;
    selected.clear();
    for (unsigned page : pagesToSelect)
        if (page >= 1 && page <= pages)
            selected.insert(page);
    // Pages that lose the selection need a redraw as much as those that gain it.
    for (unsigned page : before)
        tiles->PageChanged(page);
    for (unsigned page : selected)
        tiles->PageChanged(page);
    SelectionChanged();
}

// A plain click selects one page, or nothing when it misses all pages; with Ctrl or Shift a miss
// changes nothing. A range is added to what is selected: with the anchor at 3, Shift+click on 6
// adds 3 to 6.
void PagesPane::Click(unsigned page, bool toggle, bool range)
{
    std::set<unsigned> chosen = toggle || range ? selected : std::set<unsigned>();
    if (page == 0) {
        if (!toggle && !range)
            SelectPages(chosen);
        return;
    }
    if (range && anchor != 0) {
        for (unsigned p = std::min(anchor, page); p <= std::max(anchor, page); ++p)
            chosen.insert(p);
    } else if (toggle && chosen.count(page) != 0) {
        chosen.erase(page);
    } else {
        chosen.insert(page);
    }
    // Shift+click keeps the anchor, so a further one on page 8 again counts from 3.
    if (!range)
        anchor = page;
    SelectPages(chosen);
}

void PagesPane::SelectionChanged()
{
    const bool any = pages > 0 && !selected.empty();
    for (wxButton* button : {btTurnLeft, btTurnRight, btTurnHalf, btLeaveOut, btKeep})
        button->Enable(any);
}

void PagesPane::ShowMenu()
{
    if (pages == 0 || selected.empty())
        return;
    wxMenu menu;
    menu.Append(ID_BTTURNLEFT, _("Turn left"));
    menu.Append(ID_BTTURNRIGHT, _("Turn right"));
    menu.Append(ID_BTTURNHALF, _("Turn half"));
    menu.AppendSeparator();
    menu.Append(ID_BTLEAVEOUT, _("Leave out\tDel"));
    menu.Append(ID_BTKEEP, _("Keep"));
    // The choice comes back as the return value, so the button handlers do not run for it and the
    // actions are called here, with the same angles.
    switch (tiles->GetPopupMenuSelectionFromUser(menu)) {
    case ID_BTTURNLEFT: Turn(-90); break;
    case ID_BTTURNRIGHT: Turn(90); break;
    case ID_BTTURNHALF: Turn(180); break;
    case ID_BTLEAVEOUT: SetLeftOut(true); break;
    case ID_BTKEEP: SetLeftOut(false); break;
    default: break;
    }
}

void PagesPane::Turn(int degrees)
{
    if (pages == 0 || selected.empty())
        return;
    for (unsigned page : selected) {
        // Adding 360 first keeps the sum from going below zero in unsigned arithmetic: a quarter
        // to the left from 0 gives 270, and from 90 it gives 360 % 360 = 0. A page back at 0 loses
        // its entry, as PageState takes any entry for a turn.
        const unsigned turned = (turns[page] + static_cast<unsigned>(degrees + 360)) % 360;
        if (turned == 0)
            turns.erase(page);
        else
            turns[page] = turned;
        tiles->PageChanged(page);
    }
    NotifyChange();
}

void PagesPane::SetLeftOut(bool leaveOut)
{
    if (pages == 0 || selected.empty())
        return;
    // Only leftOut changes; the page's turn stays and counts again once the page is kept.
    for (unsigned page : selected) {
        if (leaveOut)
            leftOut.insert(page);
        else
            leftOut.erase(page);
        tiles->PageChanged(page);
    }
    NotifyChange();
}

voralix::PageChoice PagesPane::Choice() const
{
    voralix::PageChoice choice;
    choice.turns = turns;
    // The list stays empty when all pages are kept and also when none is, which is why
    // NotifyChange passes the second case on as a flag. Of 5 pages with page 2 left out, the list
    // is 1, 3, 4, 5.
    if (!leftOut.empty() && leftOut.size() < pages) {
        for (unsigned page = 1; page <= pages; ++page)
            if (leftOut.count(page) == 0)
                choice.pages.push_back(page);
    }
    return choice;
}

void PagesPane::NotifyChange()
{
    // Stored as the new starting point, because ApplyChoice starts from it whenever the count is
    // delivered again; without this the edits would be lost.
    initial = Choice();
    // The test for pages keeps an empty or unread file, where 0 >= 0 would hold, from passing as
    // one with all pages left out.
    initialNothingKept = pages > 0 && leftOut.size() >= pages;
    ShowSummary();
    if (onChange)
        onChange(path, initial, initialNothingKept);
}
