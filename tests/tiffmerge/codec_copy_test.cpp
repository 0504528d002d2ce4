// Pages of every codec this libtiff decodes are copied as stored, with the
// fields their data need; when a page has to be decoded after all it is
// written without loss: with its own codec when that is lossless, else with
// Deflate, never with a lossy codec again.
#include <functional>

#include "merge_settings.h"
#include "merge_helpers.h"
#include "merge_private.h"
#include "patterns.h"
#include "pdf_check.h"
#include "pdfengine.h"
#include "tiff_messages.h"
#include "tiff_oracle.h"

namespace mergetest {
namespace {

// One row of the codec table: how write_page builds the input, and which compression the output
// must carry when the page is decoded and encoded again.
struct CodecCase {
    const char* name;
    uint16_t compression;
    uint16_t samples;
    uint16_t bits;
    bool tiled;                        // 16 x 16 tiles, else strips of 16 rows (one strip for JBIG)
    std::function<void(TIFF*)> codec;  // the codec's writing fields
    uint16_t decoded_compression;      // what the page is written with once decoded
};

void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

// Writes a 40 x 36 page in the case's codec; libtiff encodes it.
void write_page(const std::string& path, const CodecCase& c)
{
    constexpr uint32_t width = 40, height = 36;
    // The compression number serves as the pattern's seed, so cases with different codecs get
    // different pixels.
    const vrxtest::Samples s = vrxtest::make_pattern(width, height, c.samples, c.bits, c.compression);
    const std::vector<uint8_t> pixels = vrxtest::pack_samples(s, c.bits);
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, c.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                 c.samples >= 3 ? PHOTOMETRIC_RGB : c.bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    // Two and four samples are one more than gray or RGB needs; the extra one has to be declared,
    // here as unassociated alpha.
    if (c.samples == 4 || c.samples == 2) {
        const uint16_t alpha[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, alpha);
    }
    ASSERT_EQ(TIFFSetField(t, TIFFTAG_COMPRESSION, c.compression), 1);
    // Must follow the compression field: libtiff knows a codec's own tags, such as the WebP level,
    // once that codec has been chosen.
    c.codec(t);
    const size_t row = vrxtest::packed_row_bytes(width, c.samples, c.bits);
    if (c.tiled) {
        ASSERT_EQ(c.bits % 8, 0);
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        // Bytes per pixel, exact because of the whole-byte check above: an RGBA row of 160 bytes
        // over 40 pixels gives 4.
        const size_t pixel = row / width;
        std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(t)));
        for (uint32_t y = 0; y < height; y += 16)
            for (uint32_t x = 0; x < width; x += 16) {
                // The 40 x 36 page takes 3 x 3 tiles. The last column has 8 pixels of image and
                // the last row 4 lines, so without clearing, the padding would hold remains of the
                // tile before.
                std::fill(tile.begin(), tile.end(), 0);
                for (uint32_t r = 0; r < 16 && y + r < height; ++r)
                    for (uint32_t k = 0; k < 16 && x + k < width; ++k)
                        std::copy_n(&pixels[(y + r) * row + (x + k) * pixel], pixel, &tile[(r * 16 + k) * pixel]);
                ASSERT_GT(TIFFWriteEncodedTile(t, TIFFComputeTile(t, x, y, 0, 0), tile.data(),
                                               static_cast<tmsize_t>(tile.size())),
                          0);
            }
    } else {
        // libtiff's JBIG encoder writes single-strip images only.
        const uint32_t per_strip = c.compression == COMPRESSION_JBIG ? height : 16;
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, per_strip);
        for (uint32_t strip = 0; strip * per_strip < height; ++strip) {
            // 36 rows in strips of 16 give 16, 16 and 4; the last strip passes just the bytes of
            // its own rows.
            const uint32_t rows = std::min<uint32_t>(per_strip, height - strip * per_strip);
            const auto from = static_cast<std::ptrdiff_t>(size_t{strip} * per_strip * row);
            const auto to = static_cast<std::ptrdiff_t>((size_t{strip} * per_strip + rows) * row);
            // libtiff takes a writable buffer and may change it while encoding, for instance for a
            // predictor, so it gets a copy of the rows.
            std::vector<uint8_t> data(pixels.begin() + from, pixels.begin() + to);
            ASSERT_GT(TIFFWriteEncodedStrip(t, strip, data.data(), static_cast<tmsize_t>(data.size())), 0);
        }
    }
    TIFFClose(t);
}

// ZSTD and LZMA pages keep their codec after decoding; the WebP, LERC and JBIG ones are expected
// to come out as Deflate.
const CodecCase codec_cases[] = {
    // Lossy WebP: a second encoding would move every pixel again.
    {"webp_rgb_strips", COMPRESSION_WEBP, 3, 8, false,
     [](TIFF* t) { TIFFSetField(t, TIFFTAG_WEBP_LEVEL, 60); }, COMPRESSION_ADOBE_DEFLATE},
    {"webp_rgba_tiles", COMPRESSION_WEBP, 4, 8, true,
     [](TIFF* t) { TIFFSetField(t, TIFFTAG_WEBP_LEVEL, 40); }, COMPRESSION_ADOBE_DEFLATE},
    // Levels other than the library's default: encoded again, the bytes differ.
    {"zstd_predictor", COMPRESSION_ZSTD, 3, 8, false,
     [](TIFF* t) {
         TIFFSetField(t, TIFFTAG_ZSTD_LEVEL, 19);
         // Makes the stored bytes differences between neighbouring pixels. A copy that lost this
         // field would still decompress, but to wrong colours.
         TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
     },
     COMPRESSION_ZSTD},
    {"lzma_tiles", COMPRESSION_LZMA, 1, 8, true, [](TIFF* t) { TIFFSetField(t, TIFFTAG_LZMAPRESET, 1); },
     COMPRESSION_LZMA},
    // The inner Deflate is known to a reader only from LercParameters.
    {"lerc_with_deflate", COMPRESSION_LERC, 1, 8, false,
     [](TIFF* t) {
         TIFFSetField(t, TIFFTAG_LERC_ADD_COMPRESSION, LERC_ADD_COMPRESSION_DEFLATE);
         // Lets a stored sample differ from the original by up to 2, which makes this LERC page
         // lossy.
         TIFFSetField(t, TIFFTAG_LERC_MAXZERROR, 2.0);
     },
     COMPRESSION_ADOBE_DEFLATE},
    {"jbig", COMPRESSION_JBIG, 1, 1, false, [](TIFF*) {}, COMPRESSION_ADOBE_DEFLATE},
};

// Returns an empty list when the file has no such tag, so two files of another codec compare
// equal. The array belongs to libtiff and is therefore copied out.
std::vector<uint32_t> lerc_parameters(const std::string& path)
{
    Directory d(path, 0);
    uint32_t count = 0;
    uint32_t* values = nullptr;
    if (!d.ok() || !TIFFGetField(d.tif(), TIFFTAG_LERC_PARAMETERS, &count, &values))
        return {};
    return std::vector<uint32_t>(values, values + count);
}

// The compressed bytes of each tile or strip, in file order. Comparing two such lists also
// compares the number of pieces, so a page divided differently cannot pass.
std::vector<std::vector<uint8_t>> stored_pieces(const std::string& path)
{
    Directory d(path, 0);
    std::vector<std::vector<uint8_t>> pieces;
    const bool tiled = TIFFIsTiled(d.tif()) != 0;
    const uint32_t n = tiled ? TIFFNumberOfTiles(d.tif()) : TIFFNumberOfStrips(d.tif());
    for (uint32_t k = 0; k < n; ++k)
        pieces.push_back(tiled ? vrxtest::read_raw_tile(path, 0, k) : vrxtest::read_raw_strip(path, 0, k));
    return pieces;
}

// Both tests below run once for each row of the codec table, on a fresh input written in SetUp.
class CodecCopy : public MergeTest, public ::testing::WithParamInterface<CodecCase> {
protected:
    void SetUp() override
    {
        MergeTest::SetUp();
        // Has to come before write_page, whose check of the compression field would turn a codec
        // missing from this libtiff into a failure.
        if (!TIFFIsCODECConfigured(GetParam().compression))
            GTEST_SKIP() << "this libtiff has no " << GetParam().name << " codec";
        in = file("in.tif");
        write_page(in, GetParam());
    }
    std::string in;
};

TEST_P(CodecCopy, StoredDataAndTheirFieldsAreCopiedUnchanged)
{
    const std::string out = file("out.tif");
    vrxtest::TiffMessageCapture messages;
    ASSERT_EQ(merge_files(out, {in}), (std::vector<int>{0})) << messages.all_errors();
    Directory o(out, 0);
    Directory i(in, 0);
    EXPECT_EQ(o.u16(TIFFTAG_COMPRESSION), GetParam().compression);
    // Compared with the input's value and not a constant, because just one case sets a predictor.
    EXPECT_EQ(o.u16(TIFFTAG_PREDICTOR), i.u16(TIFFTAG_PREDICTOR));
    // Equal bytes show that nothing was encoded again: the codec levels in the table were picked
    // so that a second encoding gives other bytes.
    EXPECT_EQ(stored_pieces(out), stored_pieces(in));
    EXPECT_EQ(lerc_parameters(out), lerc_parameters(in));
    expect_same_samples(out, 0, in, 0);
}

TEST_P(CodecCopy, DecodedPageIsWrittenWithoutLoss)
{
    const std::string out = file("out.tif");
    // Rules out the stored copy, so the page goes through decoding and encoding.
    vrxtest::decode_every_directory(true);
    vrxtest::TiffMessageCapture messages;
    ASSERT_EQ(merge_files(out, {in}), (std::vector<int>{0})) << messages.all_errors();
    EXPECT_EQ(Directory(out, 0).u16(TIFFTAG_COMPRESSION), GetParam().decoded_compression);
    // The reference is the decoded input, not the pattern it was made from: a lossy codec had
    // already changed the pixels when the input was written, and the merge must add no further
    // change.
    expect_same_samples(out, 0, in, 0);
}

// The case names become part of the test names, so they may hold letters, digits and underscores
// but no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Codecs, CodecCopy, ::testing::ValuesIn(codec_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The shared corpus's lossy WebP page: merged and converted, it shows
// exactly libtiff's own decoding of the file.
TEST_F(MergeTest, CorpusWebpPageComesOutAsLibtiffDecodesIt)
{
    const std::string in = std::string(VORALIX_CORPUS_DIR) + "/pillow/Tests/images/hopper_webp.tif";
    if (!vrxtest::file_exists(in) || !TIFFIsCODECConfigured(COMPRESSION_WEBP))
        GTEST_SKIP() << "no " << in << " or no WebP codec";
    const std::string merged = file("out.pdf_");
    const std::string pdf = file("out.pdf");
    vrxtest::TiffMessageCapture messages;
    ASSERT_EQ(merge_files(merged, {in}), (std::vector<int>{0})) << messages.all_errors();
    // Checks the merged TIFF before the PDF is made from it, so a failure can be placed in one
    // step or the other.
    expect_same_rgba(merged, 0, in, 0);
    // The output path comes first and the input second, the same order as in merge_files.
    ASSERT_EQ(_tiff_pdf(pdf.c_str(), merged.c_str()), 0) << messages.all_errors();
    const vrxtest::Raster expected = vrxtest::oracle_page_rgb(in, 0);
    // Rendered at the page's own pixel size, so that each pixel of the PDF page can be compared
    // with one decoded pixel.
    const vrxtest::Raster shown = vrxtest::render_mupdf(pdf, 1, expected.width, expected.height);
    const vrxtest::RasterDiff d = vrxtest::compare_rasters(shown, expected);
    EXPECT_TRUE(d.same) << d.report;
}

// Codecs whose decoded samples differ from what the file stores cannot be
// written again without loss: a page that must be decoded is refused.
TEST_F(MergeTest, DecodedLogLuvPageIsRefusedWithItsReason)
{
    if (!TIFFIsCODECConfigured(COMPRESSION_SGILOG))
        GTEST_SKIP() << "no SGILog codec";
    const std::string in = file("logluv.tif");
    {
        TIFF* t = TIFFOpen(in.c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_LOGLUV);
        ASSERT_EQ(TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_SGILOG), 1);
        // With this format libtiff accepts and returns floating-point XYZ values and converts them
        // to its packed logarithmic form itself; the decoded samples are thus not what the file
        // stores.
        TIFFSetField(t, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
        // 8 x 4 pixels of 3 values are 96 floats, rising from 0.1 to about 1.05, so that all of
        // them are positive.
        std::vector<float> xyz(size_t{8} * 4 * 3);
        for (size_t k = 0; k < xyz.size(); ++k)
            xyz[k] = 0.1f + 0.01f * static_cast<float>(k);
        ASSERT_GT(TIFFWriteEncodedStrip(t, 0, xyz.data(), static_cast<tmsize_t>(xyz.size() * sizeof(float))), 0);
        TIFFClose(t);
    }
    // First the ordinary merge: the strip is copied without decoding, so the page is accepted and
    // its bytes stay the same.
    const std::string stored = file("stored.tif");
    ASSERT_EQ(merge_files(stored, {in}), (std::vector<int>{0}));
    EXPECT_EQ(vrxtest::read_raw_strip(stored, 0, 0), vrxtest::read_raw_strip(in, 0, 0));

    vrxtest::decode_every_directory(true);
    vrxtest::TiffMessageCapture messages;
    // Now the page has to be decoded. The 1 is the status of this input, the counterpart of the 0
    // above.
    EXPECT_EQ(merge_files(file("decoded.tif"), {in}), (std::vector<int>{1}));
    EXPECT_TRUE(messages.has_error("can't decode and encode again SGILog data without loss")) << messages.all_errors();
}

}  // namespace
}  // namespace mergetest
