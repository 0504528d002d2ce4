// Every kind of untiled page converted end to end: the PDF is clean, its page
// is as large as the image at its resolution, it renders exactly like the
// TIFF's own decoded pixels (within a stated tolerance for JPEG), and Group 4,
// Deflate and JPEG data are passed through where the page allows it.
#include <functional>

#include "e2e_helpers.h"

namespace {

using namespace e2e;

// How the expected page is obtained.
enum class Look {
    rgba_reader,    // libtiff's RGBA reader, orientation applied
    alpha_unassoc,  // decoded samples composited onto white (unassociated)
    alpha_assoc,    // the same for associated alpha
    cmyk_samples,   // the decoded CMYK samples, rendered by mupdf in CMYK
};

// What the image stream must hold.
enum class Data {
    reencoded,     // anything the encoder made (checked by rendering)
    stored_strip,  // exactly the stored bytes of strip 0
    reversed_strip,// strip 0 with every byte's bit order reversed (fill order 2)
    joined_jpeg,   // one complete JPEG stream of the whole image
};

// Entries below fill this by position, so the member order is part of the table's format and a new
// member belongs at the end with a default. `make` is a function, so a page is built when its own
// test runs and not when the table is.
struct UntiledCase {
    std::string name;
    std::function<TiffPage()> make;
    Look look = Look::rgba_reader;
    std::string encoding;  // pdfimages: ccitt, image (Flate), jpeg
    Data data = Data::reencoded;
    // Takes effect in two places, the rendering comparison of rgba_reader cases and the decoding
    // of a joined JPEG stream. The alpha and CMYK comparisons ignore it, so raising it there
    // changes nothing.
    int tolerance = 0;
    // 8-bit samples differ by at most 255, so the default of 256 is beyond reach; the JPEG cases
    // set 1.0 or 2.0 instead.
    double mean_limit = 256;
};

// Takes the page by value and returns the changed copy. The change runs after the page builder has
// finished and so overrides what the builder set, as palette8_lzw does with the compression.
TiffPage with(TiffPage p, const std::function<void(TiffPage&)>& change)
{
    change(p);
    return p;
}

// Each name becomes part of a gtest test name, so it must be unique and hold only letters, digits
// and underscores. The builders run long after this function has returned, which is why they
// capture its locals by copy and not by reference.
std::vector<UntiledCase> untiled_cases()
{
    const uint16_t white = PHOTOMETRIC_MINISWHITE, black = PHOTOMETRIC_MINISBLACK, rgb = PHOTOMETRIC_RGB;
    std::vector<UntiledCase> c;
    // Bilevel pages: Group 4 in one strip is copied, anything else becomes Group 4.
    c.push_back({"g4_one_strip_miniswhite", [=] { return bilevel_page(203, 97, white, COMPRESSION_CCITTFAX4); },
                 Look::rgba_reader, "ccitt", Data::stored_strip});
    // Here a 0 sample is black, yet the strip is still expected byte for byte. The polarity
    // therefore has to be expressed outside the data, and the exact rendering comparison would
    // show an inverted page.
    c.push_back({"g4_one_strip_minisblack", [=] { return bilevel_page(203, 97, black, COMPRESSION_CCITTFAX4); },
                 Look::rgba_reader, "ccitt", Data::stored_strip});
    // PDF reads CCITT data from the high bit of each byte, so the stored bytes cannot go in as
    // they are: 0x01 has to become 0x80.
    c.push_back({"g4_fill_order_2",
                 [=] { return with(bilevel_page(203, 97, white, COMPRESSION_CCITTFAX4), [](TiffPage& p) { p.fill_order = 2; }); },
                 Look::rgba_reader, "ccitt", Data::reversed_strip});
    // 97 rows at 20 a strip give five strips, the last of 17 rows. Each Group 4 strip is coded
    // from its own imaginary white line, so putting the strips end to end would not make one valid
    // stream.
    c.push_back({"g4_several_strips",
                 [=] { return with(bilevel_page(203, 97, white, COMPRESSION_CCITTFAX4), [](TiffPage& p) { p.rows_per_strip = 20; }); },
                 Look::rgba_reader, "ccitt"});
    // Noise grows beyond the raw size under Group 4, so the encoder writes
    // its output in several pieces.
    c.push_back({"g4_noise_several_strips",
                 [=] { return with(bilevel_page(640, 400, black, COMPRESSION_CCITTFAX4, true), [](TiffPage& p) { p.rows_per_strip = 100; }); },
                 Look::rgba_reader, "ccitt"});
    // One strip, but no stored bytes are demanded. The name "ccitt" covers Group 3 as well as
    // Group 4, so this entry does not prove which of the two was written.
    c.push_back({"g3_one_strip", [=] { return bilevel_page(203, 97, white, COMPRESSION_CCITTFAX3); },
                 Look::rgba_reader, "ccitt"});
    c.push_back({"bilevel_lzw", [=] { return bilevel_page(150, 61, black, COMPRESSION_LZW); }, Look::rgba_reader, "ccitt"});
    // 101 pixels fill 12 bytes and 5 bits of a 13th, which leaves 3 padding bits. With the low bit
    // first, the padding sits in the high bits of the last byte until the bits are reversed.
    c.push_back({"bilevel_none_fill_order_2",
                 [=] { return with(bilevel_page(101, 33, white, COMPRESSION_NONE), [](TiffPage& p) { p.fill_order = 2; }); },
                 Look::rgba_reader, "ccitt"});
    c.push_back({"bilevel_packbits_several_strips",
                 [=] { return with(bilevel_page(150, 61, white, COMPRESSION_PACKBITS), [](TiffPage& p) { p.rows_per_strip = 16; }); },
                 Look::rgba_reader, "ccitt"});
    // A one-bit Deflate page passed through stays Flate data.
    c.push_back({"bilevel_deflate_one_strip", [=] { return bilevel_page(150, 61, black, COMPRESSION_ADOBE_DEFLATE); },
                 Look::rgba_reader, "image", Data::stored_strip});

    // Gray pages.
    c.push_back({"gray2_none", [=] { return pattern_page(45, 30, 2, 1, black); }, Look::rgba_reader, "image"});
    // 45 samples of 4 bits take 22.5 bytes, so each row ends with half a byte of padding that must
    // not show up as a pixel.
    c.push_back({"gray4_packbits", [=] { return pattern_page(45, 30, 4, 1, black, COMPRESSION_PACKBITS); }, Look::rgba_reader, "image"});
    c.push_back({"gray4_miniswhite", [=] { return pattern_page(45, 30, 4, 1, white); }, Look::rgba_reader, "image"});
    // 40 rows at 9 a strip give five strips, the last of only 4 rows.
    c.push_back({"gray8_lzw_strips",
                 [=] { return with(pattern_page(61, 40, 8, 1, black, COMPRESSION_LZW), [](TiffPage& p) { p.rows_per_strip = 9; }); },
                 Look::rgba_reader, "image"});
    c.push_back({"gray8_miniswhite_lzw", [=] { return pattern_page(61, 40, 8, 1, white, COMPRESSION_LZW); }, Look::rgba_reader, "image"});
    c.push_back({"gray8_lzw_predictor2",
                 [=] { return with(pattern_page(61, 40, 8, 1, black, COMPRESSION_LZW), [](TiffPage& p) { p.predictor = 2; }); },
                 Look::rgba_reader, "image"});
    c.push_back({"gray8_deflate_one_strip", [=] { return pattern_page(61, 40, 8, 1, black, COMPRESSION_ADOBE_DEFLATE); },
                 Look::rgba_reader, "image", Data::stored_strip});
    // The older Deflate compression value marks the same zlib data as the Adobe one, so the strip
    // can be copied just the same.
    c.push_back({"gray8_old_deflate_one_strip", [=] { return pattern_page(61, 40, 8, 1, black, COMPRESSION_DEFLATE); },
                 Look::rgba_reader, "image", Data::stored_strip});
    // The stored bytes are differences between neighbours: samples 10, 12, 15 are stored as 10, 2,
    // 3. Copying them is right only if the PDF declares the predictor too; otherwise the exact
    // rendering comparison fails.
    c.push_back({"gray8_deflate_predictor2_one_strip",
                 [=] { return with(pattern_page(61, 40, 8, 1, black, COMPRESSION_ADOBE_DEFLATE), [](TiffPage& p) { p.predictor = 2; }); },
                 Look::rgba_reader, "image", Data::stored_strip});
    // Six strips, each a complete zlib stream of its own, so they cannot simply be appended to one
    // another to form one Flate stream.
    c.push_back({"gray8_deflate_several_strips",
                 [=] { return with(pattern_page(61, 40, 8, 1, black, COMPRESSION_ADOBE_DEFLATE), [](TiffPage& p) { p.rows_per_strip = 7; }); },
                 Look::rgba_reader, "image"});

    // RGB pages.
    c.push_back({"rgb_none", [=] { return pattern_page(37, 23, 8, 3, rgb); }, Look::rgba_reader, "image"});
    c.push_back({"rgb_lzw_strips",
                 [=] { return with(pattern_page(37, 23, 8, 3, rgb, COMPRESSION_LZW), [](TiffPage& p) { p.rows_per_strip = 7; }); },
                 Look::rgba_reader, "image"});
    c.push_back({"rgb_packbits", [=] { return pattern_page(37, 23, 8, 3, rgb, COMPRESSION_PACKBITS); }, Look::rgba_reader, "image"});
    // With three samples a pixel the difference is taken to the same colour of the previous pixel,
    // three bytes back, so the PDF needs the right number of colours beside the predictor.
    c.push_back({"rgb_deflate_predictor2_one_strip",
                 [=] { return with(pattern_page(37, 23, 8, 3, rgb, COMPRESSION_ADOBE_DEFLATE), [](TiffPage& p) { p.predictor = 2; }); },
                 Look::rgba_reader, "image", Data::stored_strip});
    c.push_back({"rgb_deflate_several_strips",
                 [=] { return with(pattern_page(37, 23, 8, 3, rgb, COMPRESSION_ADOBE_DEFLATE), [](TiffPage& p) { p.rows_per_strip = 4; }); },
                 Look::rgba_reader, "image"});

    // Alpha composited onto white.
    c.push_back({"rgba_unassociated", [=] { return alpha_page(41, 27, 3, EXTRASAMPLE_UNASSALPHA); }, Look::alpha_unassoc, "image"});
    // Associated colours are already multiplied by alpha, so only the white share is added. Colour
    // 100 at alpha 51 is stored as 20 and becomes 20 + 204 = 224; multiplying again would give 4 +
    // 204 = 208. Unassociated data stores the 100 and needs the multiplication.
    c.push_back({"rgba_associated", [=] { return alpha_page(41, 27, 3, EXTRASAMPLE_ASSOCALPHA); }, Look::alpha_assoc, "image"});
    // The fourth sample has no declared meaning, so the colours must come through without being
    // blended with white.
    c.push_back({"rgb_unspecified_extra_dropped", [=] { return alpha_page(41, 27, 3, EXTRASAMPLE_UNSPECIFIED); },
                 Look::rgba_reader, "image"});
    c.push_back({"rgba_unassociated_lzw_strips",
                 [=] { return with(alpha_page(41, 27, 3, EXTRASAMPLE_UNASSALPHA), [](TiffPage& p) { p.compression = COMPRESSION_LZW; p.rows_per_strip = 5; }); },
                 Look::alpha_unassoc, "image"});
    c.push_back({"gray_alpha_unassociated", [=] { return alpha_page(41, 27, 1, EXTRASAMPLE_UNASSALPHA); }, Look::alpha_unassoc, "image"});
    c.push_back({"gray_alpha_associated", [=] { return alpha_page(41, 27, 1, EXTRASAMPLE_ASSOCALPHA); }, Look::alpha_assoc, "image"});

    // Separate planes.
    c.push_back({"planar_rgb_strips",
                 [=] { return with(pattern_page(37, 23, 8, 3, rgb, COMPRESSION_LZW), [](TiffPage& p) { p.planar = PLANARCONFIG_SEPARATE; p.rows_per_strip = 5; }); },
                 Look::rgba_reader, "image"});
    // Strip 0 holds the red plane alone, so one strip a plane is still not a whole image, and the
    // colours have to be interleaved.
    c.push_back({"planar_rgb_one_strip_per_plane",
                 [=] { return with(pattern_page(37, 23, 8, 3, rgb), [](TiffPage& p) { p.planar = PLANARCONFIG_SEPARATE; }); },
                 Look::rgba_reader, "image"});
    // 27 rows at 4 a strip make seven strips a plane, 28 in all, numbered plane after plane: the
    // alpha of the first rows is in strip 21, not in strip 3.
    c.push_back({"planar_rgba_unassociated",
                 [=] { return with(alpha_page(41, 27, 3, EXTRASAMPLE_UNASSALPHA), [](TiffPage& p) { p.planar = PLANARCONFIG_SEPARATE; p.rows_per_strip = 4; }); },
                 Look::alpha_unassoc, "image"});
    c.push_back({"planar_rgba_associated",
                 [=] { return with(alpha_page(41, 27, 3, EXTRASAMPLE_ASSOCALPHA), [](TiffPage& p) { p.planar = PLANARCONFIG_SEPARATE; }); },
                 Look::alpha_assoc, "image"});

    // Palettes.
    // A one-bit palette page is bilevel data and becomes Group 4 as well.
    c.push_back({"palette1", [=] { return palette_page(45, 30, 1); }, Look::rgba_reader, "ccitt"});
    c.push_back({"palette2", [=] { return palette_page(45, 30, 2); }, Look::rgba_reader, "image"});
    c.push_back({"palette4", [=] { return palette_page(45, 30, 4); }, Look::rgba_reader, "image"});
    c.push_back({"palette8_lzw", [=] { return with(palette_page(45, 30, 8), [](TiffPage& p) { p.compression = COMPRESSION_LZW; }); },
                 Look::rgba_reader, "image"});
    // TIFF colour maps are meant to hold 16-bit values, but some hold 0 to 255. Taking the high
    // byte turns 51400 into 200, but would turn an 8-bit 200 into 0, so such a map has to be
    // recognised; libtiff's RGBA reader does so when no entry exceeds 255.
    c.push_back({"palette8_eight_bit_valued_map", [=] { return palette_page(45, 30, 8, true); }, Look::rgba_reader, "image"});
    c.push_back({"palette4_eight_bit_valued_map", [=] { return palette_page(45, 30, 4, true); }, Look::rgba_reader, "image"});

    // CMYK: mupdf converts CMYK to RGB naively, so the page is rendered in
    // CMYK and compared with the stored samples.
    c.push_back({"cmyk_none", [=] { return pattern_page(40, 30, 8, 4, PHOTOMETRIC_SEPARATED); }, Look::cmyk_samples, "image"});
    c.push_back({"cmyk_lzw_strips",
                 [=] { return with(pattern_page(40, 30, 8, 4, PHOTOMETRIC_SEPARATED, COMPRESSION_LZW), [](TiffPage& p) { p.rows_per_strip = 6; p.inkset = INKSET_CMYK; }); },
                 Look::cmyk_samples, "image"});

    // YCbCr without JPEG goes through the RGBA reader.
    c.push_back({"ycbcr_none",
                 [=] { return with(pattern_page(40, 30, 8, 3, PHOTOMETRIC_YCBCR), [](TiffPage& p) { p.ycbcr_subsampling = std::array<uint16_t, 2>{1, 1}; }); },
                 Look::rgba_reader, "image"});

    // At 1x1 subsampling the chroma planes are as large as the luma plane, so each plane has the
    // same five strips, the last of 2 rows.
    c.push_back({"ycbcr_planar",
                 [=] { return with(pattern_page(40, 30, 8, 3, PHOTOMETRIC_YCBCR), [](TiffPage& p) { p.ycbcr_subsampling = std::array<uint16_t, 2>{1, 1}; p.planar = PLANARCONFIG_SEPARATE; p.rows_per_strip = 7; }); },
                 Look::rgba_reader, "image"});

    // JPEG strips joined into one stream. libtiff decodes each strip on its
    // own while the joined stream is decoded as one, so chroma upsampling at
    // the strip borders differs by a few levels.
    auto jpeg = [](uint32_t w, uint32_t h, uint16_t samples, uint16_t photometric, uint32_t rps) {
        TiffPage p = pattern_page(w, h, 8, samples, photometric, COMPRESSION_JPEG);
        p.jpeg_rgb_input = photometric == PHOTOMETRIC_YCBCR;
        // libtiff wants a multiple of the JPEG block row unless one strip holds the whole image:
        // 16 rows for YCbCr at its default 2x2 subsampling, 8 for gray and RGB. New cases must
        // keep to this or the file cannot be written.
        p.rows_per_strip = rps;
        return p;
    };
    c.push_back({"jpeg_ycbcr_five_strips", [=] { return jpeg(96, 80, 3, PHOTOMETRIC_YCBCR, 16); }, Look::rgba_reader, "jpeg",
                 Data::joined_jpeg, 16, 1.0});
    // Even a single strip is not compared as a stored strip: libtiff normally keeps the tables in
    // a tag of their own, so the strip alone is not a complete JPEG stream.
    c.push_back({"jpeg_ycbcr_one_strip", [=] { return jpeg(96, 80, 3, PHOTOMETRIC_YCBCR, 80); }, Look::rgba_reader, "jpeg",
                 Data::joined_jpeg, 16, 1.0});
    // 150 rows are nine strips of 16 and one of 6. The joined stream has to declare 150 rows, not
    // 160, or the decoded size no longer matches.
    c.push_back({"jpeg_ycbcr_ten_strips_partial_last", [=] { return jpeg(50, 150, 3, PHOTOMETRIC_YCBCR, 16); }, Look::rgba_reader,
                 "jpeg", Data::joined_jpeg, 16, 1.0});
    // Tiny images: the joined stream (tables, headers, markers) is longer
    // than the decoded pixels.
    c.push_back({"jpeg_tiny_one_strip", [=] { return jpeg(16, 16, 3, PHOTOMETRIC_YCBCR, 16); }, Look::rgba_reader, "jpeg",
                 Data::joined_jpeg, 16, 2.0});
    // Each strip is a single 8x8 block, and the whole image decodes to just 512 bytes.
    c.push_back({"jpeg_tiny_gray_eight_strips", [=] { return jpeg(8, 64, 1, black, 8); }, Look::rgba_reader, "jpeg",
                 Data::joined_jpeg, 16, 2.0});
    c.push_back({"jpeg_rgb_six_strips", [=] { return jpeg(64, 48, 3, rgb, 8); }, Look::rgba_reader, "jpeg", Data::joined_jpeg, 16, 1.0});
    c.push_back({"jpeg_gray_three_strips", [=] { return jpeg(64, 40, 1, black, 16); }, Look::rgba_reader, "jpeg", Data::joined_jpeg, 16, 1.0});
    return c;
}

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of UntiledCase;
// without it a failing case would be printed as raw bytes.
void PrintTo(const UntiledCase& c, std::ostream* os) { *os << c.name; }

class UntiledPage : public ::testing::TestWithParam<UntiledCase> {};

// The expected pixels are read back from the TIFF that was written, not taken from the page in
// memory, so both sides of the comparison start from the same file. Looks and stream bytes are
// checked separately because a re-encoded page can render correctly although its data should have
// been passed through.
TEST_P(UntiledPage, ConvertsToAPageThatLooksLikeTheTiff)
{
    const UntiledCase& tc = GetParam();
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    const TiffPage page = tc.make();
    write_tiff(tiff, page);

    const Conversion conv = convert(pdf, tiff);
    ASSERT_EQ(conv.result, 0) << conv.errors;
    expect_pdf_structure(pdf, tiff);

    const auto images = pdf_images(pdf);
    // Fatal because images[0] is used from here on. Pages of many strips or planes must also end
    // up as a single image.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].encoding, tc.encoding);
    EXPECT_EQ(images[0].width, page.width);
    EXPECT_EQ(images[0].height, page.height);

    switch (tc.look) {
    case Look::rgba_reader:
        expect_rendered(pdf, 1, oracle_page_rgb(tiff, 0), tc.tolerance, tc.mean_limit);
        break;
    case Look::alpha_unassoc:
        expect_rendered(pdf, 1, composite_on_white(read_decoded_samples(tiff, 0), AlphaKind::unassociated));
        break;
    case Look::alpha_assoc:
        expect_rendered(pdf, 1, composite_on_white(read_decoded_samples(tiff, 0), AlphaKind::associated));
        break;
    case Look::cmyk_samples:
        // Compared in CMYK with zero tolerance, so no colour conversion can hide or cause a
        // difference.
        expect_rendered(pdf, 1, samples_to_raster(read_decoded_samples(tiff, 0)), 0, 256, RenderColor::cmyk);
        break;
    }

    const int object = images[0].object;
    switch (tc.data) {
    case Data::reencoded:
        break;
    case Data::stored_strip:
        EXPECT_EQ(pdf_stream_raw(pdf, object), read_raw_strip(tiff, 0, 0)) << "stream is not the stored strip";
        break;
    case Data::reversed_strip:
        EXPECT_EQ(pdf_stream_raw(pdf, object), reverse_bits(read_raw_strip(tiff, 0, 0)))
            << "stream is not the stored strip with reversed bit order";
        break;
    case Data::joined_jpeg: {
        const auto stream = pdf_stream_raw(pdf, object);
        // Fatal, since the end marker is read at size() - 2, which would wrap around on an empty
        // stream.
        ASSERT_GE(stream.size(), 4u);
        // A complete JPEG stream starts with the marker FF D8 and ends with FF D9, so leftover
        // bytes after the last strip also fail here.
        EXPECT_EQ(stream[0], 0xFF);
        EXPECT_EQ(stream[1], 0xD8);
        EXPECT_EQ(stream[stream.size() - 2], 0xFF);
        EXPECT_EQ(stream[stream.size() - 1], 0xD9);
        try {
            const Raster decoded = decode_jpeg(stream);
            Raster expected = drop_alpha(decode_rgba_stored(tiff, 0));
            if (decoded.channels == 1)
                expected = [&] {
                    Raster g = make_raster(expected.width, expected.height, 1);
                    // The expected raster has three equal channels for a gray page, so the first
                    // of each triple is enough: gray pixel 5 comes from byte 15.
                    for (size_t i = 0; i < g.pixels.size(); ++i)
                        g.pixels[i] = expected.pixels[i * 3];
                    return g;
                }();
            // This decodes the stream apart from the PDF renderer, which separates a bad joined
            // stream from a page that is merely drawn wrongly. Only the tolerance applies here,
            // not the mean limit.
            const RasterDiff d = compare_rasters(decoded, expected, tc.tolerance);
            EXPECT_TRUE(d.same) << "joined JPEG stream: " << d.report;
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        break;
    }
    }
}

// The case name replaces gtest's running index, giving
// Kinds/UntiledPage.ConvertsToAPageThatLooksLikeTheTiff/palette1, so filters stay valid when
// entries are added or moved.
INSTANTIATE_TEST_SUITE_P(Kinds, UntiledPage, ::testing::ValuesIn(untiled_cases()),
                         [](const ::testing::TestParamInfo<UntiledCase>& info) { return info.param.name; });

}  // namespace
