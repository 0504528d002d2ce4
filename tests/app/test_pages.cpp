// The pages pane beside the list: the selected file's pages as pictures in
// page order with their count in the file's row, the reason a file cannot
// be read, the pages turned and left out there and the PDF those choices
// give (the pages kept, each turned page's /Rotate, the stored data
// unchanged), undo of those choices, a long file whose pictures in sight
// come first, and "Pages..." showing the same pane in a window of its own.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "PagesDlg.h"
#include "PagesPane.h"
#include "TiffReading.h"
#include "gui_test_support.h"
#include "pdf_check.h"
#include "temp_dir.h"
#include "tiff_fixture.h"
#include "tiff_oracle.h"
#include "tiff_patch.h"
#include "patterns.h"

namespace {

// The first two ids find windows. The undo and redo ids are sent to the main dialog as menu
// commands. All four numbers must agree with the ones the program gives them, or the lookups and
// commands miss.
const long idPagesButton = 1030;
const long idPagesPane = 1034;
const long idUndo = 1031;
const long idRedo = 1032;

// Answers the Pages dialog: `act` sees it as it opens.
class ExpectPages : public wxExpectModalBase<PagesDlg, ExpectPages>
{
public:
    // In the initializer the outer `act` is the member and the inner one the parameter, so the
    // callback is moved into the object.
    explicit ExpectPages(std::function<int(PagesDlg*)> act) : act(std::move(act)) {}

protected:
    // Runs in place of the dialog's own modal loop. The value returned is what ShowModal() gives
    // the program, so a test answers with wxID_OK or wxID_CANCEL without pressing a button.
    int OnInvoked(PagesDlg* dialog) const override { return act(dialog); }

private:
    std::function<int(PagesDlg*)> act;
};

struct Colour
{
    uint8_t r, g, b;
};

// A page of one colour, stored with Deflate (passed through to the PDF).
vrxtest::TiffPage colourPage(uint32_t width, uint32_t height, Colour colour)
{
    vrxtest::TiffPage page;
    page.width = width;
    page.height = height;
    page.samples = 3;
    page.photometric = PHOTOMETRIC_RGB;
    page.compression = COMPRESSION_ADOBE_DEFLATE;
    page.x_resolution = 72;
    // At 72 pixels to the inch a pixel is one PDF point, so a page 32 pixels wide gets a media box
    // 32 wide. The PDF test below tells pages apart by that.
    page.y_resolution = 72;
    page.resolution_unit = RESUNIT_INCH;
    // Three bytes a pixel, rows one after another without padding: 60 x 30 gives 5400 bytes.
    for (uint32_t i = 0; i < width * height; ++i)
        page.pixels.insert(page.pixels.end(), {colour.r, colour.g, colour.b});
    return page;
}

// Gives one entry for each page object, in page order, so that a position in the result is a
// position in the PDF. A page without /Rotate counts as 0, the PDF default. A /Rotate inherited
// from a parent node would not be seen, since just the page's own object is searched.
std::vector<int> pageTurns(const std::string& pdf)
{
    std::vector<int> turns;
    for (int object : vrxtest::pdf_page_objects(pdf)) {
        const std::string text = vrxtest::pdf_object_text(pdf, object);
        const std::size_t at = text.find("/Rotate ");
        // 8 is the length of "/Rotate ", and stoi stops at the first character that is no digit.
        turns.push_back(at == std::string::npos ? 0 : std::stoi(text.substr(at + 8)));
    }
    return turns;
}

class PagesTest : public MainDialogTest
{
protected:
    PagesPane* pane() { return control<PagesPane>(idPagesPane); }
    wxListBox* list() { return control<wxListBox>(idFileList); }

    // Adds the file and makes it the only selected row, as a click does.
    void addAndSelect(const std::string& path)
    {
        dialog->AddFile(wxString::FromUTF8(path));
        // Relies on a new file becoming the last row: with two files in the list this selects row
        // 1.
        selectRow(static_cast<int>(list()->GetCount()) - 1);
    }

    // SetSelection() called from code sends no event, so the click's event is built and sent by
    // hand; without it the pane would not hear of the new row. The old selection is cleared first
    // because in a list that allows several selected rows SetSelection() adds to it.
    void selectRow(int row)
    {
        list()->DeselectAll();
        list()->SetSelection(row);
        wxCommandEvent event(wxEVT_LISTBOX, idFileList);
        event.SetEventObject(list());
        event.SetInt(row);
        list()->ProcessWindowEvent(event);
    }

    wxString row(unsigned index) { return list()->GetString(index); }

    // A failed ASSERT leaves this helper but not the test that called it, so later steps still run
    // after a missing or disabled button.
    void press(long id)
    {
        wxWindow* button = pane()->FindWindow(id);
        ASSERT_NE(button, nullptr) << id;
        // An event sent from code would reach the handler of a disabled button too, so a click the
        // user could not make has to be ruled out here.
        ASSERT_TRUE(button->IsEnabled()) << id;
        wxCommandEvent event(wxEVT_BUTTON, static_cast<int>(id));
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }

    // Sends the menu command that an accelerator key turns into. The command is tested this way,
    // but not the key bound to it.
    void shortcut(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(dialog);
        dialog->ProcessWindowEvent(event);
    }

    vrxtest::TempDir files;
};

// For texts with characters such as the dash in the rows: a plain char* would be converted by the
// current locale, which may not be UTF-8.
wxString utf8(const char* text)
{
    return wxString::FromUTF8(text);
}

// Compares exactly, without tolerance, so the points asked for must lie well inside an area of one
// colour, away from edges that scaling may blend.
bool colourAt(const wxImage& image, int x, int y, Colour colour)
{
    return image.GetRed(x, y) == colour.r && image.GetGreen(x, y) == colour.g && image.GetBlue(x, y) == colour.b;
}

TEST_F(PagesTest, SelectingAFileShowsItsPagesInOrderAndItsRowTheirCount)
{
    // The three pages differ in both colour and shape, so a swapped page shows up in its tile.
    const Colour colours[] = {{200, 30, 30}, {30, 160, 40}, {40, 50, 190}};
    const std::string three = files.file("three.tif");
    vrxtest::write_tiff(three, {colourPage(60, 30, colours[0]), colourPage(30, 60, colours[1]),
                                colourPage(40, 40, colours[2])});
    const std::string one = files.file("one.tif");
    vrxtest::write_tiff(one, {colourPage(20, 20, colours[2])});

    // This file is added without being selected. Its row must get its count all the same, which is
    // checked once the other file's pictures are there.
    dialog->AddFile(wxString::FromUTF8(one));
    addAndSelect(three);
    // The window answers at once: the pictures come while it goes on.
    EXPECT_LT(pane()->PicturesShown(), 3u);
    ASSERT_TRUE(waitUntil([&] { return pane()->PicturesShown() == 3; }));
    EXPECT_EQ(pane()->PageCount(), 3u);
    // Row 0 is waited for because its file is not the one shown: its count may come later than the
    // pictures of the selected file.
    ASSERT_TRUE(waitUntil([&] { return row(0) == utf8("one.tif \u2014 1 page"); })) << row(0);
    EXPECT_EQ(row(1), utf8("three.tif \u2014 3 pages"));
    auto* summary = dynamic_cast<wxStaticText*>(pane()->FindWindow(PagesPane::ID_STSUMMARY));
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->GetLabel(), utf8("three.tif \u2014 3 pages"));

    // Each tile shows its own page, in page order, kept in its shape: the
    // wide page leaves the tile's background above it, the tall one beside
    // it.
    for (unsigned page = 1; page <= 3; ++page) {
        const wxImage tile = pane()->Tile(page).ConvertToImage();
        ASSERT_TRUE(tile.IsOk());
        EXPECT_TRUE(colourAt(tile, tile.GetWidth() / 2, tile.GetHeight() / 2, colours[page - 1])) << "page " << page;
    }
    const wxImage wide = pane()->Tile(1).ConvertToImage();
    const wxImage tall = pane()->Tile(2).ConvertToImage();
    // The background is read from the tile's corner instead of being written here as a fixed
    // colour. The corner is free of the page because the 60 x 30 picture leaves bands above and
    // below.
    const Colour behind = {wide.GetRed(0, 0), wide.GetGreen(0, 0), wide.GetBlue(0, 0)};
    EXPECT_TRUE(colourAt(wide, wide.GetWidth() / 2, 2, behind));
    EXPECT_TRUE(colourAt(tall, 2, tall.GetHeight() / 2, behind));
    // A 30 x 60 page is limited by the tile's height, so near the top its middle column shows the
    // page and no band.
    EXPECT_FALSE(colourAt(tall, tall.GetWidth() / 2, 2, behind)) << "the tall page reaches the top";
    EXPECT_TRUE(colourAt(wide, 2, wide.GetHeight() / 2, colours[0])) << "the wide page fills the tile's width";

    // The path stays the file's, whatever the row shows.
    EXPECT_EQ(listEntries(), (std::vector<std::string>{one, three}));

    // Another row shows that file; no row, the hint.
    selectRow(0);
    ASSERT_TRUE(waitUntil([&] { return pane()->PicturesShown() == 1; }));
    EXPECT_EQ(pane()->PageCount(), 1u);
    list()->DeselectAll();
    // DeselectAll() sends no event either, so an event with the index -1 tells the program that no
    // row is selected.
    wxCommandEvent none(wxEVT_LISTBOX, idFileList);
    none.SetInt(-1);
    list()->ProcessWindowEvent(none);
    EXPECT_EQ(pane()->PageCount(), 0u);
    EXPECT_TRUE(summary->GetLabel().Contains("Select a file")) << summary->GetLabel().utf8_string();
}

TEST_F(PagesTest, BilevelPagesShowTheirDarkAndLightParts)
{
    // Left half dark, right half light, in several strips, for both
    // meanings of a set bit, stored plain and with Group 4.
    struct Case
    {
        uint16_t photometric;
        uint16_t compression;
    };
    // The first and third case share the meaning of a set bit and differ in storage; the second
    // and third share the storage and differ in the meaning. A failure therefore points to the
    // decoder or to the polarity.
    const Case cases[] = {{PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4},
                          {PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE},
                          {PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE}};
    for (const Case& item : cases) {
        SCOPED_TRACE(std::to_string(item.photometric) + "/" + std::to_string(item.compression));
        vrxtest::TiffPage page;
        // 100 pixels take 12.5 bytes, so a row is stored in 13 bytes and the last four bits are
        // padding. Code that took rows as width / 8 bytes would show a slanted picture.
        page.width = 100;  // not a whole number of bytes
        page.height = 100;
        page.bits = 1;
        page.photometric = item.photometric;
        page.compression = item.compression;
        // 100 rows in strips of 16 make six full strips and a seventh of four rows.
        page.rows_per_strip = 16;
        // With MINISWHITE a zero bit is white, so set bits are the dark ones; with MINISBLACK it
        // is the other way round.
        const uint8_t dark = item.photometric == PHOTOMETRIC_MINISWHITE ? 0xFF : 0x00;
        // The first six bytes of a row are dark, which is pixels 0 to 47, and the rest light. The
        // points read below, at 1/5 and 4/5 of the width, fall near pixels 20 and 80, well away
        // from the edge at 48.
        for (uint32_t y = 0; y < page.height; ++y)
            for (uint32_t byte = 0; byte < 13; ++byte)
                page.pixels.push_back(byte < 6 ? dark : static_cast<uint8_t>(~dark));
        const std::string path = files.file("bilevel.tif");
        vrxtest::write_tiff(path, {page});
        // The cases write to the same file name, so the old row is removed before the file is
        // added again.
        list()->Clear();
        addAndSelect(path);
        ASSERT_TRUE(waitUntil([&] { return pane()->PicturesShown() == 1; }));
        const wxImage tile = pane()->Tile(1).ConvertToImage();
        const int middle = tile.GetHeight() / 2;
        // Limits instead of exact values leave room for what scaling does to the gray levels.
        EXPECT_LT(tile.GetGreen(tile.GetWidth() / 5, middle), 40) << "the dark half";
        EXPECT_GT(tile.GetGreen(tile.GetWidth() * 4 / 5, middle), 215) << "the light half";
        // Read close to the bottom because the last strip holds just rows 96 to 99 of the page.
        EXPECT_LT(tile.GetGreen(tile.GetWidth() / 5, tile.GetHeight() - 3), 40) << "the last strip";
    }
}

TEST_F(PagesTest, AFileThatCannotBeReadSaysWhyInItsRowAndThePane)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // When false, nothing is written and the path names no file.
        bool exists;
        const char* reason;
    };
    // A header whose first directory lies beyond the end of the file.
    const std::vector<uint8_t> noDirectory = {'I', 'I', 42, 0, 0x00, 0x10, 0, 0};
    // The header in cut.tif is valid: little-endian, 42, then the directory's offset 0x1000. That
    // is 4096 in a file of 8 bytes, so the file counts as a TIFF and fails at its first page,
    // unlike the text and the empty file. The reason for gone.tif contains the system's own
    // English error text.
    const Case cases[] = {
        {"text.tif", {'n', 'o', 't', ' ', 'a', ' ', 't', 'i', 'f', 'f'}, true, "it is not a TIFF file"},
        {"empty.tif", {}, true, "it is not a TIFF file"},
        {"cut.tif", noDirectory, true, "its first page cannot be read"},
        {"gone.tif", {}, false, "it cannot be opened (No such file or directory)"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const std::string path = files.file(item.name);
        if (item.exists)
            vrxtest::write_file(path, item.bytes);
        list()->Clear();
        addAndSelect(path);
        // Compared as a beginning, so more text may follow the reason in the row and in the pane.
        const wxString expected = wxString::FromUTF8(item.name) + utf8(" \u2014 cannot be read: ") + item.reason;
        auto* summary = dynamic_cast<wxStaticText*>(pane()->FindWindow(PagesPane::ID_STSUMMARY));
        ASSERT_TRUE(waitUntil([&] { return summary->GetLabel().StartsWith(expected); }))
            << summary->GetLabel().utf8_string();
        EXPECT_TRUE(waitUntil([&] { return row(0).StartsWith(expected); })) << row(0).utf8_string();
        EXPECT_EQ(pane()->PageCount(), 0u);
        // With no page to act on, the turn button must be off.
        EXPECT_FALSE(pane()->FindWindow(PagesPane::ID_BTTURNLEFT)->IsEnabled());
    }
}

TEST_F(PagesTest, PagesTurnedAndLeftOutInThePaneShapeThePdfAndUndoTakesThemBack)
{
    const std::string four = files.file("four.tif");
    const std::string other = files.file("other.tif");
    // Every page has a width of its own, 31 to 34 here and 41 in the other file, so the widths in
    // the PDF tell which pages it has and in what order.
    vrxtest::write_tiff(four, {colourPage(31, 20, {10, 10, 10}), colourPage(32, 20, {20, 20, 20}),
                               colourPage(33, 20, {30, 30, 30}), colourPage(34, 20, {40, 40, 40})});
    vrxtest::write_tiff(other, {colourPage(41, 20, {50, 50, 50})});
    // Added first, so this file is row 0 and gives the PDF's first page.
    dialog->AddFile(wxString::FromUTF8(other));
    addAndSelect(four);
    ASSERT_TRUE(waitUntil([&] { return pane()->PicturesShown() == 4; }));

    // Five button presses follow, and each must count as one undo step, even when it changes two
    // pages. The undo and redo loops below depend on that number.
    pane()->SelectPages({2});
    press(PagesPane::ID_BTTURNRIGHT);
    pane()->SelectPages({3, 4});
    press(PagesPane::ID_BTTURNHALF);
    // Turns add up: 180 clockwise and then 90 back leaves 90.
    press(PagesPane::ID_BTTURNLEFT);  // pages 3 and 4: 90 clockwise in all
    pane()->SelectPages({1, 3});
    press(PagesPane::ID_BTLEAVEOUT);
    pane()->SelectPages({3});
    // Page 3 was left out by the step before. Keeping it must not touch its turn, so it goes into
    // the PDF with 90.
    press(PagesPane::ID_BTKEEP);  // page 3 comes back
    EXPECT_EQ(pane()->PageState(1), "left out");
    EXPECT_EQ(pane()->PageState(2), utf8("\u21bb 90\u00b0"));
    EXPECT_EQ(pane()->PageState(4), utf8("\u21bb 90\u00b0"));
    EXPECT_EQ(row(1), utf8("four.tif \u2014 4 pages, 1 left out"));

    // The tiles show it: the turned wide page stands upright, the left-out
    // page is faded.
    const wxImage turned = pane()->Tile(2).ConvertToImage();
    // The page of 32 x 20 turned by 90 is 20 wide and 32 high, so the tile's left edge shows
    // background and its top the page.
    EXPECT_TRUE(colourAt(turned, 2, turned.GetHeight() / 2, {turned.GetRed(0, 0), turned.GetGreen(0, 0), turned.GetBlue(0, 0)}))
        << "upright after the turn";
    EXPECT_TRUE(colourAt(turned, turned.GetWidth() / 2, 2, {20, 20, 20})) << "upright after the turn";
    const wxImage faded = pane()->Tile(1).ConvertToImage();
    const int fadedGray = faded.GetGreen(faded.GetWidth() / 2 + 10, faded.GetHeight() / 2 - 3);
    // Unfaded, this point would read about 10; a value over 180 takes a strong mix with a light
    // colour.
    EXPECT_GT(fadedGray, 180) << "a page of gray 10, faded";

    // The list remembers it per file: another file and back shows the same.
    selectRow(0);
    // The page count is enough to wait for here, because the states checked next do not need the
    // pictures.
    ASSERT_TRUE(waitUntil([&] { return pane()->PageCount() == 1; }));
    EXPECT_TRUE(pane()->PageState(1).empty());
    selectRow(1);
    ASSERT_TRUE(waitUntil([&] { return pane()->PageCount() == 4; }));
    EXPECT_EQ(pane()->PageState(1), "left out");
    EXPECT_EQ(pane()->PageState(2), utf8("\u21bb 90\u00b0"));

    // Ctrl+Z takes the last step back (page 3 is left out again), then the
    // rest; Ctrl+Shift+Z does them again.
    shortcut(idUndo);
    // The step undone is the keeping of page 3, so its left-out mark is back while its turn from
    // the earlier steps stays.
    EXPECT_EQ(pane()->PageState(3), utf8("\u21bb 90\u00b0, left out"));
    EXPECT_EQ(row(1), utf8("four.tif \u2014 4 pages, 2 left out"));
    // One step is undone already, so four remain: the leaving out and the three turns.
    for (int step = 0; step < 4; ++step)
        shortcut(idUndo);
    for (unsigned page = 1; page <= 4; ++page)
        EXPECT_TRUE(pane()->PageState(page).empty()) << "undone: page " << page;
    EXPECT_EQ(row(1), utf8("four.tif \u2014 4 pages"));
    // All five steps again, which ends at the state before the first undo.
    for (int step = 0; step < 5; ++step)
        shortcut(idRedo);
    EXPECT_EQ(pane()->PageState(1), "left out");
    EXPECT_TRUE(pane()->PageState(3).Contains("90"));
    EXPECT_FALSE(pane()->PageState(3).Contains("left out"));

    vrxtest::TempDir output;
    // ChangeValue() sets the text without a text event, while SetValue() for the name sends one,
    // as typing does.
    control<wxTextCtrl>(idOutputFolder)->ChangeValue(wxString::FromUTF8(output.path() + "/"));
    control<wxTextCtrl>(idPdfName)->SetValue("pages.pdf");
    click(idStartConvert);
    const std::string pdf = output.file("pages.pdf");
    // The file is looked for as soon as click() returns, without waiting, so the conversion must
    // be finished by then.
    ASSERT_TRUE(vrxtest::file_exists(pdf));
    EXPECT_EQ(vrxtest::qpdf_check(pdf), 0);
    // One page from the other file and three of the four here, page 1 being left out.
    EXPECT_EQ(vrxtest::pdf_page_count(pdf), 4);
    std::vector<int> widths;
    for (const vrxtest::PdfBox& box : vrxtest::pdf_media_boxes(pdf))
        widths.push_back(static_cast<int>(std::lround(box.width())));
    // The boxes keep the width of the unturned page, 32 and not 20, because the turn is given by
    // /Rotate alone.
    EXPECT_EQ(widths, (std::vector<int>{41, 32, 33, 34}));
    EXPECT_EQ(pageTurns(pdf), (std::vector<int>{0, 90, 90, 90}));
    const std::vector<vrxtest::PdfImage> images = vrxtest::pdf_images(pdf);
    ASSERT_EQ(images.size(), 4u);
    // Directories are numbered from 0, so pages 2, 3 and 4 of the file are 1, 2 and 3.
    const std::pair<std::string, unsigned> sources[] = {{other, 0}, {four, 1}, {four, 2}, {four, 3}};
    // The stream's raw bytes must equal the TIFF's strip as stored. Data that was decoded and
    // packed again could look the same on the page but would fail here. Comparing strip 0 alone is
    // enough only while a page is a single strip.
    for (size_t i = 0; i < images.size(); ++i)
        EXPECT_EQ(vrxtest::pdf_stream_raw(pdf, images[i].object),
                  vrxtest::read_raw_strip(sources[i].first, sources[i].second, 0))
            << "page " << i + 1;
}

TEST_F(PagesTest, ALongFileShowsThePagesInSightFirstAndTheOthersAsItScrolls)
{
    // Must stay at 255 or less: the page number is used as a colour value, which gives every page
    // its own colour.
    const unsigned count = 200;
    const std::string longFile = files.file("long.tif");
    {
        vrxtest::TiffFileWriter writer(longFile);
        for (unsigned page = 1; page <= count; ++page)
            writer.add(colourPage(24, 32, {static_cast<uint8_t>(page), 0, static_cast<uint8_t>(255 - page)}));
        writer.close();
    }
    addAndSelect(longFile);
    ASSERT_TRUE(waitUntil([&] { return pane()->PageCount() == count; }));
    const auto [first, last] = pane()->PagesInSight();
    ASSERT_EQ(first, 1u);
    ASSERT_GE(last, 1u);
    // If all the pages fitted in the pane, none would be out of sight and the check on the last
    // page's picture would mean nothing.
    ASSERT_LT(last, count) << "the pane is too tall for this test";
    // A lambda cannot capture a structured binding portably before C++20, hence the copy `last =
    // last`.
    ASSERT_TRUE(waitUntil([&, last = last] {
        for (unsigned page = 1; page <= last; ++page)
            if (!pane()->HasPicture(page))
                return false;
        return true;
    }));
    // Checked right after the pictures in sight are complete, so it fails if the pictures are made
    // from the end or all at once before the pane is usable.
    EXPECT_FALSE(pane()->HasPicture(count)) << "a page far out of sight was made before it was wanted";

    pane()->ScrollToPage(count);
    // Lets the scrolling be handled before the pane is asked what is in sight.
    flushEvents();
    EXPECT_EQ(pane()->PagesInSight().second, count);
    ASSERT_TRUE(waitUntil([&] { return pane()->HasPicture(count); }));
    // Page 200 has the colour (200, 0, 55), so another page's picture in this tile would be
    // noticed.
    const wxImage tile = pane()->Tile(count).ConvertToImage();
    EXPECT_TRUE(colourAt(tile, tile.GetWidth() / 2, tile.GetHeight() / 2,
                         {static_cast<uint8_t>(count), 0, static_cast<uint8_t>(255 - count)}));
}

TEST_F(PagesTest, PagesDialogShowsTheSamePaneAndCountsOnlyOnOk)
{
    const std::string two = files.file("two.tif");
    vrxtest::write_tiff(two, {colourPage(30, 20, {90, 90, 90}), colourPage(30, 20, {120, 120, 120})});
    addAndSelect(two);
    // Cancel comes first because it needs the file untouched: after OK page 2 would have a state
    // already, and a Cancel that wrongly kept changes could not be told from it.
    for (int answer : {wxID_CANCEL, wxID_OK}) {
        SCOPED_TRACE(answer);
        // click() returns after the callback has answered and the dialog has closed, so the lines
        // after it see what the main window made of the answer.
        wxTEST_DIALOG(click(idPagesButton), ExpectPages([&](PagesDlg* pages) {
                          PagesPane& inside = pages->Pane();
                          // EXPECT and not ASSERT, since a fatal assertion returns without a value
                          // and this callback must return one.
                          EXPECT_TRUE(waitUntil([&] { return inside.PageCount() == 2; }));
                          inside.SelectPages({2});
                          inside.Turn(180);
                          inside.SetLeftOut(true);
                          return answer;
                      }));
        // The pane in the main window is a different object from the one in the dialog, and may
        // have to read the pages again.
        ASSERT_TRUE(waitUntil([&] { return pane()->PageCount() == 2; }));
        if (answer == wxID_CANCEL) {
            EXPECT_TRUE(pane()->PageState(2).empty());
            EXPECT_EQ(row(0), utf8("two.tif \u2014 2 pages"));
        } else {
            EXPECT_EQ(pane()->PageState(2), utf8("\u21bb 180\u00b0, left out"));
            EXPECT_EQ(row(0), utf8("two.tif \u2014 2 pages, 1 left out"));
        }
    }
}

// The window's readers decode while a conversion may be collecting
// libtiff's process-wide messages for its report: what libtiff says about
// the files they read stays with them.
std::vector<std::string> processWideMessages;

// libtiff takes a plain function pointer without user data, so the messages have to go to a
// variable outside the test. The module name may be null. A message longer than 511 characters is
// cut by vsnprintf, which still ends the text properly.
void keepProcessWide(const char* module, const char* format, va_list arguments)
{
    char text[512];
    static_cast<void>(std::vsnprintf(text, sizeof text, format, arguments));
    processWideMessages.push_back(std::string(module != nullptr ? module : "") + ": " + text);
}

TEST(TiffReadingTest, LibtiffsWordsAboutTheFileStayOutOfTheProcessWideHandlers)
{
    vrxtest::TempDir files;
    const std::string junk = files.file("junk.tif");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is read.
    std::ofstream(junk) << "not a tiff at all";
    const std::string damaged = files.file("damaged.tif");
    vrxtest::TiffPage page;
    page.width = 60;
    page.height = 30;
    // With LZW, damaged bytes make the decoder fail; stored plain, they would pass as other
    // pixels.
    page.compression = COMPRESSION_LZW;
    page.pixels = vrxtest::pack_samples(vrxtest::make_pattern(60, 30, 1, 8, 3), 8);
    vrxtest::write_tiff(damaged, page);
    // Keeps the first three bytes of the strip and sets the next 40 to 0xFF. LZW in TIFF starts
    // with codes of nine bits, and all ones is 511, far beyond the entries the table has so early,
    // so decoding must fail. The directory stays whole, which lets the file still open.
    vrxtest::patch_bytes(damaged, vrxtest::read_first_ifd_value(damaged, TIFFTAG_STRIPOFFSETS) + 3,
                         std::string(40, '\xff'));

    processWideMessages.clear();
    // The setters return the handlers in force before, and these are put back below so that later
    // tests in the same process keep theirs.
    const TIFFErrorHandler error = TIFFSetErrorHandler(keepProcessWide);
    const TIFFErrorHandler warning = TIFFSetWarningHandler(keepProcessWide);
    // Both start at the value that fails the test, so the checks depend on the calls having been
    // made.
    bool junkOpened = true, damageDecoded = true;
    {
        const TiffReading notTiff(junk);
        junkOpened = notTiff.tiff() != nullptr;
        const TiffReading broken(damaged);
        std::vector<uint8_t> strip(static_cast<size_t>(TIFFStripSize(broken.tiff())));
        damageDecoded =
            TIFFReadEncodedStrip(broken.tiff(), 0, strip.data(), static_cast<tmsize_t>(strip.size())) >= 0;
    }
    TIFFSetErrorHandler(error);
    TIFFSetWarningHandler(warning);
    // These two show that libtiff had something to complain about. Without them an empty message
    // list would prove nothing.
    EXPECT_FALSE(junkOpened);
    EXPECT_FALSE(damageDecoded);
    std::string heard;
    for (const std::string& message : processWideMessages)
        heard += message + "\n";
    EXPECT_TRUE(processWideMessages.empty()) << heard;
}

}  // namespace
