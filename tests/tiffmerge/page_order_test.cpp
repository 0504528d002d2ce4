// Page numbers: every page directory gets the next number, tagged in its
// input or not, so the conversion's sort keeps merge order; non-page
// directories stay unnumbered; the PDF's pages follow the list whatever
// merges ran before and however many pages there are.
#include "merge_helpers.h"
#include "merge_private.h"
#include <sstream>

#include "pdfengine.h"
#include "process.h"
#include "tiff_messages.h"
#include "tiff_oracle.h"

namespace mergetest {
namespace {

using vrxtest::TiffPage;

TiffPage numbered(TiffPage p, uint16_t page, uint16_t total)
{
    p.page_number = std::make_pair(page, total);
    return p;
}

TiffPage subfile(TiffPage p, uint32_t type)
{
    p.subfile_type = type;
    return p;
}

// Which output directories the conversion takes as pages, in its order.
std::vector<unsigned> converted_order(const std::string& merged)
{
    std::vector<unsigned> order;
    for (const vrxtest::TiffDirectoryInfo& d : vrxtest::pdf_page_order(vrxtest::list_directories(merged)))
        order.push_back(d.directory);
    return order;
}

struct OrderCase {
    const char* name;
    std::vector<std::vector<TiffPage>> inputs;
    std::vector<std::pair<int, int>> page_numbers;  // per output directory; (-1, -1): none
    std::vector<unsigned> pages;                     // output directories that are pages, in order
};

const TiffPage plain = gray_page(16, 16, 1);

const OrderCase order_cases[] = {
    {"untagged_then_tagged",
     {{plain, plain}, {numbered(plain, 0, 2), numbered(plain, 1, 2)}},
     {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
     {0, 1, 2, 3}},
    // The input's own numbers would put this page first; merge order wins.
    {"tagged_with_high_numbers_then_untagged",
     {{numbered(plain, 7, 12)}, {plain, plain}, {numbered(plain, 0, 1)}},
     {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
     {0, 1, 2, 3}},
    {"reduced_resolution_and_mask_stay_non_pages",
     {{plain, subfile(plain, FILETYPE_REDUCEDIMAGE)}, {numbered(plain, 3, 0), subfile(plain, FILETYPE_MASK)},
      {subfile(plain, FILETYPE_PAGE)}},
     {{0, 0}, {-1, -1}, {1, 0}, {-1, -1}, {2, 0}},
     {0, 2, 4}},
    // A reduced-resolution image that carries a PageNumber is still no page.
    {"numbered_reduced_resolution_image",
     {{plain, subfile(numbered(plain, 1, 2), FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)}, {plain}},
     {{0, 0}, {-1, -1}, {1, 0}},
     {0, 2}},
};

class PageOrder : public MergeTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(PageOrder, PagesSortInMergeOrder)
{
    const OrderCase& c = GetParam();
    std::vector<std::string> inputs;
    for (size_t i = 0; i < c.inputs.size(); ++i)
        inputs.push_back(fixture("in" + std::to_string(i) + ".tif", c.inputs[i]));
    const std::string out = file("out.tif");
    EXPECT_EQ(merge_files(out, inputs), std::vector<int>(inputs.size(), 0));
    ASSERT_EQ(directory_count(out), c.page_numbers.size());
    for (unsigned d = 0; d < c.page_numbers.size(); ++d)
        EXPECT_EQ(Directory(out, d).page_number(), c.page_numbers[d]) << "directory " << d;
    EXPECT_EQ(converted_order(out), c.pages);
}

INSTANTIATE_TEST_SUITE_P(Mixes, PageOrder, ::testing::ValuesIn(order_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each merge numbers its own pages from 0: what ran before in the process
// does not reach the page numbers or the page order.
TEST_F(MergeTest, EachMergeNumbersItsPagesFromZero)
{
    const std::string a = fixture("a.tif", {plain, numbered(plain, 5, 6)});
    const std::string b = fixture("b.tif", {plain});
    const std::string first = file("first.tif");
    const std::string second = file("second.tif");
    ASSERT_EQ(merge_files(first, {a}), (std::vector<int>{0}));
    ASSERT_EQ(merge_files(second, {b, a}), (std::vector<int>{0, 0}));
    EXPECT_EQ(Directory(first, 0).page_number(), std::make_pair(0, 0));
    EXPECT_EQ(Directory(first, 1).page_number(), std::make_pair(1, 0));
    EXPECT_EQ(Directory(second, 0).page_number(), std::make_pair(0, 0));
    EXPECT_EQ(Directory(second, 1).page_number(), std::make_pair(1, 0));
    EXPECT_EQ(Directory(second, 2).page_number(), std::make_pair(2, 0));
    EXPECT_EQ(converted_order(second), (std::vector<unsigned>{0, 1, 2}));
}

// A document of many one-row bilevel pages, page i being 8 + i % 13 pixels
// wide at 72 pixels per inch: its PDF page i is as many points wide, so the
// page widths show the page order.
uint32_t numbered_width(uint32_t page)
{
    return 8 + page % 13;
}

void write_many_pages(const std::string& path, uint32_t pages)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w8");
    ASSERT_NE(tif, nullptr);
    const uint8_t row[4] = {0xA5, 0x5A, 0xA5, 0x5A};
    for (uint32_t i = 0; i < pages; ++i) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, numbered_width(i));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 72.0);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        ASSERT_EQ(TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(row), 2), 2);
        ASSERT_EQ(TIFFWriteDirectory(tif), 1);
    }
    TIFFClose(tif);
}

// Page widths in points, in PDF page order, from pdfinfo.
std::vector<int> pdf_page_widths(const std::string& pdf, int pages)
{
    const vrxtest::ProcessResult r =
        vrxtest::run_process({"pdfinfo", "-f", "1", "-l", std::to_string(pages), pdf}, 300);
    EXPECT_TRUE(r.exited_with(0)) << r.describe();
    std::vector<int> widths;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t size = line.find(" size: ");
        if (line.compare(0, 5, "Page ") == 0 && size != std::string::npos)
            widths.push_back(std::atoi(line.c_str() + size + 7));
    }
    return widths;
}

void expect_pages_in_list_order(const std::string& merged, const std::string& pdf, uint32_t pages)
{
    vrxtest::TiffMessageCapture messages;
    ASSERT_EQ(_tiff_pdf(pdf.c_str(), merged.c_str()), 0) << messages.all_errors();
    const std::vector<int> widths = pdf_page_widths(pdf, static_cast<int>(pages));
    ASSERT_EQ(widths.size(), pages);
    size_t wrong = 0, first_wrong = 0;
    for (uint32_t i = 0; i < pages; ++i) {
        if (widths[i] != static_cast<int>(numbered_width(i)) && wrong++ == 0)
            first_wrong = i;
    }
    EXPECT_EQ(wrong, 0u) << "first misplaced PDF page: " << first_wrong + 1;
}

// A dialog that has converted before leaves the counter high; a later
// document longer than the numbers left must still come out in list order,
// and so must the next one.
TEST_F(MergeTest, PageOrderIsTheListOrderWhateverEarlierMergesLeft)
{
    const uint32_t long_document = 32770;
    const std::string small = fixture("small.tif", {plain, plain, plain});
    const std::string many = file("many.tif");
    ASSERT_NO_FATAL_FAILURE(write_many_pages(many, long_document));

    tiffmerge::pageNum = 0x7FFF - 3;  // as earlier conversions of the run left it
    const std::string first = file("first.tif");
    ASSERT_EQ(merge_files(first, {small}), (std::vector<int>{0}));
    EXPECT_EQ(converted_order(first), (std::vector<unsigned>{0, 1, 2}));

    const std::string second = file("second.tif");
    ASSERT_EQ(merge_files(second, {many}), (std::vector<int>{0}));
    ASSERT_NO_FATAL_FAILURE(expect_pages_in_list_order(second, file("second.pdf"), long_document));
}

}  // namespace
}  // namespace mergetest
