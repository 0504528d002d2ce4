// What the PDF says about a page besides its pixels: filter parameters,
// decode arrays, ICC profiles, transfer functions, calibrated and Lab colour
// spaces, the document information and the file's first and last bytes.
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "e2e_helpers.h"

namespace {

using namespace e2e;

// The number N of the first "N 0 R" after key in an object's text, or -1.
int reference_after(const std::string& text, const std::string& key)
{
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return -1;
    // The key must end right before the number, as in "/GS1 ". From "/GS1 12 0 R" atoi takes 12
    // and stops at the space. A key followed by something other than a number gives 0, so callers
    // that require more than 0 catch both failures.
    return std::atoi(text.c_str() + at + key.size());
}

// The numbers of the array that follows key ("/Matrix [ 1 2 3 ]").
std::vector<double> array_after(const std::string& text, const std::string& key)
{
    std::vector<double> values;
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return values;
    // Both brackets are looked for from the key onward. If the key's value is not an array, a
    // later entry's array is taken instead, so the key has to be one that holds an array.
    const size_t open = text.find('[', at), close = text.find(']', at);
    if (open == std::string::npos || close == std::string::npos)
        return values;
    std::istringstream in(text.substr(open + 1, close - open - 1));
    // The classic locale keeps the point as the decimal sign, whatever the global locale says.
    in.imbue(std::locale::classic());
    // Reading ends at the first thing that is not a number. An absent key yields an empty list,
    // which expect_numbers_near then rejects by its size.
    for (double v; in >> v;)
        values.push_back(v);
    return values;
}

void expect_numbers_near(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance)
{
    // The sizes must agree before the loop, which indexes both lists. A failure here leaves only
    // this function; the calling test runs on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "entry " << i;
}

// The directory has to be declared first: members are initialised in the order of declaration, and
// both paths are made from it.
struct Converted {
    TempDir dir;
    std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
};

// Writes the pages, converts them and requires a clean PDF.
void convert_pages(Converted& c, const std::vector<TiffPage>& pages)
{
    write_tiff(c.tiff, pages);
    const Conversion conv = convert(c.pdf, c.tiff);
    // ASSERT only returns from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    // Otherwise they would go on to examine a PDF that may not exist.
    ASSERT_EQ(conv.result, 0) << conv.errors;
    expect_pdf_structure(c.pdf, c.tiff);
}

std::string image_dictionary(const std::string& pdf, int page = 1)
{
    return pdf_object_text(pdf, image_object(pdf, page));
}

TEST(DeflatePassThrough, PredictorTwoCarriesMatchingDecodeParms)
{
    for (uint16_t samples : {1, 3}) {
        SCOPED_TRACE(samples);
        Converted c;
        TiffPage p = pattern_page(53, 21, 8, samples, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB,
                                  COMPRESSION_ADOBE_DEFLATE);
        // Predictor 2 stores each sample as its difference from the one to its left. The strip is
        // passed on in that form, so the PDF must tell the reader to undo it.
        p.predictor = 2;
        ASSERT_NO_FATAL_FAILURE(convert_pages(c, {p}));
        const std::string dict = image_dictionary(c.pdf);
        EXPECT_TRUE(contains(dict, "/Predictor 2")) << dict;
        EXPECT_TRUE(contains(dict, "/Colors " + std::to_string(samples))) << dict;
        // Columns counts pixels, not bytes: it is 53 for the RGB page too, where a row takes 159
        // bytes.
        EXPECT_TRUE(contains(dict, "/Columns 53")) << dict;
        EXPECT_TRUE(contains(dict, "/DecodeParms")) << dict;
        // Equal bytes show that the strip was copied and not compressed again. Comparing with
        // strip 0 alone relies on the whole image lying in that strip.
        EXPECT_EQ(pdf_stream_raw(c.pdf, image_object(c.pdf)), read_raw_strip(c.tiff, 0, 0));
        expect_rendered(c.pdf, 1, oracle_page_rgb(c.tiff, 0));
    }
}

TEST(DeflatePassThrough, WithoutPredictorHasNoDecodeParms)
{
    Converted c;
    ASSERT_NO_FATAL_FAILURE(convert_pages(c, {pattern_page(53, 21, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE)}));
    const std::string dict = image_dictionary(c.pdf);
    EXPECT_TRUE(contains(dict, "/Filter /FlateDecode")) << dict;
    // Without a predictor the strip needs no parameters; a predictor announced here would make the
    // reader add up samples that are not differences.
    EXPECT_FALSE(contains(dict, "/DecodeParms")) << dict;
}

TEST(BilevelPage, BlackIs1OnlyForMinIsBlack)
{
    for (uint16_t photometric : {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISBLACK}) {
        // The LZW page must end as Group 4 data too, which /K -1 stands for, so both inputs are
        // held to the same dictionary.
        for (uint16_t compression : {COMPRESSION_CCITTFAX4, COMPRESSION_LZW}) {
            SCOPED_TRACE(std::to_string(photometric) + "/" + std::to_string(compression));
            Converted c;
            ASSERT_NO_FATAL_FAILURE(convert_pages(c, {bilevel_page(80, 30, photometric, compression)}));
            const std::string dict = image_dictionary(c.pdf);
            EXPECT_TRUE(contains(dict, "/CCITTFaxDecode")) << dict;
            EXPECT_TRUE(contains(dict, "/K -1")) << dict;
            // Fax decoding gives 0 for black unless BlackIs1 is true. Min-is-white data codes its
            // 1 bits as black, and the default 0 is black in a gray space. In min-is-black data
            // the 1 bits are white, so they have to come out as 1.
            EXPECT_EQ(contains(dict, "/BlackIs1 true"), photometric == PHOTOMETRIC_MINISBLACK) << dict;
            // A Decode array on top of BlackIs1 would invert the page a second time. The bracket
            // in the search text keeps /DecodeParms from matching.
            EXPECT_FALSE(contains(dict, "/Decode [")) << dict;
        }
    }
}

TEST(GrayPage, MinIsWhiteReencodedGetsInvertingDecodeArray)
{
    Converted c;
    ASSERT_NO_FATAL_FAILURE(convert_pages(c, {pattern_page(30, 20, 8, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW)}));
    // With [1 0] sample 0 is shown as white and 255 as black, so min-is-white samples look right
    // without being inverted.
    expect_numbers_near(array_after(image_dictionary(c.pdf), "/Decode"), {1, 0}, 0);
}

TEST(IccProfile, CarriedAsIccBasedWithAlternateAndRaisesVersion)
{
    struct Kind {
        uint16_t samples, photometric;
        // An ICC colour space signature has four characters, hence the trailing space in "RGB ".
        const char* signature;
        const char* alternate;
    };
    for (const Kind& k : {Kind{1, PHOTOMETRIC_MINISBLACK, "GRAY", "/DeviceGray"}, Kind{3, PHOTOMETRIC_RGB, "RGB ", "/DeviceRGB"}}) {
        SCOPED_TRACE(k.alternate);
        Converted c;
        TiffPage p = pattern_page(30, 20, 8, k.samples, k.photometric, COMPRESSION_LZW);
        p.icc_profile = make_icc_profile(k.signature);
        ASSERT_NO_FATAL_FAILURE(convert_pages(c, {p}));
        // ICCBased spaces came with PDF 1.3, while a plain page is written as 1.2, as the
        // OutputFile test shows.
        EXPECT_EQ(file_text(c.pdf).substr(0, 9), "%PDF-1.3 ");
        const std::string dict = image_dictionary(c.pdf);
        // The reference must be a real object number: -1 means the key is absent, 0 that no number
        // follows it.
        const int icc = reference_after(dict, "/ICCBased ");
        ASSERT_GT(icc, 0) << dict;
        const std::string icc_dict = pdf_object_text(c.pdf, icc);
        EXPECT_TRUE(contains(icc_dict, "/N " + std::to_string(k.samples))) << icc_dict;
        EXPECT_TRUE(contains(icc_dict, std::string("/Alternate ") + k.alternate)) << icc_dict;
        // The stream is compared as it is stored, so the profile must be embedded byte for byte
        // and without a filter.
        EXPECT_EQ(pdf_stream_raw(c.pdf, icc), p.icc_profile);
        // This mupdf has no ICC support and shows the alternate space.
        expect_rendered(c.pdf, 1, oracle_page_rgb(c.tiff, 0));
    }
}

TEST(TransferFunction, OneTableForGrayThreeForRgbOfEveryEntry)
{
    // One entry per stored sample value, samples scaled to 16 bits or not.
    const struct {
        uint16_t samples, bits;
        // The header follows the sample depth: tables on 8-bit samples stay at 1.2, while deeper
        // samples need the 16-bit images of PDF 1.5. The 12-bit case covers samples that have to
        // be scaled to get there.
        const char* header;
    } cases[] = {{1, 8, "%PDF-1.2 "}, {3, 8, "%PDF-1.2 "}, {1, 12, "%PDF-1.5 "}, {3, 16, "%PDF-1.5 "}};
    for (const auto& k : cases) {
        const uint16_t samples = k.samples;
        SCOPED_TRACE(std::to_string(samples) + " samples of " + std::to_string(k.bits) + " bits");
        Converted c;
        TiffPage p = pattern_page(30, 20, k.bits, samples, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        // The exponents 1.8, 2.0 and 2.2 make three different tables, so channels in the wrong
        // order would be noticed.
        for (uint16_t t = 0; t < samples; ++t)
            p.transfer.push_back(make_transfer_table(k.bits, 1.8 + 0.2 * t));
        ASSERT_NO_FATAL_FAILURE(convert_pages(c, {p}));
        EXPECT_EQ(file_text(c.pdf).substr(0, 9), k.header);

        const auto pages = pdf_page_objects(c.pdf);
        ASSERT_EQ(pages.size(), 1u);
        const std::string page = pdf_object_text(c.pdf, pages[0]);
        const int gs = reference_after(page, "/GS1 ");
        ASSERT_GT(gs, 0) << page;
        // Listing the graphics state among the resources has no effect by itself; the page's
        // content must also select it with the gs operator.
        const std::vector<uint8_t> content = pdf_stream_decoded(c.pdf, reference_after(page, "/Contents "));
        EXPECT_TRUE(contains(std::string(content.begin(), content.end()), "/GS1 gs"));

        const std::string state = pdf_object_text(c.pdf, gs);
        EXPECT_TRUE(contains(state, "/Type /ExtGState")) << state;
        // /TR takes either one function or an array of four. RGB supplies three, and the fourth
        // place is filled with /Identity.
        EXPECT_EQ(contains(state, "/Identity"), samples == 3) << state;
        std::vector<int> functions;
        if (samples == 1) {
            functions.push_back(reference_after(state, "/TR "));
        } else {
            const size_t open = state.find("/TR [");
            ASSERT_NE(open, std::string::npos) << state;
            // Skips the five characters of "/TR [" to stand at the first reference.
            std::istringstream in(state.substr(open + 5));
            for (int i = 0; i < 3; ++i) {
                // Each reference is three tokens, such as "12 0 R", and only the object number is
                // kept. All three must be read, or the next round would start in the middle of a
                // reference.
                int n = 0, g = 0;
                std::string r;
                in >> n >> g >> r;
                functions.push_back(n);
            }
        }
        for (size_t t = 0; t < functions.size(); ++t) {
            SCOPED_TRACE(t);
            const std::string fn = pdf_object_text(c.pdf, functions[t]);
            EXPECT_TRUE(contains(fn, "/FunctionType 0")) << fn;
            EXPECT_TRUE(contains(fn, "/BitsPerSample 16")) << fn;
            // One entry for each possible sample value: 256 at 8 bits, 4096 at 12 and 65536 at 16.
            expect_numbers_near(array_after(fn, "/Size"), {double(1u << k.bits)}, 0);
            // Sampled functions store 16-bit values with the high byte first, so 0x1234 becomes
            // 0x12, 0x34 on every machine.
            std::vector<uint8_t> want;
            for (uint16_t v : p.transfer[t]) {
                want.push_back(static_cast<uint8_t>(v >> 8));
                want.push_back(static_cast<uint8_t>(v & 0xFF));
            }
            EXPECT_EQ(pdf_stream_raw(c.pdf, functions[t]), want);
        }
    }
}

// The matrix of sRGB primaries with the D65 white point, and that white point.
const std::vector<double> srgb_matrix = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
const std::vector<double> d65_white = {0.9505, 1.0, 1.0891};

TEST(Calibration, CalGrayFromWhitePoint)
{
    Converted c;
    TiffPage p = pattern_page(30, 20, 8, 1, PHOTOMETRIC_MINISBLACK);
    // The tag gives chromaticity x and y; the PDF wants X, Y, Z with Y = 1. So X = 0.3127 / 0.3290
    // = 0.9505 and Z = (1 - 0.3127 - 0.3290) / 0.3290 = 1.0891.
    p.white_point = std::array<float, 2>{0.3127f, 0.3290f};
    ASSERT_NO_FATAL_FAILURE(convert_pages(c, {p}));
    const std::string dict = image_dictionary(c.pdf);
    EXPECT_TRUE(contains(dict, "/CalGray")) << dict;
    expect_numbers_near(array_after(dict, "/WhitePoint"), d65_white, 0.00011);
}

TEST(Calibration, CalRgbFillsAMissingWhitePointOrPrimariesWithTheDefaults)
{
    struct Case {
        const char* name;
        bool white_point, primaries;
    };
    // The three cases must give the same numbers, since the values set here equal the defaults
    // that fill in for an absent tag.
    for (const Case& k : {Case{"both", true, true}, Case{"white point only", true, false}, Case{"primaries only", false, true}}) {
        SCOPED_TRACE(k.name);
        Converted c;
        TiffPage p = pattern_page(30, 20, 8, 3, PHOTOMETRIC_RGB);
        if (k.white_point)
            p.white_point = std::array<float, 2>{0.3127f, 0.3290f};
        if (k.primaries)
            p.primaries = std::array<float, 6>{0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f};
        ASSERT_NO_FATAL_FAILURE(convert_pages(c, {p}));
        const std::string dict = image_dictionary(c.pdf);
        EXPECT_TRUE(contains(dict, "/CalRGB")) << dict;
        // A white point or primary taken as zero would be divided by, and the result would be
        // written as one of these words, which are not PDF numbers.
        EXPECT_FALSE(contains(dict, "nan") || contains(dict, "inf")) << dict;
        expect_numbers_near(array_after(dict, "/WhitePoint"), d65_white, 0.00011);
        // The matrix lists X, Y, Z of red, then of green, then of blue, the order in srgb_matrix.
        // Swapped rows and columns would fail here.
        expect_numbers_near(array_after(dict, "/Matrix"), srgb_matrix, 0.00021);
    }
}

TEST(Calibration, NothingCarriesOverToALaterPage)
{
    Converted c;
    // The first page carries every kind of colour tag and the later two carry none, so whatever
    // shows up on those must have been left from page 1. The gray page also has another sample
    // count.
    TiffPage first = pattern_page(30, 20, 8, 3, PHOTOMETRIC_RGB);
    first.white_point = std::array<float, 2>{0.3127f, 0.3290f};
    first.primaries = std::array<float, 6>{0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f};
    first.icc_profile = make_icc_profile("RGB ");
    first.transfer = {make_transfer_table(8, 2.0), make_transfer_table(8, 2.2), make_transfer_table(8, 2.4)};
    TiffPage second = pattern_page(31, 21, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 2);
    TiffPage third = pattern_page(32, 22, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 3);
    ASSERT_NO_FATAL_FAILURE(convert_pages(c, {first, second, third}));
    const auto pages = pdf_page_objects(c.pdf);
    ASSERT_EQ(pages.size(), 3u);
    // Page numbers count from 1, while the object list and the TIFF directories count from 0,
    // hence the subtractions below.
    for (int k : {2, 3}) {
        SCOPED_TRACE(k);
        const std::string page = pdf_object_text(c.pdf, pages[static_cast<size_t>(k) - 1]);
        EXPECT_FALSE(contains(page, "/ExtGState")) << page;
        const std::string dict = image_dictionary(c.pdf, k);
        // A device space named directly rules out both a leftover profile and a leftover
        // calibration.
        EXPECT_TRUE(contains(dict, k == 2 ? "/ColorSpace /DeviceRGB" : "/ColorSpace /DeviceGray")) << dict;
        expect_rendered(c.pdf, k, oracle_page_rgb(c.tiff, static_cast<unsigned>(k) - 1));
    }
}

// L* a* b* colours well inside the sRGB gamut, so renderers agree closely.
Samples lab_colours(uint32_t w, uint32_t h)
{
    Samples s;
    s.width = w;
    s.height = h;
    s.channels = 3;
    s.values.resize(static_cast<size_t>(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // Runs from 30 to 80: 40 across the width, plus 0, 5 or 10 by row. The divisions here
            // and below need a width and height of at least 2.
            s.at(x, y, 0) = static_cast<uint16_t>(30 + 40.0 * x / (w - 1) + (y % 3) * 5);        // L*, 0..100
            // Negative values wrap in the unsigned sample, -25 becoming 65511; lab_page undoes
            // this with a cast to int16_t.
            s.at(x, y, 1) = static_cast<uint16_t>(std::lround(-25 + 50.0 * y / (h - 1)));         // a*
            s.at(x, y, 2) = static_cast<uint16_t>(std::lround(25 - 50.0 * ((x * 3 + y) % 11) / 10)); // b*
        }
    }
    return s;
}

// The same colours in the three TIFF Lab encodings.
TiffPage lab_page(uint16_t photometric, const Samples& lab)
{
    // The copy keeps the size and channel count; every value in it is replaced by the loop.
    Samples enc = lab;
    for (size_t i = 0; i < lab.values.size(); i += 3) {
        const double L = lab.values[i], a = static_cast<int16_t>(lab.values[i + 1]), b = static_cast<int16_t>(lab.values[i + 2]);
        long e0 = 0, e1 = 0, e2 = 0;
        // L* is scaled from 0..100 to 0..255 in all three, so 50 becomes 128. For a* = -25 CIELAB
        // stores the signed byte 0xE7, ICCLAB -25 + 128 = 103, and ITULAB (-25 + 85) * 255 / 170 =
        // 90. ITULAB has a different offset and span for b*, so -25 there becomes 50 * 255 / 199 =
        // 64.
        switch (photometric) {
        case PHOTOMETRIC_CIELAB: e0 = std::lround(L * 255 / 100); e1 = static_cast<uint8_t>(static_cast<int8_t>(a)); e2 = static_cast<uint8_t>(static_cast<int8_t>(b)); break;
        case PHOTOMETRIC_ICCLAB: e0 = std::lround(L * 255 / 100); e1 = std::lround(a + 128); e2 = std::lround(b + 128); break;
        default: e0 = std::lround(L * 255 / 100); e1 = std::lround((a + 85) * 255 / 170); e2 = std::lround((b + 75) * 255 / 199); break;
        }
        enc.values[i] = static_cast<uint16_t>(e0);
        enc.values[i + 1] = static_cast<uint16_t>(e1);
        enc.values[i + 2] = static_cast<uint16_t>(e2);
    }
    TiffPage p;
    p.width = lab.width;
    p.height = lab.height;
    p.samples = 3;
    p.photometric = photometric;
    p.compression = COMPRESSION_LZW;
    p.pixels = pack_samples(enc, 8);
    return p;
}

TEST(LabPage, CieLabIsWrittenUnsignedUnderALabSpaceWithWhitePointAndRange)
{
    Converted c;
    const Samples lab = lab_colours(40, 30);
    ASSERT_NO_FATAL_FAILURE(convert_pages(c, {lab_page(PHOTOMETRIC_CIELAB, lab)}));
    const std::string dict = image_dictionary(c.pdf);
    EXPECT_TRUE(contains(dict, "/Lab")) << dict;
    // lab_page sets no white point, so this is the one the converter falls back on, D50.
    expect_numbers_near(array_after(dict, "/WhitePoint"), {0.9643, 1.0, 0.8251}, 0.00011);
    expect_numbers_near(array_after(dict, "/Range"), {-127, 127, -127, 127}, 0);
    // The Lab dictionary holds exactly its two entries.
    const std::string raw = file_text(c.pdf);
    const size_t open = raw.find("/Lab <<"), close = raw.find(">>", open);
    ASSERT_NE(open, std::string::npos);
    // 7 is the length of "/Lab <<". The text up to the first ">>" is the whole dictionary only
    // while no other dictionary is nested in it.
    const std::string body = raw.substr(open + 7, close - open - 7);
    // Each entry holds one array, so counting opening brackets would reveal a third, such as a
    // black point.
    EXPECT_EQ(std::count(body.begin(), body.end(), '['), 2) << body;

    // The samples: L* unchanged, a* and b* moved from signed to unsigned.
    const Samples stored = read_decoded_samples(c.tiff, 0);
    const std::vector<uint8_t> data = pdf_stream_decoded(c.pdf, image_object(c.pdf));
    ASSERT_EQ(data.size(), stored.values.size());
    size_t wrong = 0;
    // Flipping the top bit adds 128 modulo 256, which turns a signed byte into an offset one: 0xE7
    // for -25 becomes 0x67, or 103. Every third value, starting at 0, is L* and is not touched.
    // Counting the errors gives one number instead of a failure for each sample.
    for (size_t i = 0; i < data.size(); ++i)
        wrong += data[i] != (i % 3 == 0 ? stored.values[i] : (stored.values[i] ^ 0x80));
    EXPECT_EQ(wrong, 0u);

    // poppler renders Lab and honours its /Range; libtiff's own conversion
    // uses a rough display model, so the bound is loose, but a sign error in
    // a* or b* (a wrong hue everywhere) lies far beyond it.
    const Raster expected = oracle_page_rgb(c.tiff, 0);
    const Raster shown = render_poppler(c.pdf, 1, expected.width, expected.height);
    EXPECT_LE(mean_abs_difference(shown, expected), 20.0);
}

TEST(LabPage, AllThreeEncodingsOfTheSameColoursLookTheSame)
{
    const Samples lab = lab_colours(40, 30);
    Converted reference;
    ASSERT_NO_FATAL_FAILURE(convert_pages(reference, {lab_page(PHOTOMETRIC_CIELAB, lab)}));
    // poppler, since Ghostscript ignores a Lab image's /Range.
    const Raster want = render_poppler(reference.pdf, 1, 40, 30);
    // CIELAB is the reference, so only the other two encodings have to be compared with it.
    for (uint16_t photometric : {PHOTOMETRIC_ICCLAB, PHOTOMETRIC_ITULAB}) {
        SCOPED_TRACE(photometric);
        Converted c;
        ASSERT_NO_FATAL_FAILURE(convert_pages(c, {lab_page(photometric, lab)}));
        const Raster shown = render_poppler(c.pdf, 1, 40, 30);
        // Quantisation of the encodings moves colours by a level or two,
        // a little more in the darkest colours; a wrong range or sign moves
        // them by far more.
        const RasterDiff d = compare_rasters(shown, want, 12);
        EXPECT_TRUE(d.same) << d.report;
    }
}

// Separate planes are interleaved first; the Lab conversion follows.
TEST(LabPage, SeparatePlanesGiveTheSameSamplesAsContiguous)
{
    const Samples lab = lab_colours(40, 30);
    for (uint16_t photometric : {PHOTOMETRIC_CIELAB, PHOTOMETRIC_ICCLAB, PHOTOMETRIC_ITULAB}) {
        SCOPED_TRACE(photometric);
        Converted contiguous, separate;
        TiffPage planar = lab_page(photometric, lab);
        planar.planar = PLANARCONFIG_SEPARATE;
        // 30 rows in strips of 8 give four strips per plane, the last with 6 rows. The converter
        // has to gather each plane from several strips before it can interleave them.
        planar.rows_per_strip = 8;
        ASSERT_NO_FATAL_FAILURE(convert_pages(contiguous, {lab_page(photometric, lab)}));
        ASSERT_NO_FATAL_FAILURE(convert_pages(separate, {planar}));
        // Compared after decoding, so the samples themselves must agree.
        EXPECT_EQ(pdf_stream_decoded(separate.pdf, image_object(separate.pdf)),
                  pdf_stream_decoded(contiguous.pdf, image_object(contiguous.pdf)));
        // Equal dictionaries add that size, colour space and filter do not depend on how the
        // planes were laid out.
        EXPECT_EQ(image_dictionary(separate.pdf), image_dictionary(contiguous.pdf));
    }
}

TEST(DocumentInformation, TakenFromTheTagsWithEscapes)
{
    Converted c;
    TiffPage p = pattern_page(30, 20, 8, 1, PHOTOMETRIC_MINISBLACK);
    p.date_time = "2006:03:23 10:20:30";
    // Holds one of each character that needs care in a PDF string: a byte above 127, parentheses,
    // a carriage return and a backslash. The space after \xe9 also ends the C++ hex escape, which
    // would otherwise take in any hex digits that followed.
    p.image_description = "caf\xe9 (menu)\rline\\2";
    p.software = "scanner 1.0";
    p.artist = "A. Person";
    ASSERT_NO_FATAL_FAILURE(convert_pages(c, {p}));
    const std::string raw = file_text(c.pdf);
    // The date loses its colons and its space and gains the prefix D:, leaving 14 digits.
    EXPECT_TRUE(contains(raw, "/CreationDate (D:20060323102030)")) << raw.substr(0, 400);
    EXPECT_TRUE(contains(raw, "/ModDate (D:20060323102030)"));
    // In the file 0xE9 is written as octal 351 and the carriage return as 015, while parentheses
    // and backslash get a backslash in front. The doubled backslashes here are C++ escapes.
    EXPECT_TRUE(contains(raw, "/Subject (caf\\351 \\(menu\\)\\015line\\\\2)")) << raw.substr(0, 400);
    EXPECT_TRUE(contains(raw, "/Creator (scanner 1.0)"));
    EXPECT_TRUE(contains(raw, "/Author (A. Person)"));
}

TEST(DocumentInformation, CopyrightStandsInForAMissingArtist)
{
    Converted c;
    TiffPage p = pattern_page(30, 20, 8, 1, PHOTOMETRIC_MINISBLACK);
    // The artist is not set, so the author has to come from this tag.
    p.copyright = "(c) Someone";
    p.document_name = "Report";
    ASSERT_NO_FATAL_FAILURE(convert_pages(c, {p}));
    const std::string raw = file_text(c.pdf);
    EXPECT_TRUE(contains(raw, "/Author (\\(c\\) Someone)")) << raw.substr(0, 400);
    EXPECT_TRUE(contains(raw, "/Title (Report)"));
}

TEST(OutputFile, ReplacesALongerFileAndStartsWithThePdfHeader)
{
    Converted c;
    // One mebibyte, far more than the PDF needs. If the target were overwritten without being cut
    // to length, the old bytes would remain after the end of the PDF.
    write_file(c.pdf, std::vector<uint8_t>(1 << 20, 'x'));
    ASSERT_NO_FATAL_FAILURE(convert_pages(c, {pattern_page(30, 20, 8, 1, PHOTOMETRIC_MINISBLACK)}));
    const std::string raw = file_text(c.pdf);
    // The second line is a comment of four bytes above 127, by which programs recognise the file
    // as binary.
    EXPECT_EQ(raw.substr(0, 17), std::string("%PDF-1.2 \r%\342\343\317\323\r\n"));
    EXPECT_LT(raw.size(), 1u << 20);
    EXPECT_EQ(raw.substr(raw.size() - 6), "%%EOF\r");
    // A run of 17 x characters could only be left from the old file.
    EXPECT_EQ(raw.find('x' + std::string(16, 'x')), std::string::npos);
}

}  // namespace

namespace {

using namespace e2e;

TEST(FourSampleRgb, WithoutExtraSamplesIsInverseCmykWithAWarning)
{
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    write_tiff(tiff, pattern_page(30, 20, 8, 4, PHOTOMETRIC_RGB));
    const Conversion conv = convert(pdf, tiff);
    ASSERT_EQ(conv.result, 0) << conv.errors;
    expect_pdf_structure(pdf, tiff);
    bool warned = false;
    // Other warnings may stand beside this one, so any match is enough.
    for (const auto& w : conv.warnings)
        warned = warned || contains(w.text, "has 4 samples per pixel, assuming inverse CMYK");
    EXPECT_TRUE(warned);
    const std::string dict = pdf_object_text(pdf, image_object(pdf));
    EXPECT_TRUE(contains(dict, "/DeviceCMYK")) << dict;
    // In the TIFF 255 means no ink, in DeviceCMYK full ink, so each expected sample is 255 minus
    // the stored one.
    Raster inverse = samples_to_raster(read_decoded_samples(tiff, 0));
    for (auto& v : inverse.pixels)
        v = static_cast<uint8_t>(255 - v);
    // Rendered as CMYK, so the inks are compared exactly and no conversion to RGB comes between.
    expect_rendered(pdf, 1, inverse, 0, 0, RenderColor::cmyk);
}

// An extra sample of no stated meaning is no alpha: it is dropped, and the
// page shows its colour samples alone. Each extra sample here holds 1, so a
// page that took it for alpha would come out nearly white.
struct UnspecifiedCase {
    const char* name;
    uint16_t photometric;
    // Counts the colour samples without the extra one, so it is also the channel index of the
    // extra sample.
    uint16_t colours;
    bool tiled;
    const char* space;  // in the image dictionary
};

class UnspecifiedExtraSample : public ::testing::TestWithParam<UnspecifiedCase> {};

TEST_P(UnspecifiedExtraSample, IsDroppedWithoutAWarning)
{
    const UnspecifiedCase& uc = GetParam();
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    const uint32_t w = 37, h = 21;
    Samples s = make_pattern(w, h, static_cast<uint16_t>(uc.colours + 1), 8, 5);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            s.at(x, y, uc.colours) = 1;
    TiffPage p;
    p.width = w;
    p.height = h;
    p.samples = static_cast<uint16_t>(uc.colours + 1);
    p.photometric = uc.photometric;
    p.extra_samples = {EXTRASAMPLE_UNSPECIFIED};
    p.pixels = pack_samples(s, 8);
    if (uc.photometric == PHOTOMETRIC_PALETTE) {
        p.colormap_red = make_colormap_channel(8, 0);
        p.colormap_green = make_colormap_channel(8, 1);
        p.colormap_blue = make_colormap_channel(8, 2);
    }
    // At 72 pixels per inch every tile edge falls on a whole point.
    p.x_resolution = p.y_resolution = 72;
    p.resolution_unit = RESUNIT_INCH;
    // Tiles of 16 over 37 x 21 pixels make 3 x 2 tiles. The extra sample has to be dropped from
    // each, including those that reach past the edge.
    if (uc.tiled) {
        p.tile_width = p.tile_length = 16;
        p.compression = COMPRESSION_ADOBE_DEFLATE;
    }
    write_tiff(tiff, p);

    const Conversion conv = convert(pdf, tiff);
    ASSERT_EQ(conv.result, 0) << conv.errors;
    // The message is only evaluated when the expectation fails, and then the list has a first
    // element.
    EXPECT_TRUE(conv.warnings.empty()) << conv.warnings.front().text;
    expect_pdf_structure(pdf, tiff);
    // Takes the first of the page's images, because a tiled page may have more than one.
    EXPECT_TRUE(contains(pdf_object_text(pdf, pdf_images(pdf).front().object), uc.space));

    Raster expected = make_raster(w, h, 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // RGB takes its own channel for each colour. Gray and palette pages have one
                // colour sample, so all three read channel 0, which for a palette is the index.
                uint16_t v = s.at(x, y, static_cast<uint16_t>(uc.colours == 3 ? c : 0));
                // Colour map entries have 16 bits; the shift keeps the high byte, so 0xABCD gives
                // 0xAB.
                if (uc.photometric == PHOTOMETRIC_PALETTE)
                    v = (c == 0 ? p.colormap_red : c == 1 ? p.colormap_green : p.colormap_blue)[v] >> 8;
                expected.at(x, y)[c] = static_cast<uint8_t>(v);
            }
    expect_rendered(pdf, 1, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, UnspecifiedExtraSample,
    ::testing::Values(UnspecifiedCase{"rgb", PHOTOMETRIC_RGB, 3, false, "/DeviceRGB"},
                      UnspecifiedCase{"rgb_tiled", PHOTOMETRIC_RGB, 3, true, "/DeviceRGB"},
                      UnspecifiedCase{"gray", PHOTOMETRIC_MINISBLACK, 1, false, "/DeviceGray"},
                      UnspecifiedCase{"gray_tiled", PHOTOMETRIC_MINISBLACK, 1, true, "/DeviceGray"},
                      UnspecifiedCase{"palette", PHOTOMETRIC_PALETTE, 1, false, "/Indexed"},
                      UnspecifiedCase{"palette_tiled", PHOTOMETRIC_PALETTE, 1, true, "/Indexed"}),
    [](const ::testing::TestParamInfo<UnspecifiedCase>& info) { return info.param.name; });

}  // namespace

namespace {

using namespace e2e;

TEST(IndexedTag, RgbWithIndexedAndAColourMapIsAPalettePage)
{
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    // Starts as an ordinary palette page; only the tags are changed below, so the samples stay
    // indexes into the colour map.
    TiffPage p = palette_page(45, 30, 8);
    p.photometric = PHOTOMETRIC_RGB;
    p.indexed = 1;
    write_tiff(tiff, p);
    const Conversion conv = convert(pdf, tiff);
    ASSERT_EQ(conv.result, 0) << conv.errors;
    expect_pdf_structure(pdf, tiff);
    const std::string dict = pdf_object_text(pdf, image_object(pdf));
    // 255 is the highest index, not the number of entries.
    EXPECT_TRUE(contains(dict, "/Indexed /DeviceRGB 255")) << dict;
    // libtiff's reader does not show such pages; look the colours up here.
    const Samples index = read_decoded_samples(tiff, 0);
    Raster expected = make_raster(45, 30, 3);
    for (size_t i = 0; i < index.values.size(); ++i) {
        expected.pixels[i * 3] = static_cast<uint8_t>(p.colormap_red[index.values[i]] >> 8);
        expected.pixels[i * 3 + 1] = static_cast<uint8_t>(p.colormap_green[index.values[i]] >> 8);
        expected.pixels[i * 3 + 2] = static_cast<uint8_t>(p.colormap_blue[index.values[i]] >> 8);
    }
    expect_rendered(pdf, 1, expected);
}

TEST(IndexedTag, SeparatedWithIndexedIsAnIndexedCmykPage)
{
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    TiffPage p = palette_page(45, 30, 8);
    p.photometric = PHOTOMETRIC_SEPARATED;
    p.indexed = 1;
    write_tiff(tiff, p);
    const Conversion conv = convert(pdf, tiff);
    ASSERT_EQ(conv.result, 0) << conv.errors;
    expect_pdf_structure(pdf, tiff);
    const std::string dict = pdf_object_text(pdf, image_object(pdf));
    EXPECT_TRUE(contains(dict, "/Indexed /DeviceCMYK 255")) << dict;
    const size_t at = dict.find("/DeviceCMYK 255 ");
    ASSERT_NE(at, std::string::npos);
    // 16 is the length of the text searched for above, so this reads the object number of the
    // palette right behind it.
    const int palette = std::atoi(dict.c_str() + at + 16);
    const std::vector<uint8_t> entries = pdf_stream_raw(pdf, palette);
    // 256 entries of four bytes, one for each ink.
    ASSERT_EQ(entries.size(), 1024u);
    // Cyan, magenta and yellow of each entry come from the colour map.
    size_t wrong = 0;
    // The fourth byte, black, is not compared, since the colour map has only three channels to
    // take values from.
    for (size_t i = 0; i < 256; ++i)
        wrong += entries[i * 4] != p.colormap_red[i] >> 8 || entries[i * 4 + 1] != p.colormap_green[i] >> 8 ||
                 entries[i * 4 + 2] != p.colormap_blue[i] >> 8;
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
