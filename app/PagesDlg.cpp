#include "PagesDlg.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "PageThumbnails.h"

namespace {

// The pictures' box, in pixels.
const int pictureSize = 128;

// The picture centred on a square canvas, so that every page takes the same
// room in the list, turned as the person turned it; a left-out page is
// faded and crossed out, and the tile names what was done to the page.
wxBitmap tile(const wxImage& picture, unsigned turn, bool leftOut, const wxString& state)
{
    wxImage canvas(pictureSize, pictureSize);
    canvas.SetRGB(wxRect(0, 0, pictureSize, pictureSize), 255, 255, 255);
    wxRect placed;
    if (picture.IsOk()) {
        wxImage shown = picture;
        for (unsigned quarter = 0; quarter < turn / 90; ++quarter)
            shown = shown.Rotate90(true);
        if (leftOut) {
            unsigned char* rgb = shown.GetData();
            for (size_t i = 0, n = size_t(shown.GetWidth()) * shown.GetHeight() * 3; i < n; ++i)
                rgb[i] = static_cast<unsigned char>(255 - (255 - rgb[i]) / 4);
        }
        placed = wxRect((pictureSize - shown.GetWidth()) / 2, (pictureSize - shown.GetHeight()) / 2,
                        shown.GetWidth(), shown.GetHeight());
        canvas.Paste(shown, placed.x, placed.y);
    }
    wxBitmap bitmap(canvas);
    if (state.empty())
        return bitmap;
    wxMemoryDC dc(bitmap);
    if (leftOut && !placed.IsEmpty()) {
        dc.SetPen(wxPen(wxColour(200, 0, 0), 3));
        dc.DrawLine(placed.GetTopLeft(), placed.GetBottomRight());
        dc.DrawLine(placed.GetTopRight(), placed.GetBottomLeft());
    }
    dc.SetFont(wxFont(wxFontInfo(9).Bold()));
    const wxSize extent = dc.GetTextExtent(state);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(leftOut ? wxColour(200, 0, 0) : wxColour(0, 70, 170)));
    dc.DrawRectangle(0, pictureSize - extent.y - 4, extent.x + 8, extent.y + 4);
    dc.SetTextForeground(*wxWHITE);
    dc.DrawText(state, 4, pictureSize - extent.y - 2);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

PagesDlg::PagesDlg(wxWindow* parent, const wxString& path, const voralix::PageChoice& choice)
    : wxDialog(parent, wxID_ANY, wxString::Format(_("Pages of %s"), wxFileName(path).GetFullName()),
               wxDefaultPosition, wxSize(640, 480), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      path(path), fileName(wxFileName(path).GetFullName()), initial(choice)
{
    stSummary = new wxStaticText(this, ID_STSUMMARY, wxString::Format(wxT("%s \u2014 %s\u2026"), fileName, _("reading the pages")));
    // One row per page, in page order, its picture beside its number.
    lcPages = new wxListCtrl(this, ID_LCPAGES, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    images = new wxImageList(pictureSize, pictureSize, false);
    lcPages->SetImageList(images, wxIMAGE_LIST_SMALL);
    lcPages->InsertColumn(0, _("Page"), wxLIST_FORMAT_LEFT, pictureSize + 60);
    lcPages->InsertColumn(1, _("In the PDF"), wxLIST_FORMAT_LEFT, 260);

    btTurnLeft = new wxButton(this, ID_BTTURNLEFT, _("Turn &Left"));
    btTurnRight = new wxButton(this, ID_BTTURNRIGHT, _("Turn &Right"));
    btTurnHalf = new wxButton(this, ID_BTTURNHALF, _("Turn &Half"));
    btLeaveOut = new wxButton(this, ID_BTLEAVEOUT, _("Leave &Out"));
    btKeep = new wxButton(this, ID_BTKEEP, _("&Keep"));
    btTurnLeft->SetToolTip(_("Turn the selected pages a quarter turn to the left"));
    btTurnRight->SetToolTip(_("Turn the selected pages a quarter turn to the right"));
    btTurnHalf->SetToolTip(_("Turn the selected pages upside down"));
    btLeaveOut->SetToolTip(_("Leave the selected pages out of the PDF"));
    btKeep->SetToolTip(_("Take the selected pages into the PDF again"));

    wxBoxSizer* actions = new wxBoxSizer(wxHORIZONTAL);
    for (wxButton* button : {btTurnLeft, btTurnRight, btTurnHalf, btLeaveOut, btKeep})
        actions->Add(button, wxSizerFlags().Border(wxRIGHT, 6));
    wxBoxSizer* all = new wxBoxSizer(wxVERTICAL);
    all->Add(stSummary, wxSizerFlags().Expand().Border(wxALL, 8));
    all->Add(lcPages, wxSizerFlags(1).Expand().Border(wxLEFT | wxRIGHT, 8));
    all->Add(actions, wxSizerFlags().Border(wxALL, 8));
    all->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxBOTTOM, 8));
    SetSizer(all);
    SetMinSize(wxSize(480, 360));

    Bind(wxEVT_BUTTON, &PagesDlg::OnTurnLeft, this, ID_BTTURNLEFT);
    Bind(wxEVT_BUTTON, &PagesDlg::OnTurnRight, this, ID_BTTURNRIGHT);
    Bind(wxEVT_BUTTON, &PagesDlg::OnTurnHalf, this, ID_BTTURNHALF);
    Bind(wxEVT_BUTTON, &PagesDlg::OnLeaveOut, this, ID_BTLEAVEOUT);
    Bind(wxEVT_BUTTON, &PagesDlg::OnKeep, this, ID_BTKEEP);
    lcPages->Bind(wxEVT_LIST_ITEM_SELECTED, &PagesDlg::OnSelect, this);
    lcPages->Bind(wxEVT_LIST_ITEM_DESELECTED, &PagesDlg::OnSelect, this);
    SelectionChanged();
    lcPages->SetFocus();

    loader = std::make_unique<PageThumbnails>(
        *this, path, pictureSize, [this](unsigned count, const wxString& problem) { CountKnown(count, problem); },
        [this](unsigned page, const wxImage& picture) { PictureArrived(page, picture); });
}

PagesDlg::~PagesDlg()
{
    loader.reset();
    delete images;
}

void PagesDlg::CountKnown(unsigned count, const wxString& problem)
{
    pages = count;
    if (count == 0) {
        stSummary->SetLabel(wxString::Format(_("%s cannot be shown: %s"), fileName,
                                             problem.empty() ? _("it holds no page.") : problem));
        SelectionChanged();
        return;
    }
    stSummary->SetLabel(
        wxString::Format(wxT("%s \u2014 %s"), fileName, wxString::Format(wxPLURAL("%u page", "%u pages", count), count)));
    // The earlier choice, now that the pages are known.
    for (unsigned page = 1; page <= count; ++page) {
        if (!initial.keeps(page))
            leftOut.insert(page);
        const unsigned turn = initial.turnOf(page);
        if (turn != 0)
            turns[page] = turn;
    }
    const wxBitmap blank = tile(wxImage(), 0, false, wxString());
    for (unsigned page = 1; page <= count; ++page) {
        images->Add(blank);
        lcPages->InsertItem(static_cast<long>(page - 1), wxString::Format(wxT("%u"), page), static_cast<int>(page - 1));
        ShowPage(page);
    }
    SelectionChanged();
}

void PagesDlg::PictureArrived(unsigned page, const wxImage& picture)
{
    if (page == 0 || page > pages)
        return;
    arrived[page] = picture;
    ++pictures;
    ShowPage(page);
}

wxString PagesDlg::PageState(unsigned page) const
{
    const auto turn = turns.find(page);
    wxString state;
    if (turn != turns.end())
        state << wxString::Format(wxT("\u21bb %u\u00b0"), turn->second);
    if (leftOut.count(page) != 0)
        state << (state.empty() ? wxT("") : wxT(", ")) << _("left out");
    return state;
}

void PagesDlg::ShowPage(unsigned page)
{
    const auto turn = turns.find(page);
    const unsigned degrees = turn != turns.end() ? turn->second : 0;
    const auto picture = arrived.find(page);
    images->Replace(static_cast<int>(page - 1), tile(picture != arrived.end() ? picture->second : wxImage(), degrees,
                                                     leftOut.count(page) != 0, PageState(page)));
    const wxString state = PageState(page);
    lcPages->SetItem(static_cast<long>(page - 1), 1, state.empty() ? _("as it is") : state);
    lcPages->RefreshItem(static_cast<long>(page - 1));
}

std::set<unsigned> PagesDlg::SelectedPages() const
{
    std::set<unsigned> selected;
    for (long item = lcPages->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
         item = lcPages->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        selected.insert(static_cast<unsigned>(item + 1));
    return selected;
}

void PagesDlg::SelectionChanged()
{
    const bool any = pages > 0 && !SelectedPages().empty();
    for (wxButton* button : {btTurnLeft, btTurnRight, btTurnHalf, btLeaveOut, btKeep})
        button->Enable(any);
}

void PagesDlg::Turn(int degrees)
{
    for (unsigned page : SelectedPages()) {
        const unsigned turned = (turns[page] + static_cast<unsigned>(degrees + 360)) % 360;
        if (turned == 0)
            turns.erase(page);
        else
            turns[page] = turned;
        ShowPage(page);
    }
}

void PagesDlg::SetLeftOut(bool leaveOut)
{
    for (unsigned page : SelectedPages()) {
        if (leaveOut)
            leftOut.insert(page);
        else
            leftOut.erase(page);
        ShowPage(page);
    }
}

voralix::PageChoice PagesDlg::Choice() const
{
    if (pages == 0)
        return initial;
    voralix::PageChoice choice;
    choice.turns = turns;
    if (!leftOut.empty()) {
        for (unsigned page = 1; page <= pages; ++page)
            if (leftOut.count(page) == 0)
                choice.pages.push_back(page);
    }
    return choice;
}

void PagesDlg::OnTurnLeft(wxCommandEvent& WXUNUSED(event))
{
    Turn(-90);
}

void PagesDlg::OnTurnRight(wxCommandEvent& WXUNUSED(event))
{
    Turn(90);
}

void PagesDlg::OnTurnHalf(wxCommandEvent& WXUNUSED(event))
{
    Turn(180);
}

void PagesDlg::OnLeaveOut(wxCommandEvent& WXUNUSED(event))
{
    SetLeftOut(true);
}

void PagesDlg::OnKeep(wxCommandEvent& WXUNUSED(event))
{
    SetLeftOut(false);
}

void PagesDlg::OnSelect(wxListEvent& event)
{
    event.Skip();
    SelectionChanged();
}
