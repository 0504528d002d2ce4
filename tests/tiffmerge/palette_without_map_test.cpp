// Palette pages without a colour map are merged as gray pages, at every bit
// depth, with a warning; libtiff alone refuses the 1-, 2- and 4-bit ones.
#include "merge_settings.h"
#include "merge_helpers.h"
#include "merge_private.h"
#include "patterns.h"
#include "pdf_check.h"
#include "tiff_messages.h"
#include "tiff_patch.h"

namespace mergetest {
namespace {

// Writes a gray page at a chosen bit depth, then changes the photometric tag in a copy of that
// file, which leaves a palette page with no colour map. The merged copy must come out as
// min-is-black with the samples of the untouched gray file. The parameter also picks the stored or
// the decoded route.
struct PaletteCase {
    uint16_t bits;
    bool decoded;  // through the decode routines instead of the stored copy
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter of a
// failing case.
void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.bits << (c.decoded ? " decoded" : " stored"); }

class PaletteWithoutMap : public MergeTest, public ::testing::WithParamInterface<PaletteCase> {};

TEST_P(PaletteWithoutMap, IsMergedAsGrayWithAWarning)
{
    const PaletteCase& c = GetParam();
    vrxtest::TiffPage page = gray_page(24, 10, 3, COMPRESSION_LZW);
    // Depth and pixels must change together: a row of 24 samples takes 3 bytes at 1 bit but 12 at
    // 4 bits.
    page.bits = c.bits;
    page.pixels = vrxtest::pack_samples(vrxtest::make_pattern(24, 10, 1, c.bits, 3), c.bits);
    const std::string gray = fixture("gray.tif", {page});
    const std::string in = file("in.tif");
    // The patch alters the file in place, so it works on a copy and gray.tif stays as the
    // reference for the samples.
    vrxtest::write_file(in, vrxtest::read_file(gray));
    vrxtest::patch_first_ifd_value(in, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    vrxtest::decode_every_directory(c.decoded);

    vrxtest::TiffMessageCapture messages;
    const std::string out = file("out.tif");
    ASSERT_EQ(merge_files(out, {in}), (std::vector<int>{0})) << messages.all_errors();
    // The message counts images from 1, while the page is directory 0.
    EXPECT_TRUE(messages.has_warning("image 1 has a palette but no color map, assuming gray"));
    ASSERT_EQ(directory_count(out), 1u);
    {
        Directory d(out, 0);
        ASSERT_TRUE(d.ok());
        EXPECT_EQ(d.u16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISBLACK);
        EXPECT_FALSE(d.has(TIFFTAG_COLORMAP));
    }
    expect_same_samples(out, 0, gray, 0);
}

INSTANTIATE_TEST_SUITE_P(BitDepths, PaletteWithoutMap,
                         ::testing::Values(PaletteCase{1, false}, PaletteCase{2, false}, PaletteCase{4, false},
                                           PaletteCase{8, false}, PaletteCase{4, true}, PaletteCase{8, true}),
                         [](const auto& info) {
                             return "bits_" + std::to_string(info.param.bits) +
                                    (info.param.decoded ? "_decoded" : "_stored");
                         });

}  // namespace
}  // namespace mergetest
