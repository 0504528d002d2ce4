// "Start Convert": the two input checks, a full run whose PDF pages follow the
// list order, the temporary file's removal, the open-document call, the
// failure report and Cancel.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <tiffio.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/progdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "DocumentOpener.h"
#include "gui_test_support.h"
#include "patterns.h"
#include "pdf_check.h"
#include "raster.h"
#include "temp_dir.h"
#include "tiff_fixture.h"
#include "tiff_oracle.h"

namespace {

vrxtest::TiffPage grayPage(uint32_t width, uint32_t height, uint32_t seed)
{
    vrxtest::TiffPage page;
    page.width = width;
    page.height = height;
    page.compression = COMPRESSION_LZW;
    page.pixels = vrxtest::pack_samples(vrxtest::make_pattern(width, height, 1, 8, seed), 8);
    return page;
}

vrxtest::TiffPage rgbPage(uint32_t width, uint32_t height)
{
    vrxtest::TiffPage page;
    page.width = width;
    page.height = height;
    page.samples = 3;
    page.photometric = PHOTOMETRIC_RGB;
    page.compression = COMPRESSION_DEFLATE;
    page.pixels = vrxtest::pack_samples(vrxtest::make_pattern(width, height, 3, 8, 5), 8);
    return page;
}

vrxtest::TiffPage groupFourPage(uint32_t width, uint32_t height)
{
    vrxtest::TiffPage page;
    page.width = width;
    page.height = height;
    page.bits = 1;
    page.photometric = PHOTOMETRIC_MINISWHITE;
    page.compression = COMPRESSION_CCITTFAX4;
    page.pixels = vrxtest::pack_samples(vrxtest::make_text_bilevel(width, height), 1);
    return page;
}

vrxtest::TiffPage palettePage(uint32_t width, uint32_t height)
{
    vrxtest::TiffPage page = grayPage(width, height, 9);
    page.photometric = PHOTOMETRIC_PALETTE;
    page.colormap_red = vrxtest::make_colormap_channel(8, 0);
    page.colormap_green = vrxtest::make_colormap_channel(8, 1);
    page.colormap_blue = vrxtest::make_colormap_channel(8, 2);
    page.x_resolution = 72.0f;
    page.y_resolution = 72.0f;
    page.resolution_unit = RESUNIT_INCH;
    return page;
}

// One source page: the file and the directory in it.
struct SourcePage {
    std::string file;
    unsigned directory;
};

// Renders the PDF page (1-based) and compares it with its source page as
// libtiff decodes it.
void expectPageShows(const std::string& pdf, int page, const SourcePage& source)
{
    SCOPED_TRACE("PDF page " + std::to_string(page) + " from " + source.file + " directory " +
                 std::to_string(source.directory));
    const vrxtest::Raster want = vrxtest::oracle_page_rgb(source.file, source.directory);
    const vrxtest::Raster got = vrxtest::render_mupdf(pdf, page, want.width, want.height);
    const vrxtest::RasterDiff diff = vrxtest::compare_rasters(got, want);
    EXPECT_TRUE(diff.same) << diff.report;
}

// A clean PDF with exactly the expected pages, in order.
void expectPdfPages(const std::string& pdf, const std::vector<SourcePage>& expected)
{
    std::string report;
    EXPECT_EQ(vrxtest::qpdf_check(pdf, &report), 0) << report;
    ASSERT_EQ(vrxtest::pdf_page_count(pdf), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        expectPageShows(pdf, static_cast<int>(i + 1), expected[i]);
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ConvertTest : public MainDialogTest
{
protected:
    void SetUp() override
    {
        MainDialogTest::SetUp();
        vrxtest::write_tiff(multi, {grayPage(40, 30, 1), grayPage(24, 36, 2)});
        vrxtest::write_tiff(rgb, rgbPage(32, 20));
        vrxtest::write_tiff(fax, groupFourPage(64, 48));
        writeText(notTiff, "this is plain text, not an image\n");
    }

    void setList(const std::vector<std::string>& files)
    {
        wxListBox* list = control<wxListBox>(idFileList);
        list->Clear();
        for (const std::string& file : files)
            list->Append(wxString::FromUTF8(file));
    }

    void setOutput(const std::string& folder, const std::string& name, bool openAfter)
    {
        control<wxTextCtrl>(idOutputFolder)->ChangeValue(wxString::FromUTF8(folder));
        control<wxTextCtrl>(idPdfName)->ChangeValue(wxString::FromUTF8(name));
        control<wxCheckBox>(idOpenAfter)->SetValue(openAfter);
    }

    vrxtest::TempDir inputs;
    vrxtest::TempDir output;
    const std::string multi = inputs.file("multi.tif");
    const std::string rgb = inputs.file("colour.tif");
    const std::string fax = inputs.file("fax.tif");
    const std::string notTiff = inputs.file("readme.tif");
};

}  // namespace

TEST_F(ConvertTest, InputChecksShowOneMessageEachAndStartNothing)
{
    setList({rgb});
    SeenMessage noFolder;
    wxTEST_DIALOG(click(idStartConvert), ExpectMessageBox(&noFolder));
    EXPECT_EQ(noFolder.message, "Please select output folder!!!") << "the folder is checked first";
    EXPECT_EQ(noFolder.caption, "Message");
    EXPECT_EQ(noFolder.style & (wxOK | wxCENTRE), long(wxOK | wxCENTRE));
    EXPECT_EQ(noFolder.style & (wxCANCEL | wxYES_NO), 0);

    answerFolderChooser(wxString::FromUTF8(output.path()));
    click(idChooseFolder);
    SeenMessage noName;
    wxTEST_DIALOG(click(idStartConvert), ExpectMessageBox(&noName));
    EXPECT_EQ(noName.message, "Please select pdf file name!!!");
    EXPECT_EQ(noName.caption, "Message");
    EXPECT_EQ(noName.style & (wxOK | wxCENTRE), long(wxOK | wxCENTRE));

    EXPECT_FALSE(vrxtest::file_exists(output.file("_"))) << "no merge was started";
    EXPECT_TRUE(opened.empty());
}

TEST_F(ConvertTest, StartConvertWritesPagesInListOrderAndRemovesTheTemporaryFile)
{
    struct Row {
        const char* why;
        const char* pdfName;
        bool openAfter;
    };
    const Row rows[] = {
        {"ticked box opens the PDF", "out.pdf", true},
        {"unticked box opens nothing; a name without .pdf is taken as typed", "scan", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        opened.clear();
        const std::string pdf = output.file(row.pdfName);
        const std::string temporary = pdf + "_";
        // An older PDF of that name is replaced (the merge creates its
        // temporary file only where nothing stands).
        writeText(pdf, "an older file");

        // The folder as "..." leaves it, with the separator at its end.
        setList({rgb, multi, fax, rgb});
        setOutput(output.path() + "/", row.pdfName, row.openAfter);
        click(idStartConvert);

        expectPdfPages(pdf, {{rgb, 0}, {multi, 0}, {multi, 1}, {fax, 0}, {rgb, 0}});
        EXPECT_FALSE(vrxtest::file_exists(temporary)) << "the temporary file is removed";
        const std::vector<wxString> expectedOpened =
            row.openAfter ? std::vector<wxString>{wxString::FromUTF8(pdf)} : std::vector<wxString>{};
        EXPECT_EQ(opened, expectedOpened);

        // The run leaves list, fields and box as they were.
        EXPECT_EQ(listEntries(), (std::vector<std::string>{rgb, multi, fax, rgb}));
        EXPECT_EQ(outputFolder(), wxString::FromUTF8(output.path() + "/"));
        EXPECT_EQ(pdfName(), row.pdfName);
        EXPECT_EQ(control<wxCheckBox>(idOpenAfter)->IsChecked(), row.openAfter);
        EXPECT_TRUE(dialog->IsEnabled()) << "the progress dialog gave the main dialog back";
    }
}

TEST_F(ConvertTest, FailuresAreReportedOnceWithFilesAndLibraryReasonsAndNothingIsOpened)
{
    struct Row {
        const char* why;
        std::vector<std::string> list;
        bool pdfWritten;
        std::vector<SourcePage> pages;
        std::vector<std::string> reportParts;
    };
    std::vector<std::string> manyMissing;
    for (int i = 0; i < 30; ++i)
        manyMissing.push_back(inputs.file("missing" + std::to_string(i) + ".tif"));
    const std::vector<Row> rows = {
        {"a non-TIFF file among TIFF files is left out and named",
         {fax, notTiff, multi},
         true,
         {{fax, 0}, {multi, 0}, {multi, 1}},
         {"These files could not be merged, in whole or in part:\n" + notTiff, "Not a TIFF", "written without", notTiff + ": "}},
        {"a list of only a non-TIFF file gives no PDF",
         {notTiff},
         false,
         {},
         {"These files could not be merged, in whole or in part:\n" + notTiff, "Not a TIFF", "could not be written"}},
        {"an empty list ends as a failed conversion",
         {},
         false,
         {},
         {"could not be written", "empty", "Error messages:"}},
        {"a missing file is named",
         {inputs.file("gone.tif"), rgb},
         true,
         {{rgb, 0}},
         {"These files could not be merged, in whole or in part:\n" + inputs.file("gone.tif"), "No such file"}},
        {"thirty failures: every file is named, the first twenty messages shown and the rest counted",
         manyMissing,
         false,
         {},
         {manyMissing.front() + "\n", manyMissing.back() + "\n", "missing19.tif: No such file", "\n(11 more)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        opened.clear();
        const std::string pdf = output.file("result.pdf");
        std::remove(pdf.c_str());
        setList(row.list);
        setOutput(output.path() + "/", "result.pdf", true);

        SeenMessage report;
        wxTEST_DIALOG(click(idStartConvert), ExpectMessageBox(&report));
        ASSERT_TRUE(report.shown);
        EXPECT_EQ(report.caption, "Conversion failed");
        EXPECT_EQ(report.style & wxICON_ERROR, long(wxICON_ERROR));
        EXPECT_NE(report.message.Find(wxString::FromUTF8(pdf)), wxNOT_FOUND) << report.message.utf8_string();
        for (const std::string& part : row.reportParts)
            EXPECT_NE(report.message.Find(wxString::FromUTF8(part)), wxNOT_FOUND)
                << "\"" << part << "\" missing from:\n" << report.message.utf8_string();

        EXPECT_TRUE(opened.empty()) << "a failed run opens nothing, ticked box or not";
        EXPECT_FALSE(vrxtest::file_exists(pdf + "_"));
        EXPECT_EQ(vrxtest::file_exists(pdf), row.pdfWritten);
        if (row.pdfWritten)
            expectPdfPages(pdf, row.pages);
        EXPECT_TRUE(dialog->IsEnabled());
    }

    // The collecting handler served only the runs: messages are silent again,
    // and a successful run shows nothing and opens the PDF.
    EXPECT_EQ(capturedStderr([] { TIFFError("voralix", "after the run"); }), "");
    setList({rgb});
    click(idStartConvert);
    EXPECT_EQ(opened, (std::vector<wxString>{wxString::FromUTF8(output.file("result.pdf"))}));
}

TEST_F(ConvertTest, TemporaryFileThatCannotBeCreatedIsReported)
{
    setList({rgb});
    setOutput(output.path() + "/no/such/folder/", "x.pdf", true);
    SeenMessage report;
    wxTEST_DIALOG(click(idStartConvert), ExpectMessageBox(&report));
    EXPECT_EQ(report.caption, "Conversion failed");
    EXPECT_NE(report.message.Find(wxString::FromUTF8(output.path() + "/no/such/folder/x.pdf_")), wxNOT_FOUND)
        << report.message.utf8_string();
    EXPECT_TRUE(opened.empty());
}

TEST_F(ConvertTest, CancelLeavesTheTemporaryFileAndAnEarlierPdfAlone)
{
    const std::string pdf = output.file("kept.pdf");
    writeText(pdf, "the PDF of an earlier run");
    setList({rgb, multi, fax});
    setOutput(output.path() + "/", "kept.pdf", true);

    // A timer fires inside the progress dialog's first update, which lets
    // events through, and clicks its Cancel button.
    bool cancelled = false;
    wxTimer clicker;
    clicker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* progress = dynamic_cast<wxGenericProgressDialog*>(window);
            wxWindow* cancel = progress != nullptr ? progress->FindWindow(wxID_CANCEL) : nullptr;
            if (cancel == nullptr || cancelled)
                continue;
            wxCommandEvent event(wxEVT_BUTTON, wxID_CANCEL);
            event.SetEventObject(cancel);
            cancel->ProcessWindowEvent(event);
            cancelled = true;
            clicker.Stop();
        }
    });
    clicker.Start(1);
    click(idStartConvert);
    ASSERT_TRUE(cancelled);

    EXPECT_EQ(readText(pdf), "the PDF of an earlier run") << "no PDF is written";
    EXPECT_TRUE(vrxtest::file_exists(pdf + "_")) << "the temporary file stays";
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(dialog->IsEnabled());
    // Cancel is noticed at the first update, before any file is merged: the
    // temporary file holds a (BigTIFF) header and no page.
    TIFF* merged = TIFFOpen((pdf + "_").c_str(), "r");
    EXPECT_EQ(merged, nullptr);
    if (merged != nullptr)
        TIFFClose(merged);
    EXPECT_EQ(readText(pdf + "_").size(), 16u);
}

TEST_F(ConvertTest, TickedBoxHandsExactlyThePdfPathToTheDesktopLauncher)
{
    // A stand-in for the desktop's launcher, first on PATH, records its
    // arguments; the folder name has a space so that a split would show.
    vrxtest::TempDir tools;
    const std::string record = tools.file("arguments");
    writeText(tools.file("xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record + ".part\"\nmv \"" +
                                          record + ".part\" \"" + record + "\"\n");
    ASSERT_EQ(chmod(tools.file("xdg-open").c_str(), 0755), 0);
    const std::string folder = output.file("out dir");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", (tools.path() + ":" + oldPath).c_str(), 1);
    setDocumentOpener(DocumentOpener());

    setList({fax, rgb});
    setOutput(folder + "/", "both pages.pdf", true);
    click(idStartConvert);

    // The launcher runs without the program waiting for it.
    for (int i = 0; i < 400 && !vrxtest::file_exists(record); ++i) {
        wxMilliSleep(25);
        flushEvents();
    }
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(readText(record), "1\n" + folder + "/both pages.pdf\n");
    expectPdfPages(folder + "/both pages.pdf", {{fax, 0}, {rgb, 0}});
}

TEST_F(ConvertTest, RealWorldGroupFourJpegAndPaletteFilesBecomePagesInListOrder)
{
    const std::string images = std::string(VORALIX_CORPUS_DIR) + "/pillow/Tests/images";
    const std::string fax3 = images + "/g4-multi.tiff";
    const std::string photo = images + "/hopper_jpg.tif";
    if (!vrxtest::file_exists(fax3) || !vrxtest::file_exists(photo))
        GTEST_SKIP() << "no corpus at " << images;
    const std::string palette = inputs.file("palette.tif");
    vrxtest::write_tiff(palette, palettePage(50, 40));

    setList({fax3, photo, palette});
    setOutput(output.path() + "/", "mixed.pdf", true);
    click(idStartConvert);

    const std::string pdf = output.file("mixed.pdf");
    EXPECT_EQ(opened, (std::vector<wxString>{wxString::FromUTF8(pdf)}));
    EXPECT_FALSE(vrxtest::file_exists(pdf + "_"));
    std::string report;
    ASSERT_EQ(vrxtest::qpdf_check(pdf, &report), 0) << report;

    // Each page has the size of its source page, in list order, and carries
    // that page's kind of image data.
    std::vector<vrxtest::TiffDirectoryInfo> sources;
    for (const std::string& file : {fax3, photo, palette})
        for (const vrxtest::TiffDirectoryInfo& directory : vrxtest::list_directories(file))
            sources.push_back(directory);
    ASSERT_EQ(sources.size(), 5u) << "three fax pages, the photo, the palette page";
    const std::vector<vrxtest::PdfBox> boxes = vrxtest::pdf_media_boxes(pdf);
    ASSERT_EQ(boxes.size(), sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const vrxtest::PageSize size = vrxtest::expected_page_size(sources[i]);
        EXPECT_NEAR(boxes[i].width(), size.width, 0.01);
        EXPECT_NEAR(boxes[i].height(), size.height, 0.01);
    }
    const std::vector<vrxtest::PdfImage> pictures = vrxtest::pdf_images(pdf);
    ASSERT_EQ(pictures.size(), 5u);
    const char* encodings[] = {"ccitt", "ccitt", "ccitt", "jpeg", "image"};
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE("image " + std::to_string(i + 1));
        EXPECT_EQ(pictures[i].page, static_cast<int>(i + 1));
        EXPECT_EQ(pictures[i].encoding, encodings[i]);
    }
    EXPECT_EQ(pictures[4].color, "index");
    expectPageShows(pdf, 5, {palette, 0});
}
