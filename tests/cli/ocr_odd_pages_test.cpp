// Text recognition on pages of odd size and resolution, as a hostile file
// would have them: every one converts, quietly (no diagnostics of the
// recogniser's own on the terminal), with its image data as without text
// recognition; a page too large to recognise is written without text and
// named in a warning.
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "case_name.h"
#include "patterns.h"
#include "pdf_check.h"
#include "program.h"
#include "tiff_fixture.h"
#include "text_lines.h"
#include "tiff_patch.h"

namespace clitest {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The lines a run wrote to its standard error but the one naming the PDF.
std::vector<std::string> said_beyond_the_pdf(const std::string& err)
{
    std::vector<std::string> lines = vrxtest::text_lines(err);
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.rfind("voralix-convert: wrote ", 0) == 0; }),
                lines.end());
    return lines;
}

struct OddPage {
    const char* why;
    uint32_t width, height;
    uint16_t bits;  // 1: Group 4, 8: gray in LZW
    float x_dpi, y_dpi;
    // The warning the page gets, or none.
    const char* warning;
};
CLITEST_PRINTS_AS_WHY(OddPage)

class OddPageRecognised : public ::testing::TestWithParam<OddPage> {};

TEST_P(OddPageRecognised, ConvertsQuietlyWithItsImageUnchanged)
{
    const OddPage& c = GetParam();
    vrxtest::TempDir dir;
    const std::string tiff = dir.file("odd.tif");
    vrxtest::TiffPage page;
    page.width = c.width;
    page.height = c.height;
    page.bits = c.bits;
    page.x_resolution = page.y_resolution = 300;
    page.resolution_unit = RESUNIT_INCH;
    if (c.bits == 1) {
        page.photometric = PHOTOMETRIC_MINISWHITE;
        page.compression = COMPRESSION_CCITTFAX4;
        page.pixels = vrxtest::pack_samples(vrxtest::make_text_bilevel(c.width, c.height, 7), 1);
    } else {
        page.compression = COMPRESSION_LZW;
        page.pixels = vrxtest::pack_samples(vrxtest::make_pattern(c.width, c.height, 1, 8, 7), 8);
    }
    vrxtest::write_tiff(tiff, page);
    // Values a RATIONAL cannot hold, as some writers store them.
    vrxtest::patch_first_ifd_float(tiff, TIFFTAG_XRESOLUTION, c.x_dpi);
    vrxtest::patch_first_ifd_float(tiff, TIFFTAG_YRESOLUTION, c.y_dpi);

    const std::string plain = dir.file("plain.pdf"), searchable = dir.file("searchable.pdf");
    const vrxtest::ProcessResult without = runConvert({"-v", "-o", plain, tiff});
    ASSERT_TRUE(without.exited_with(0)) << without.describe();
    const vrxtest::ProcessResult with = runConvert({"-v", "--ocr", "-o", searchable, tiff});
    ASSERT_TRUE(with.exited_with(0)) << with.describe();
    // The recognition adds nothing to what the run says (the file's own
    // oddities are reported alike), but the one warning, naming the file
    // and the page.
    std::vector<std::string> said = said_beyond_the_pdf(with.err);
    const auto warning =
        std::find_if(said.begin(), said.end(), [](const std::string& l) { return contains(l, "cannot be recognised"); });
    if (c.warning == nullptr) {
        EXPECT_EQ(warning, said.end()) << with.err;
    } else {
        ASSERT_NE(warning, said.end()) << with.err;
        EXPECT_TRUE(contains(*warning, tiff + ", page 1")) << *warning;
        EXPECT_TRUE(contains(*warning, c.warning)) << *warning;
        said.erase(warning);
    }
    EXPECT_EQ(said, said_beyond_the_pdf(without.err)) << with.err;
    std::string report;
    EXPECT_EQ(vrxtest::qpdf_check(searchable, &report), 0) << report;
    const auto before = vrxtest::pdf_images(plain), after = vrxtest::pdf_images(searchable);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(vrxtest::pdf_stream_raw(plain, before[0].object) ==
                vrxtest::pdf_stream_raw(searchable, after[0].object));
}

constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Pages, OddPageRecognised,
    ::testing::Values(OddPage{"one pixel", 1, 1, 8, 300, 300, nullptr},
                      OddPage{"two by two in black and white", 2, 2, 1, 300, 300, nullptr},
                      OddPage{"wide and short", 200000, 20, 1, 300, 300, nullptr},
                      OddPage{"tall and thin in gray", 20, 200000, 8, 300, 300, nullptr},
                      OddPage{"beyond any reduction", 300000, 16, 1, 300, 300, "too large to recognise"},
                      OddPage{"resolution zero", 64, 64, 8, 0, 0, nullptr},
                      OddPage{"resolution of a billion", 64, 64, 1, 1e9f, 1e9f, nullptr},
                      OddPage{"resolution not a number", 64, 64, 8, not_a_number, not_a_number, nullptr},
                      OddPage{"resolutions far apart", 400, 300, 1, 300, 0.5f, nullptr},
                      OddPage{"fax resolution", 1728, 1143, 1, 204, 98, nullptr}),
    CaseName());

}  // namespace
}  // namespace clitest
