// "Pages...": the pages of a listed file as pictures with their count, the
// pages turned and left out there, and the PDF those choices give: the
// pages kept, each turned page's /Rotate, and the stored data unchanged.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <tiffio.h>

#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "PageThumbnails.h"
#include "PagesDlg.h"
#include "gui_test_support.h"
#include "pdf_check.h"
#include "temp_dir.h"
#include "tiff_fixture.h"
#include "tiff_oracle.h"
#include "patterns.h"
#include "tiff_patch.h"

namespace {

// Answers the Pages dialog: `act` sees it once its pictures have come.
class ExpectPages : public wxExpectModalBase<PagesDlg, ExpectPages>
{
public:
    explicit ExpectPages(std::function<int(PagesDlg*)> act) : act(std::move(act)) {}

protected:
    int OnInvoked(PagesDlg* dialog) const override { return act(dialog); }

private:
    std::function<int(PagesDlg*)> act;
};

vrxtest::TiffPage deflatePage(uint32_t width, uint32_t height)
{
    vrxtest::TiffPage page;
    page.width = width;
    page.height = height;
    page.compression = COMPRESSION_ADOBE_DEFLATE;
    page.x_resolution = 72;
    page.y_resolution = 72;
    page.resolution_unit = RESUNIT_INCH;
    page.pixels = vrxtest::pack_samples(vrxtest::make_pattern(width, height, 1, 8, width), 8);
    return page;
}

void pressButton(PagesDlg* dialog, long id)
{
    wxWindow* button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->IsEnabled()) << id;
    wxCommandEvent event(wxEVT_BUTTON, static_cast<int>(id));
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

void selectOnly(PagesDlg* dialog, const std::vector<long>& items)
{
    auto* list = dynamic_cast<wxListCtrl*>(dialog->FindWindow(PagesDlg::ID_LCPAGES));
    ASSERT_NE(list, nullptr);
    for (long item = 0; item < list->GetItemCount(); ++item)
        list->SetItemState(item, 0, wxLIST_STATE_SELECTED);
    for (long item : items)
        list->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    flushEvents();
}

std::vector<int> pageTurns(const std::string& pdf)
{
    std::vector<int> turns;
    for (int object : vrxtest::pdf_page_objects(pdf)) {
        const std::string text = vrxtest::pdf_object_text(pdf, object);
        const std::size_t at = text.find("/Rotate ");
        turns.push_back(at == std::string::npos ? 0 : std::stoi(text.substr(at + 8)));
    }
    return turns;
}

class PagesTest : public MainDialogTest
{
protected:
    void listOnly(const std::string& path)
    {
        dialog->AddFile(wxString::FromUTF8(path));
        auto* list = control<wxListBox>(idFileList);
        list->DeselectAll();
        list->SetSelection(static_cast<int>(list->GetCount()) - 1);
    }

    vrxtest::TempDir files;
};

const long idPages = 1030;

TEST_F(PagesTest, PicturesAndTheCountComeWithoutHoldingTheWindow)
{
    const std::string three = files.file("three.tif");
    vrxtest::write_tiff(three, {deflatePage(60, 30), deflatePage(30, 60), deflatePage(40, 40)});
    listOnly(three);
    wxTEST_DIALOG(click(idPages), ExpectPages([&](PagesDlg* pages) {
                      // The dialog is there before any page is decoded.
                      EXPECT_LT(pages->PicturesShown(), 3u);
                      EXPECT_TRUE(waitUntil([&] { return pages->PicturesShown() == 3; }));
                      auto* summary = dynamic_cast<wxStaticText*>(pages->FindWindow(PagesDlg::ID_STSUMMARY));
                      EXPECT_EQ(summary->GetLabel(), wxString::FromUTF8("three.tif \u2014 3 pages"));
                      auto* list = dynamic_cast<wxListCtrl*>(pages->FindWindow(PagesDlg::ID_LCPAGES));
                      EXPECT_EQ(list->GetItemCount(), 3);
                      // Each picture is the page itself: the wide page is
                      // wider than tall in its tile, the tall one taller.
                      wxImageList* images = list->GetImageList(wxIMAGE_LIST_SMALL);
                      EXPECT_EQ(images->GetImageCount(), 3);
                      const wxImage wide = images->GetBitmap(0).ConvertToImage();
                      const wxImage tall = images->GetBitmap(1).ConvertToImage();
                      auto whiteAt = [](const wxImage& image, int x, int y) {
                          return image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 255 && image.GetBlue(x, y) == 255;
                      };
                      // Above the wide page and beside the tall one the tile is blank.
                      EXPECT_TRUE(whiteAt(wide, 64, 5));
                      EXPECT_TRUE(whiteAt(tall, 5, 64));
                      return wxID_CANCEL;
                  }));

    // A file that cannot be read says why.
    const std::string junk = files.file("junk.tif");
    std::ofstream(junk) << "not a tiff at all";
    listOnly(junk);
    wxTEST_DIALOG(click(idPages), ExpectPages([&](PagesDlg* pages) {
                      auto* summary = dynamic_cast<wxStaticText*>(pages->FindWindow(PagesDlg::ID_STSUMMARY));
                      EXPECT_TRUE(waitUntil([&] { return summary->GetLabel().Contains("cannot"); }))
                          << summary->GetLabel().utf8_string();
                      EXPECT_FALSE(pages->FindWindow(PagesDlg::ID_BTTURNLEFT)->IsEnabled());
                      return wxID_CANCEL;
                  }));
}

TEST_F(PagesTest, TurnedAndLeftOutPagesShapeThePdfAndItsDataPassesThrough)
{
    const std::string four = files.file("four.tif");
    const std::string other = files.file("other.tif");
    vrxtest::write_tiff(four, {deflatePage(31, 20), deflatePage(32, 20), deflatePage(33, 20), deflatePage(34, 20)});
    vrxtest::write_tiff(other, {deflatePage(41, 20)});
    dialog->AddFile(wxString::FromUTF8(other));
    listOnly(four);

    wxTEST_DIALOG(click(idPages), ExpectPages([&](PagesDlg* pages) {
                      EXPECT_TRUE(waitUntil([&] { return pages->PageCount() == 4; }));
                      selectOnly(pages, {1});
                      pressButton(pages, PagesDlg::ID_BTTURNRIGHT);
                      selectOnly(pages, {2, 3});
                      pressButton(pages, PagesDlg::ID_BTTURNHALF);
                      pressButton(pages, PagesDlg::ID_BTTURNLEFT);  // page 3 and 4: 90 clockwise in all
                      selectOnly(pages, {0, 2});
                      pressButton(pages, PagesDlg::ID_BTLEAVEOUT);
                      selectOnly(pages, {2});
                      pressButton(pages, PagesDlg::ID_BTKEEP);  // page 3 comes back
                      EXPECT_EQ(pages->PageState(1), "left out");
                      EXPECT_EQ(pages->PageState(2), wxString::FromUTF8("\u21bb 90\u00b0"));
                      EXPECT_EQ(pages->PageState(3), wxString::FromUTF8("\u21bb 90\u00b0"));
                      // The picture of a left-out page is faded: no dark pixel is left.
                      auto* list = dynamic_cast<wxListCtrl*>(pages->FindWindow(PagesDlg::ID_LCPAGES));
                      const wxImage faded = list->GetImageList(wxIMAGE_LIST_SMALL)->GetBitmap(0).ConvertToImage();
                      const wxImage kept = list->GetImageList(wxIMAGE_LIST_SMALL)->GetBitmap(3).ConvertToImage();
                      // (The red cross over it aside.)
                      auto darkest = [](const wxImage& image) {
                          int least = 255;
                          for (int y = 30; y < 98; ++y)
                              for (int x = 30; x < 98; ++x)
                                  if (image.GetRed(x, y) <= image.GetGreen(x, y) + 50)
                                      least = std::min<int>(least, image.GetGreen(x, y));
                          return least;
                      };
                      EXPECT_GT(darkest(faded), 120);
                      EXPECT_LT(darkest(kept), 100);
                      return wxID_OK;
                  }));

    // The list remembers it: the dialog opens again with the same choice.
    wxTEST_DIALOG(click(idPages), ExpectPages([&](PagesDlg* pages) {
                      EXPECT_TRUE(waitUntil([&] { return pages->PageCount() == 4; }));
                      EXPECT_EQ(pages->PageState(1), "left out");
                      EXPECT_TRUE(pages->PageState(2).Contains("90"));
                      return wxID_CANCEL;
                  }));

    // Ctrl+Z takes the turns and the leaving out back, Ctrl+Shift+Z does
    // them again.
    auto shortcut = [&](int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(dialog);
        dialog->ProcessWindowEvent(event);
    };
    shortcut(1031);
    control<wxListBox>(idFileList)->SetSelection(1);
    wxTEST_DIALOG(click(idPages), ExpectPages([&](PagesDlg* pages) {
                      EXPECT_TRUE(waitUntil([&] { return pages->PageCount() == 4; }));
                      for (unsigned page = 1; page <= 4; ++page)
                          EXPECT_TRUE(pages->PageState(page).empty()) << "undone: page " << page;
                      return wxID_CANCEL;
                  }));
    shortcut(1032);

    vrxtest::TempDir output;
    control<wxTextCtrl>(idOutputFolder)->ChangeValue(wxString::FromUTF8(output.path() + "/"));
    control<wxTextCtrl>(idPdfName)->SetValue("pages.pdf");
    click(idStartConvert);
    const std::string pdf = output.file("pages.pdf");
    ASSERT_TRUE(vrxtest::file_exists(pdf));
    EXPECT_EQ(vrxtest::qpdf_check(pdf), 0);
    EXPECT_EQ(vrxtest::pdf_page_count(pdf), 4);
    std::vector<int> widths;
    for (const vrxtest::PdfBox& box : vrxtest::pdf_media_boxes(pdf))
        widths.push_back(static_cast<int>(std::lround(box.width())));
    EXPECT_EQ(widths, (std::vector<int>{41, 32, 33, 34}));
    EXPECT_EQ(pageTurns(pdf), (std::vector<int>{0, 90, 90, 90}));
    const std::vector<vrxtest::PdfImage> images = vrxtest::pdf_images(pdf);
    ASSERT_EQ(images.size(), 4u);
    const std::pair<std::string, unsigned> sources[] = {{other, 0}, {four, 1}, {four, 2}, {four, 3}};
    for (size_t i = 0; i < images.size(); ++i)
        EXPECT_EQ(vrxtest::pdf_stream_raw(pdf, images[i].object),
                  vrxtest::read_raw_strip(sources[i].first, sources[i].second, 0))
            << "page " << i + 1;
}

// Pictures are decoded while a conversion may be collecting libtiff's
// process-wide messages for its report: what libtiff says about the files
// the pictures are made of stays with them.
std::vector<std::string> processWideMessages;

void keepProcessWide(const char* module, const char* format, va_list arguments)
{
    char text[512];
    static_cast<void>(std::vsnprintf(text, sizeof text, format, arguments));
    processWideMessages.push_back(std::string(module != nullptr ? module : "") + ": " + text);
}

TEST(PagePictures, LibtiffsWordsAboutTheirFilesStayOutOfTheProcessWideHandlers)
{
    vrxtest::TempDir files;
    const std::string junk = files.file("junk.tif");
    std::ofstream(junk) << "not a tiff at all";
    const std::string damaged = files.file("damaged.tif");
    vrxtest::TiffPage page = deflatePage(60, 30);
    page.compression = COMPRESSION_LZW;
    vrxtest::write_tiff(damaged, page);
    vrxtest::patch_bytes(damaged, vrxtest::read_first_ifd_value(damaged, TIFFTAG_STRIPOFFSETS) + 3,
                         std::string(40, '\xff'));

    processWideMessages.clear();
    const TIFFErrorHandler error = TIFFSetErrorHandler(keepProcessWide);
    const TIFFErrorHandler warning = TIFFSetWarningHandler(keepProcessWide);
    for (const std::string& path : {junk, damaged}) {
        wxEvtHandler owner;
        bool counted = false;
        unsigned pictured = 0;
        PageThumbnails pictures(
            owner, wxString::FromUTF8(path), 32, [&](unsigned, const wxString&) { counted = true; },
            [&](unsigned, const wxImage&) { ++pictured; });
        // The junk file is done once it is counted, the damaged one once
        // its page was decoded as far as it goes.
        EXPECT_TRUE(waitUntil([&] { return counted && (path == junk || pictured == 1); })) << path;
    }
    TIFFSetErrorHandler(error);
    TIFFSetWarningHandler(warning);
    std::string heard;
    for (const std::string& message : processWideMessages)
        heard += message + "\n";
    EXPECT_TRUE(processWideMessages.empty()) << heard;
}

}  // namespace
