// Choosing and turning pages: the text forms people write, and runs that
// leave pages out of the merge and turn pages through /Rotate while the
// stored image data passes through unchanged.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf_check.h"
#include "pipeline_fixtures.h"
#include "temp_dir.h"
#include "tiff_fixture.h"
#include "tiff_oracle.h"
#include "voralix_pipeline.h"

namespace {

using pipelinetest::page;
using pipelinetest::pageWidths;
using voralix::Outcome;
using voralix::PageChoice;
using voralix::Request;
using Status = voralix::Outcome::Status;

// Checks page choices in two layers. The parsers for selections, bracketed arguments and turns are
// called directly with tables of accepted and refused text; then whole conversions run on TIFFs
// written to a temporary folder. There a PageChoice is filled by parsePageSelection, may be given
// turns, and belongs to the input at the same index in the request. Pages within a run have
// different widths, so the widths read back from the PDF show which pages were merged and in what
// order.
TEST(PageSelection, ReadsPagesAndRangesAndRefusesTheRest)
{
    struct Good {
        const char* text;
        std::vector<unsigned> pages;
        unsigned onward;
    };
    // Pages come back sorted and without duplicates: "6,2,4-5,2" gives 2, 4, 5, 6. An open range
    // is kept as its first page in onward, because the parser does not know the page count, and it
    // absorbs later pages: "1,3-,5" gives pages {1} and onward 3. Pages count from 1, so an onward
    // of 0 can mean that there is no open range.
    const Good goods[] = {
        {"2", {2}, 0},
        {"2,4-6", {2, 4, 5, 6}, 0},
        {"6,2,4-5,2", {2, 4, 5, 6}, 0},
        {"9-", {}, 9},
        {"1,3-,5", {1}, 3},
    };
    for (const Good& good : goods) {
        SCOPED_TRACE(good.text);
        PageChoice choice;
        std::string error;
        ASSERT_TRUE(voralix::parsePageSelection(good.text, &choice, &error)) << error;
        EXPECT_EQ(choice.pages, good.pages);
        EXPECT_EQ(choice.onward, good.onward);
    }
    // Refused are page 0, empty items, descending ranges, ranges without a start, spaces, and
    // numbers that do not fit a 32-bit unsigned. Each refusal must also leave a message that
    // mentions the page selection.
    for (const char* bad : {"", "0", "2,", ",2", "6-4", "a", "1-2-3", "-3", "2 ,3", "1-99999999999"}) {
        SCOPED_TRACE(bad);
        PageChoice choice;
        std::string error;
        EXPECT_FALSE(voralix::parsePageSelection(bad, &choice, &error));
        EXPECT_NE(error.find("page selection"), std::string::npos) << error;
    }
}

TEST(PageSelection, ANameThatExistsIsANameBracketsAndAll)
{
    vrxtest::TempDir dir;
    // Both files must exist before the rows run, since the split depends on what is in the folder.
    vrxtest::write_tiff(dir.file("scan.tif"), page(30));
    vrxtest::write_tiff(dir.file("odd[2].tif"), page(30));
    struct Row {
        std::string argument;
        bool split;
        std::string path;
        std::string selection;
    };
    // An argument that names an existing file stays whole, so odd[2].tif is not split.
    // odd[2].tif[1] names no file, so only its last bracket pair is taken as the selection.
    // Without a split, path is still set to the whole argument and selection is empty.
    const Row rows[] = {
        {dir.file("scan.tif[2,4-6]"), true, dir.file("scan.tif"), "2,4-6"},
        {dir.file("odd[2].tif"), false, dir.file("odd[2].tif"), ""},
        {dir.file("odd[2].tif[1]"), true, dir.file("odd[2].tif"), "1"},
        {dir.file("scan.tif"), false, dir.file("scan.tif"), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argument);
        std::string path, selection;
        EXPECT_EQ(voralix::splitPageSelection(row.argument, &path, &selection), row.split);
        EXPECT_EQ(path, row.path);
        EXPECT_EQ(selection, row.selection);
    }
}

TEST(PageSelection, TurnsAreQuarterTurnsClockwise)
{
    // Turns are reduced to 0 through 270: -90 becomes 270 and 450 becomes 90.
    const std::pair<const char*, unsigned> goods[] = {{"0", 0}, {"90", 90}, {"180", 180}, {"270", 270},
                                                      {"-90", 270}, {"450", 90}, {"-270", 90}};
    for (const auto& [text, degrees] : goods) {
        // Starts at 1, which is no quarter turn, so the row for "0" passes only if parseTurn
        // really wrote its result.
        unsigned got = 1;
        EXPECT_TRUE(voralix::parseTurn(text, &got)) << text;
        EXPECT_EQ(got, degrees) << text;
    }
    // A leading minus is accepted but a leading plus is not, and whole degrees must be a multiple
    // of 90.
    for (const char* bad : {"", "45", "90.0", "ninety", "+90", "--90"}) {
        unsigned got = 0;
        EXPECT_FALSE(voralix::parseTurn(bad, &got)) << bad;
    }
}

// The /Rotate entry of each page of the PDF; 0 where it has none.
std::vector<int> pageTurns(const std::string& pdf)
{
    std::vector<int> turns;
    for (int object : vrxtest::pdf_page_objects(pdf)) {
        const std::string text = vrxtest::pdf_object_text(pdf, object);
        const std::size_t at = text.find("/Rotate ");
        // Skips the 8 characters of "/Rotate "; std::stoi then stops at the first character after
        // the number, so the rest of the object's text does no harm.
        turns.push_back(at == std::string::npos ? 0 : std::stoi(text.substr(at + 8)));
    }
    return turns;
}

// Adobe Deflate strips are zlib streams, which PDF reads with FlateDecode, so such a page can be
// carried over without being coded again.
vrxtest::TiffPage deflatePage(uint32_t width)
{
    return page(width, 8, COMPRESSION_ADOBE_DEFLATE);
}

TEST(PageChoices, LeftOutPagesAreNotMergedAndTurnsBecomeRotateOverUnchangedData)
{
    vrxtest::TempDir dir;
    const std::string four = dir.file("four.tif");
    const std::string two = dir.file("two.tif");
    const std::string one = dir.file("one.tif");
    vrxtest::write_tiff(four, {deflatePage(31), deflatePage(32), deflatePage(33), deflatePage(34)});
    vrxtest::write_tiff(two, {deflatePage(41), deflatePage(42)});
    vrxtest::write_tiff(one, {page(51, 1, COMPRESSION_CCITTFAX4)});

    Request request;
    request.inputs = {four, two, one};
    request.pdfPath = dir.file("out.pdf");
    PageChoice fromFour;
    std::string error;
    ASSERT_TRUE(voralix::parsePageSelection("2,4", &fromFour, &error)) << error;
    // Turns are keyed by the page number in the input, counted from 1, not by the place in the
    // selection or in the PDF.
    fromFour.turns[4] = 90;
    fromFour.turns[1] = 180;  // a turn of a page left out changes nothing
    PageChoice allOfTwo;
    allOfTwo.turnAll = 270;
    allOfTwo.turns[2] = 180;  // added to the turn of every page
    request.pageChoices = {fromFour, allOfTwo};  // the third input: as it is

    const Outcome outcome = voralix::convert(request);
    ASSERT_EQ(outcome.status, Status::Converted) << outcome.reason;
    EXPECT_EQ(outcome.pages, 5u);
    std::string report;
    EXPECT_EQ(vrxtest::qpdf_check(request.pdfPath, &report), 0) << report;
    EXPECT_EQ(pageWidths(request.pdfPath), (std::vector<int>{32, 34, 41, 42, 51}));
    // Page 4 of the first file has its own 90. The second file's pages both get 270, and its page
    // 2 adds 180: 450, reduced to 90.
    EXPECT_EQ(pageTurns(request.pdfPath), (std::vector<int>{0, 90, 270, 90, 0}));

    // Every page's stored data is the input's own strip, byte for byte.
    const std::vector<vrxtest::PdfImage> images = vrxtest::pdf_images(request.pdfPath);
    // Must stop the test on a mismatch, because the loop below indexes the five sources by image
    // number.
    ASSERT_EQ(images.size(), 5u);
    // Directories count from 0 here while selections count from 1, so pages 2 and 4 of the first
    // file are directories 1 and 3.
    const std::pair<std::string, unsigned> sources[] = {{four, 1}, {four, 3}, {two, 0}, {two, 1}, {one, 0}};
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vrxtest::pdf_stream_raw(request.pdfPath, images[i].object),
                  vrxtest::read_raw_strip(sources[i].first, sources[i].second, 0));
    }
}

// A page the engine would refuse does not matter once it is left out.
TEST(PageChoices, ARefusedPageLeftOutDoesNotFailItsFile)
{
    vrxtest::TempDir dir;
    const std::string mixed = dir.file("mixed.tif");
    vrxtest::write_tiff(mixed, {pipelinetest::refusedPage(31), page(32), pipelinetest::refusedPage(33), page(34)});
    Request request;
    request.inputs = {mixed};
    request.pdfPath = dir.file("out.pdf");
    PageChoice choice;
    ASSERT_TRUE(voralix::parsePageSelection("2,4", &choice, nullptr));
    request.pageChoices = {choice};
    const Outcome outcome = voralix::convert(request);
    // Plain Converted is expected, not ConvertedWithOmissions: pages the person left out do not
    // count as omissions.
    ASSERT_EQ(outcome.status, Status::Converted) << outcome.reason;
    EXPECT_EQ(pageWidths(request.pdfPath), (std::vector<int>{32, 34}));
}

TEST(PageChoices, AChosenPageTheFileLacksIsNamedAndLeavesTheFileOut)
{
    vrxtest::TempDir dir;
    const std::string three = dir.file("three.tif");
    const std::string other = dir.file("other.tif");
    vrxtest::write_tiff(three, {page(31), page(32), page(33)});
    vrxtest::write_tiff(other, {page(41)});
    // "2,5" mixes a page that exists with one that does not, and "4-" starts just past the last of
    // 3 pages. Either way the whole file is left out, page 2 included.
    for (const char* selection : {"2,5", "4-"}) {
        SCOPED_TRACE(selection);
        Request request;
        request.inputs = {three, other};
        request.pdfPath = dir.file("out.pdf");
        // Lets the run go on to the other input, so a PDF is still written and the status reports
        // the omission.
        request.keepGoing = true;
        PageChoice choice;
        ASSERT_TRUE(voralix::parsePageSelection(selection, &choice, nullptr));
        // The single choice applies to the first input only; the second is merged whole.
        request.pageChoices = {choice};
        const Outcome outcome = voralix::convert(request);
        ASSERT_EQ(outcome.status, Status::ConvertedWithOmissions) << outcome.reason;
        ASSERT_EQ(outcome.leftOut.size(), 1u);
        EXPECT_EQ(outcome.leftOut[0].input, three);
        EXPECT_NE(outcome.leftOut[0].reason.find(three + " has 3 pages"), std::string::npos)
            << outcome.leftOut[0].reason;
        EXPECT_EQ(pageWidths(request.pdfPath), (std::vector<int>{41}));
    }
    // An open range from the last page takes just that one.
    Request request;
    request.inputs = {three};
    request.pdfPath = dir.file("out.pdf");
    PageChoice last;
    ASSERT_TRUE(voralix::parsePageSelection("3-", &last, nullptr));
    request.pageChoices = {last};
    const Outcome outcome = voralix::convert(request);
    ASSERT_EQ(outcome.status, Status::Converted) << outcome.reason;
    EXPECT_EQ(pageWidths(request.pdfPath), (std::vector<int>{33}));
}

}  // namespace
