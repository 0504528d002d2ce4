// Whole documents: which directories become pages and in what order, pages
// of different kinds side by side, and byte-for-byte repeatable output.
#include <regex>

#include "e2e_helpers.h"

namespace {

using namespace e2e;

// A small gray page whose width identifies it in the PDF.
TiffPage page_of_width(uint32_t width)
{
    return pattern_page(width, 12, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, width);
}

TiffPage numbered(uint32_t width, uint16_t page, uint16_t total)
{
    TiffPage p = page_of_width(width);
    p.page_number = std::make_pair(page, total);
    return p;
}

TiffPage subfile(uint32_t width, uint32_t type)
{
    TiffPage p = page_of_width(width);
    p.subfile_type = type;
    return p;
}

// The image widths of the PDF's pages, in page order.
std::vector<uint32_t> page_widths(const std::string& pdf)
{
    std::vector<uint32_t> widths;
    if (pdf_page_count(pdf) == 0)
        return widths;  // pdfimages refuses a document without pages
    for (const auto& im : pdf_images(pdf))
        widths.push_back(im.width);
    return widths;
}

struct OrderCase {
    std::string name;
    std::vector<TiffPage> directories;
    std::vector<uint32_t> widths;  // expected page order, by width
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class PageOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PageOrder, PagesComeInPageNumberOrderWithoutNonPages)
{
    const OrderCase& oc = GetParam();
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    write_tiff(tiff, oc.directories);
    const Conversion conv = convert(pdf, tiff);
    ASSERT_EQ(conv.result, 0) << conv.errors;
    expect_pdf_structure(pdf, tiff);
    EXPECT_EQ(page_widths(pdf), oc.widths);
    // Each page shows its own directory's pixels.
    for (size_t k = 0; k < oc.widths.size(); ++k) {
        for (size_t d = 0; d < oc.directories.size(); ++d)
            if (oc.directories[d].width == oc.widths[k])
                expect_rendered(pdf, static_cast<int>(k) + 1, oracle_page_rgb(tiff, static_cast<unsigned>(d)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Directories, PageOrder,
    ::testing::Values(
        OrderCase{"untagged_in_file_order", {page_of_width(20), page_of_width(21), page_of_width(22)}, {20, 21, 22}},
        OrderCase{"page_numbers_out_of_order_and_a_reduced_resolution_image",
                  {numbered(31, 3, 0), subfile(10, FILETYPE_REDUCEDIMAGE), numbered(32, 1, 0), numbered(33, 2, 0)},
                  {32, 33, 31}},
        // Equal sort keys keep their directory order.
        OrderCase{"equal_page_numbers_keep_directory_order",
                  {numbered(40, 1, 0), numbered(41, 0, 0), numbered(42, 1, 0), numbered(43, 1, 0), numbered(44, 1, 0)},
                  {41, 40, 42, 43, 44}},
        OrderCase{"total_below_page_number_sorts_as_total", {numbered(50, 5, 3), numbered(51, 4, 0)}, {50, 51}},
        OrderCase{"subfile_types",
                  {page_of_width(60), subfile(61, FILETYPE_REDUCEDIMAGE), subfile(62, FILETYPE_MASK),
                   subfile(63, FILETYPE_PAGE), subfile(64, FILETYPE_PAGE | FILETYPE_REDUCEDIMAGE), subfile(65, 0),
                   subfile(66, FILETYPE_PAGE | FILETYPE_MASK)},
                  {60, 63, 64, 65, 66}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

// A file whose directories are all reduced-resolution copies or masks has
// no page: a PDF with an empty page tree is no document a reader shows, so
// none is written, an earlier one stays, and the check refuses it as well.
TEST(NoPage, IsRefusedAndTheEarlierPdfStays)
{
    const std::vector<std::vector<TiffPage>> files = {
        {subfile(70, FILETYPE_REDUCEDIMAGE)},
        {subfile(70, FILETYPE_REDUCEDIMAGE), subfile(71, FILETYPE_MASK)},
        {subfile(72, FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)},
    };
    for (const std::vector<TiffPage>& directories : files) {
        TempDir dir;
        const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
        write_tiff(tiff, directories);
        write_file(pdf, {'o', 'l', 'd'});
        const Conversion conv = convert(pdf, tiff);
        EXPECT_EQ(conv.result, 1);
        EXPECT_NE(conv.errors.find("No page to convert in " + tiff), std::string::npos) << conv.errors;
        EXPECT_EQ(read_file(pdf), (std::vector<uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"in.tif", "out.pdf"}));
        EXPECT_EQ(vrx_check_tiff(tiff.c_str(), nullptr), 1);
    }
}

// A file cut short after its first page still points to its second
// directory: the conversion and the check name that page instead of
// passing over the rest of the document.
TEST(CutShort, IsRefusedNamingThePageThatCannotBeRead)
{
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    write_tiff(tiff, {page_of_width(20), page_of_width(21), page_of_width(22)});
    std::vector<uint8_t> bytes = read_file(tiff);
    const auto u16 = [&bytes](size_t at) { return static_cast<uint32_t>(bytes.at(at) | bytes.at(at + 1) << 8); };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const size_t first = u32(4);
    const size_t second = u32(first + 2 + 12 * u16(first));
    ASSERT_GT(second, first);
    bytes.resize(second);
    write_file(tiff, bytes);

    const Conversion conv = convert(pdf, tiff);
    EXPECT_EQ(conv.result, 1);
    EXPECT_NE(conv.errors.find("Can't read the directory of " + tiff + ", page 2"), std::string::npos) << conv.errors;
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"in.tif"}));
    EXPECT_EQ(vrx_check_tiff(tiff.c_str(), nullptr), 1);
}

TEST(MixedDocument, EveryPageKindSideBySideRendersRight)
{
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    // Pages with extra objects (palette, transfer functions, ICC) and tiled
    // pages (two objects per tile) between plain ones shift every later
    // object number.
    TiffPage palette = palette_page(45, 30, 8);
    palette.transfer = {make_transfer_table(8, 2.2)};
    TiffPage icc = pattern_page(37, 23, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW);
    icc.icc_profile = make_icc_profile("RGB ");
    TiffPage g4 = bilevel_page(203, 97, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
    g4.orientation = 6;
    TiffPage jpeg = pattern_page(64, 48, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG);
    jpeg.jpeg_rgb_input = true;
    jpeg.rows_per_strip = 16;
    TiffPage tiled_palette = palette_page(72, 40, 4);
    tiled_palette.tile_width = tiled_palette.tile_length = 16;
    tiled_palette.transfer = {make_transfer_table(4, 1.8)};
    tiled_palette.x_resolution = tiled_palette.y_resolution = 72;
    tiled_palette.resolution_unit = RESUNIT_INCH;
    TiffPage rgb3 = pattern_page(30, 20, 8, 3, PHOTOMETRIC_RGB);
    rgb3.transfer = {make_transfer_table(8, 2.0), make_transfer_table(8, 2.2), make_transfer_table(8, 2.4)};
    TiffPage tiled_icc = pattern_page(40, 33, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE);
    tiled_icc.tile_width = tiled_icc.tile_length = 16;
    tiled_icc.icc_profile = make_icc_profile("GRAY");
    tiled_icc.x_resolution = tiled_icc.y_resolution = 72;
    tiled_icc.resolution_unit = RESUNIT_INCH;
    const TiffPage deflate = pattern_page(40, 25, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE);
    const std::vector<TiffPage> pages = {palette, icc, g4, jpeg, tiled_palette, rgb3, tiled_icc, deflate};
    write_tiff(tiff, pages);

    const Conversion conv = convert(pdf, tiff);
    ASSERT_EQ(conv.result, 0) << conv.errors;
    expect_pdf_structure(pdf, tiff);
    for (unsigned k = 0; k < pages.size(); ++k) {
        SCOPED_TRACE(k + 1);
        const bool lossy = pages[k].compression == COMPRESSION_JPEG;
        expect_rendered(pdf, static_cast<int>(k) + 1, oracle_page_rgb(tiff, k), lossy ? 16 : 0, lossy ? 1.0 : 0.0);
    }
    EXPECT_EQ(pdf_images(pdf).size(), 6u + 5 * 3 + 3 * 3);
}

// The document with its dates (in the information dictionary and the XMP
// stream) and identifier blanked out.
std::string without_dates_and_id(const std::string& pdf)
{
    std::string text = file_text(pdf);
    text = std::regex_replace(text, std::regex("/(CreationDate|ModDate) \\(D:[0-9]{14}\\)"), "/$1 (D:)");
    // The XMP metadata stream repeats them.
    text = std::regex_replace(text, std::regex("<xmp:(CreateDate|ModifyDate)>[-0-9T:]{19}<"), "<xmp:$1><");
    text = std::regex_replace(text, std::regex("/ID\\[<[0-9A-F]{32}><[0-9A-F]{32}>\\]"), "/ID[]");
    return text;
}

std::string identifier(const std::string& pdf)
{
    std::smatch m;
    const std::string text = file_text(pdf);
    if (!std::regex_search(text, m, std::regex("/ID\\[<([0-9A-F]{32})><([0-9A-F]{32})>\\]")))
        return "";
    EXPECT_EQ(m[1], m[2]) << "the two halves of the identifier differ";
    return m[1];
}

TEST(Determinism, SameInputGivesTheSameBytes)
{
    TempDir dir;
    const std::string tiff = dir.file("in.tif");
    std::vector<TiffPage> pages = {bilevel_page(203, 97, PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW),
                                   alpha_page(41, 27, 3, EXTRASAMPLE_UNASSALPHA), palette_page(45, 30, 4)};
    pages[0].date_time = "2024:01:02 03:04:05";
    write_tiff(tiff, pages);
    const std::string a = dir.file("a.pdf"), b = dir.file("other-name.pdf");
    ASSERT_EQ(convert(a, tiff).result, 0);
    ASSERT_EQ(convert(b, tiff).result, 0);
    EXPECT_TRUE(read_file(a) == read_file(b)) << "two conversions of one dated input differ";
    // The date is the first page's, though the later pages have none.
    EXPECT_NE(file_text(a).find("/CreationDate (D:20240102030405)"), std::string::npos);
}

TEST(Determinism, UndatedInputDiffersAtMostInDatesAndIdentifier)
{
    TempDir dir;
    const std::string tiff = dir.file("in.tif");
    write_tiff(tiff, {pattern_page(37, 23, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS)});
    const std::string a = dir.file("a.pdf"), b = dir.file("b.pdf");
    ASSERT_EQ(convert(a, tiff).result, 0);
    ASSERT_EQ(convert(b, tiff).result, 0);
    EXPECT_EQ(without_dates_and_id(a), without_dates_and_id(b));
}

TEST(Determinism, DifferentDocumentsGetDifferentIdentifiers)
{
    TempDir dir;
    TiffPage page = pattern_page(37, 23, 8, 3, PHOTOMETRIC_RGB);
    page.date_time = "2024:01:02 03:04:05";
    TiffPage changed = page;
    changed.pixels[100] ^= 1;  // one sample differs
    write_tiff(dir.file("a.tif"), page);
    write_tiff(dir.file("b.tif"), changed);
    ASSERT_EQ(convert(dir.file("a.pdf"), dir.file("a.tif")).result, 0);
    ASSERT_EQ(convert(dir.file("b.pdf"), dir.file("b.tif")).result, 0);
    const std::string ia = identifier(dir.file("a.pdf")), ib = identifier(dir.file("b.pdf"));
    ASSERT_FALSE(ia.empty());
    ASSERT_FALSE(ib.empty());
    EXPECT_NE(ia, ib);
}

}  // namespace
