// Pages larger than a band of rows are decoded, converted and compressed
// band by band. Each page here is several bands tall on one thread, its
// rows different across every seam, in each family of sample conversion:
// it must look exactly like the TIFF's own decoded pixels, and its PDF must
// be byte for byte the PDF of the page done whole at once (on several
// threads these pages fit one band). Pages larger than the bands of two
// threads give the same bytes as well.
#include <cmath>
#include <functional>

#include "e2e_helpers.h"

namespace {

using namespace e2e;

enum class Look {
    rgba_reader,    // libtiff's RGBA reader
    alpha_unassoc,  // decoded samples composited onto white
    alpha_assoc,
    cmyk_samples,   // the decoded CMYK samples, rendered in CMYK
    lab_samples,    // the stream's samples: L* as stored, a* and b* unsigned
    deep_samples,   // the streams' 16-bit samples: colours, and alpha in the soft mask
};

struct BandCase {
    std::string name;
    std::function<TiffPage()> make;
    Look look = Look::rgba_reader;
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

TiffPage with(TiffPage p, const std::function<void(TiffPage&)>& change)
{
    change(p);
    return p;
}

// On one thread a band holds 4 MiB of decoded rows: every page below is
// 9 to 13 MiB decoded, so three or four bands.
std::vector<BandCase> band_cases()
{
    const uint16_t rgb = PHOTOMETRIC_RGB, black = PHOTOMETRIC_MINISBLACK;
    const auto strips = [](uint32_t rows) { return [rows](TiffPage& p) { p.rows_per_strip = rows; }; };
    std::vector<BandCase> c;
    // Bands of whole strips, and rows read one by one from a single strip.
    c.push_back({"rgb_lzw_strips", [=] { return with(pattern_page(1500, 2100, 8, 3, rgb, COMPRESSION_LZW), strips(16)); }});
    c.push_back({"rgb_lzw_one_strip", [=] { return pattern_page(1500, 2100, 8, 3, rgb, COMPRESSION_LZW); }});
    // Strips that do not divide a band's rows.
    c.push_back({"gray_packbits_uneven_strips",
                 [=] { return with(pattern_page(3100, 3000, 8, 1, black, COMPRESSION_PACKBITS), strips(333)); }});
    // Depths below 8 bits: no prediction, chunks of bytes that cut rows.
    c.push_back({"gray4_lzw_strips",
                 [=] { return with(pattern_page(5001, 4000, 4, 1, black, COMPRESSION_LZW), strips(64)); }});
    c.push_back({"gray2_miniswhite_one_strip",
                 [=] { return pattern_page(7001, 5000, 2, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW); }});
    // One-bit data re-encoded with Group 4, row by row.
    c.push_back({"bilevel_lzw_one_strip", [=] { return bilevel_page(9000, 9000, black, COMPRESSION_LZW); }});
    c.push_back({"bilevel_packbits_strips",
                 [=] { return with(bilevel_page(9000, 9000, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS), strips(100)); }});
    // Alpha composited and extra samples dropped, band by band.
    c.push_back({"rgba_unassociated_strips", [=] {
                     return with(alpha_page(1300, 1900, 3, EXTRASAMPLE_UNASSALPHA), [](TiffPage& p) {
                         p.compression = COMPRESSION_LZW;
                         p.rows_per_strip = 7;
                     });
                 }, Look::alpha_unassoc});
    c.push_back({"rgba_associated_one_strip", [=] {
                     return with(alpha_page(1300, 1900, 3, EXTRASAMPLE_ASSOCALPHA),
                                 [](TiffPage& p) { p.compression = COMPRESSION_LZW; });
                 }, Look::alpha_assoc});
    c.push_back({"gray_alpha_unassociated_strips", [=] {
                     return with(alpha_page(2500, 2000, 1, EXTRASAMPLE_UNASSALPHA), strips(30));
                 }, Look::alpha_unassoc});
    c.push_back({"rgb_unspecified_extra_dropped", [=] {
                     return with(alpha_page(1300, 1900, 3, EXTRASAMPLE_UNSPECIFIED), strips(50));
                 }});
    // Separate planes: strip rows of every plane, or each plane's single
    // strip read straight through.
    c.push_back({"planar_rgb_strips", [=] {
                     return with(pattern_page(1500, 2100, 8, 3, rgb, COMPRESSION_LZW), [](TiffPage& p) {
                         p.planar = PLANARCONFIG_SEPARATE;
                         p.rows_per_strip = 5;
                     });
                 }});
    c.push_back({"planar_rgb_one_strip_per_plane", [=] {
                     return with(pattern_page(1500, 2100, 8, 3, rgb, COMPRESSION_LZW),
                                 [](TiffPage& p) { p.planar = PLANARCONFIG_SEPARATE; });
                 }});
    c.push_back({"planar_rgba_unassociated", [=] {
                     return with(alpha_page(1300, 1900, 3, EXTRASAMPLE_UNASSALPHA), [](TiffPage& p) {
                         p.planar = PLANARCONFIG_SEPARATE;
                         p.compression = COMPRESSION_LZW;
                         p.rows_per_strip = 9;
                     });
                 }, Look::alpha_unassoc});
    // Palettes.
    c.push_back({"palette8_lzw_strips", [=] {
                     return with(palette_page(3000, 3200, 8), [](TiffPage& p) {
                         p.compression = COMPRESSION_LZW;
                         p.rows_per_strip = 40;
                     });
                 }});
    c.push_back({"palette4_one_strip", [=] { return palette_page(5001, 4000, 4); }});
    // CMYK, YCbCr through libtiff's RGBA rendering, Lab made unsigned.
    c.push_back({"cmyk_lzw_strips", [=] {
                     return with(pattern_page(1600, 1700, 8, 4, PHOTOMETRIC_SEPARATED, COMPRESSION_LZW), strips(20));
                 }, Look::cmyk_samples});
    c.push_back({"ycbcr_strips", [=] {
                     return with(pattern_page(1300, 2000, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_LZW), [](TiffPage& p) {
                         p.ycbcr_subsampling = std::array<uint16_t, 2>{1, 1};
                         p.rows_per_strip = 16;
                     });
                 }});
    c.push_back({"lab_one_strip", [=] { return pattern_page(1500, 2100, 8, 3, PHOTOMETRIC_CIELAB, COMPRESSION_LZW); },
                 Look::lab_samples});
    // Samples of more than 8 bits: 16-bit ones swapped, narrower ones
    // growing as they are scaled, alpha read again for the soft mask.
    c.push_back({"gray16_lzw_strips", [=] { return with(pattern_page(2000, 2100, 16, 1, black, COMPRESSION_LZW), strips(16)); },
                 Look::deep_samples});
    c.push_back({"gray12_one_strip", [=] { return pattern_page(2400, 2000, 12, 1, black, COMPRESSION_LZW); },
                 Look::deep_samples});
    c.push_back({"rgb48_alpha_strips", [=] {
                     return with(pattern_page(1000, 1500, 16, 4, rgb, COMPRESSION_LZW), [](TiffPage& p) {
                         p.extra_samples = {EXTRASAMPLE_UNASSALPHA};
                         p.rows_per_strip = 30;
                     });
                 }, Look::deep_samples});
    return c;
}

std::vector<uint8_t> converted_on(const std::string& tiff, const std::string& pdf, unsigned threads)
{
    vrx_options options{};
    options.threads = threads;
    TiffMessageCapture capture;
    EXPECT_EQ(_tiff_pdf_with(pdf.c_str(), tiff.c_str(), &options), 0) << capture.all_errors();
    return file_exists(pdf) ? read_file(pdf) : std::vector<uint8_t>{};
}

class BandedPage : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandedPage, LooksLikeTheTiffAndHasTheBytesOfThePageDoneWhole)
{
    const BandCase& tc = GetParam();
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf"), other = dir.file("other.pdf");
    TiffPage page = tc.make();
    // A date of its own, or the PDF carries the time of the conversion.
    page.date_time = "2024:05:06 07:08:09";
    write_tiff(tiff, page);

    // Two threads: a band of 32 MiB holds the whole page.
    const std::vector<uint8_t> whole = converted_on(tiff, other, 2);
    const std::vector<uint8_t> one_thread = converted_on(tiff, pdf, 1);
    ASSERT_FALSE(one_thread.empty());
    EXPECT_TRUE(whole == one_thread) << "the page in bands differs from the page done whole";
    expect_pdf_structure(pdf, tiff);

    switch (tc.look) {
    case Look::rgba_reader:
        expect_rendered(pdf, 1, oracle_page_rgb(tiff, 0));
        break;
    case Look::alpha_unassoc:
        expect_rendered(pdf, 1, composite_on_white(read_decoded_samples(tiff, 0), AlphaKind::unassociated));
        break;
    case Look::alpha_assoc:
        expect_rendered(pdf, 1, composite_on_white(read_decoded_samples(tiff, 0), AlphaKind::associated));
        break;
    case Look::cmyk_samples:
        expect_rendered(pdf, 1, samples_to_raster(read_decoded_samples(tiff, 0)), 0, 256, RenderColor::cmyk);
        break;
    case Look::lab_samples: {
        // mupdf renders Lab only roughly: the samples themselves are compared.
        const Samples stored = read_decoded_samples(tiff, 0);
        const std::vector<uint8_t> data = pdf_stream_decoded(pdf, image_object(pdf));
        ASSERT_EQ(data.size(), stored.values.size());
        size_t first_wrong = data.size();
        for (size_t i = 0; i < data.size() && first_wrong == data.size(); ++i)
            if (data[i] != (i % 3 == 0 ? stored.values[i] : (stored.values[i] ^ 0x80)))
                first_wrong = i;
        EXPECT_EQ(first_wrong, data.size()) << "first wrong sample in row " << first_wrong / (size_t(3) * stored.width);
        break;
    }
    case Look::deep_samples: {
        const Samples stored = read_decoded_samples(tiff, 0);
        const bool alpha = !page.extra_samples.empty();
        const uint16_t colours = static_cast<uint16_t>(stored.channels - (alpha ? 1 : 0));
        const double top = double((1u << page.bits) - 1);
        // Samples [first, first + count) of every pixel, 16-bit, high byte first.
        auto expected = [&](uint16_t first, uint16_t count) {
            std::vector<uint8_t> out;
            out.reserve(size_t(stored.width) * stored.height * count * 2);
            for (size_t p = 0; p < size_t(stored.width) * stored.height; ++p)
                for (uint16_t c = first; c < first + count; ++c) {
                    const long v = std::lround(stored.values[p * stored.channels + c] * 65535.0 / top);
                    out.push_back(static_cast<uint8_t>(v >> 8));
                    out.push_back(static_cast<uint8_t>(v & 0xFF));
                }
            return out;
        };
        const int image = image_object(pdf);
        EXPECT_TRUE(pdf_stream_decoded(pdf, image) == expected(0, colours));
        // The soft mask comes after the image and its length.
        if (alpha) {
            EXPECT_TRUE(pdf_stream_decoded(pdf, image + 2) == expected(colours, 1));
        }
        break;
    }
    }
}

// On two threads a band holds 32 MiB, on eight 64 MiB: a page of 36 MB is
// two bands on two threads (strips decoded on the workers, chunks
// compressed on them, band after band) and one band on eight.
TEST(BandedPages, OnTwoThreadsGiveTheBytesOfThePageDoneWhole)
{
    const struct {
        const char* name;
        uint32_t rows_per_strip;
    } cases[] = {{"strips", 48}, {"one_strip", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
        TiffPage page = pattern_page(6000, 6000, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW);
        page.rows_per_strip = c.rows_per_strip;
        page.date_time = "2024:05:06 07:08:09";
        write_tiff(tiff, page);
        const std::vector<uint8_t> two = converted_on(tiff, pdf, 2);
        ASSERT_FALSE(two.empty());
        EXPECT_TRUE(converted_on(tiff, pdf, 8) == two) << "two bands differ from one";
        EXPECT_TRUE(converted_on(tiff, pdf, 1) == two) << "bands of 4 MiB differ from bands of 32 MiB";
        std::string report;
        EXPECT_EQ(qpdf_check(pdf, &report), 0) << report;
    }
}

INSTANTIATE_TEST_SUITE_P(Families, BandedPage, ::testing::ValuesIn(band_cases()),
                         [](const ::testing::TestParamInfo<BandCase>& info) { return info.param.name; });

}  // namespace
