// Tiled pages end to end: for every kind of tiled data, at sizes that are
// and are not multiples of the tile size and in every orientation, the page
// renders like the TIFF with no seam or offset between tiles; stored Group 4
// and Deflate tiles are copied whole and unchanged, edge tiles too (the page
// crops what lies past the image), and JPEG tiles stay JPEG.
#include <functional>

#include "e2e_helpers.h"

namespace {

using namespace e2e;

// Selects the reference picture that expected_look builds for a kind; cmyk_samples also makes
// convert_and_compare render the PDF page in CMYK instead of RGB.
enum class Look { rgba_reader, alpha_unassoc, alpha_assoc, cmyk_samples };
// States how a tile should arrive in the PDF, and so which per-tile checks convert_and_compare
// runs: cut to the image and encoded anew, copied byte for byte, copied after reverse_bits, or
// kept as a JPEG stream.
enum class Data { reencoded, stored_tiles, reversed_tiles, jpeg_tiles };

// One row of the test table. tiled_kinds fills it by position, so the order of the fields matters,
// and the defaults let lossless re-encoded kinds stop after the encoding.
struct TiledKind {
    std::string name;
    // Builds the page without an orientation; convert_and_compare sets that on the result. The
    // size is the stored one, before any turn.
    std::function<TiffPage(uint32_t w, uint32_t h)> make;
    Look look = Look::rgba_reader;
    std::string encoding;  // pdfimages encoding of the tiles
    Data data = Data::reencoded;
    // Used twice for JPEG kinds: for the rendered page and again for each tile decoded on its own.
    // The other kinds leave both limits at 0.
    int tolerance = 0;
    double mean_limit = 0;
};

// GoogleTest finds this overload through the namespace of TiledKind, so it has to stay beside the
// type; failures then show the kind's name instead of a dump of the struct's bytes.
void PrintTo(const TiledKind& k, std::ostream* os) { *os << k.name; }

// Tiles of 32 x 16 pixels: a 64 x 48 page fills them exactly, a 75 x 37 page
// leaves right-edge tiles 11 wide and bottom-edge tiles 5 long.
constexpr uint32_t tile_w = 32, tile_l = 16;

// At 72 pixels per inch every tile edge lies on a whole point. mupdf places
// images at fractional positions with float rounding of its own (a tile
// drawn at 7.68 points at 300 pixels per inch lands one pixel early, while
// Ghostscript draws it exactly), so the mupdf comparisons use whole points
// and a separate test checks the 300 pixels-per-inch layout with Ghostscript.
TiffPage tiled(TiffPage p)
{
    // A nonzero tile size is what makes the page tiled; TiledLab sets both fields back to 0 to get
    // strips.
    p.tile_width = tile_w;
    p.tile_length = tile_l;
    // One pixel becomes one point, so tile edges fall on multiples of 32 and 16 points. Tests that
    // need another scale change these fields after the call.
    p.x_resolution = 72;
    p.y_resolution = 72;
    p.resolution_unit = RESUNIT_INCH;
    return p;
}

// Builds the list afresh on each call. The names are more than labels: they become part of the
// GoogleTest names, so they must be unique and hold only letters, digits and underscores, and
// oriented_tiled_kinds and GhostscriptShowsNoSeam select by them. A renamed kind would drop out of
// those two without any failure.
std::vector<TiledKind> tiled_kinds()
{
    // The lambdas below capture by copy because they run long after this function has returned and
    // its locals are gone.
    const uint16_t black = PHOTOMETRIC_MINISBLACK, white = PHOTOMETRIC_MINISWHITE, rgb = PHOTOMETRIC_RGB;
    std::vector<TiledKind> k;
    k.push_back({"gray8_none", [=](uint32_t w, uint32_t h) { return tiled(pattern_page(w, h, 8, 1, black)); }, Look::rgba_reader, "image"});
    k.push_back({"gray8_miniswhite_lzw", [=](uint32_t w, uint32_t h) { return tiled(pattern_page(w, h, 8, 1, white, COMPRESSION_LZW)); },
                 Look::rgba_reader, "image"});
    k.push_back({"gray4_packbits", [=](uint32_t w, uint32_t h) { return tiled(pattern_page(w, h, 4, 1, black, COMPRESSION_PACKBITS)); },
                 Look::rgba_reader, "image"});
    k.push_back({"rgb_lzw", [=](uint32_t w, uint32_t h) { return tiled(pattern_page(w, h, 8, 3, rgb, COMPRESSION_LZW)); }, Look::rgba_reader, "image"});
    k.push_back({"rgba_unassociated", [=](uint32_t w, uint32_t h) { return tiled(alpha_page(w, h, 3, EXTRASAMPLE_UNASSALPHA)); },
                 Look::alpha_unassoc, "image"});
    k.push_back({"rgba_associated_lzw", [=](uint32_t w, uint32_t h) {
                     TiffPage p = tiled(alpha_page(w, h, 3, EXTRASAMPLE_ASSOCALPHA));
                     // alpha_page is called without a codec, so the compression is set on the page
                     // it returns.
                     p.compression = COMPRESSION_LZW;
                     return p;
                 },
                 Look::alpha_assoc, "image"});
    k.push_back({"gray_alpha_unassociated", [=](uint32_t w, uint32_t h) { return tiled(alpha_page(w, h, 1, EXTRASAMPLE_UNASSALPHA)); },
                 Look::alpha_unassoc, "image"});
    k.push_back({"palette8", [=](uint32_t w, uint32_t h) { return tiled(palette_page(w, h, 8)); }, Look::rgba_reader, "image"});
    k.push_back({"palette4_lzw", [=](uint32_t w, uint32_t h) {
                     TiffPage p = tiled(palette_page(w, h, 4));
                     p.compression = COMPRESSION_LZW;
                     return p;
                 },
                 Look::rgba_reader, "image"});
    k.push_back({"cmyk", [=](uint32_t w, uint32_t h) { return tiled(pattern_page(w, h, 8, 4, PHOTOMETRIC_SEPARATED, COMPRESSION_LZW)); },
                 Look::cmyk_samples, "image"});
    k.push_back({"g4", [=](uint32_t w, uint32_t h) { return tiled(bilevel_page(w, h, white, COMPRESSION_CCITTFAX4)); },
                 Look::rgba_reader, "ccitt", Data::stored_tiles});
    k.push_back({"g4_minisblack_fill_order_2", [=](uint32_t w, uint32_t h) {
                     TiffPage p = tiled(bilevel_page(w, h, black, COMPRESSION_CCITTFAX4));
                     // With fill order 2 the first pixel sits in the lowest bit of a byte, while
                     // PDF's fax filter reads from the highest. The expected stream is therefore
                     // the stored tile with its bits reversed, not the tile as it is.
                     p.fill_order = 2;
                     return p;
                 },
                 Look::rgba_reader, "ccitt", Data::reversed_tiles});
    // One-bit Deflate tiles copied stay Flate data, not Group 4.
    k.push_back({"bilevel_deflate", [=](uint32_t w, uint32_t h) { return tiled(bilevel_page(w, h, black, COMPRESSION_ADOBE_DEFLATE)); },
                 Look::rgba_reader, "image", Data::stored_tiles});
    // Unlike Deflate, one-bit LZW tiles are expected to be decoded and encoded anew as fax data,
    // so this kind keeps the default Data::reencoded and its edge tiles must come out cut.
    k.push_back({"bilevel_lzw", [=](uint32_t w, uint32_t h) { return tiled(bilevel_page(w, h, white, COMPRESSION_LZW)); },
                 Look::rgba_reader, "ccitt"});
    k.push_back({"deflate", [=](uint32_t w, uint32_t h) { return tiled(pattern_page(w, h, 8, 3, rgb, COMPRESSION_ADOBE_DEFLATE)); },
                 Look::rgba_reader, "image", Data::stored_tiles});
    k.push_back({"deflate_predictor2", [=](uint32_t w, uint32_t h) {
                     TiffPage p = tiled(pattern_page(w, h, 8, 1, black, COMPRESSION_ADOBE_DEFLATE));
                     // This also switches on the check that the image dictionary carries the
                     // predictor's parameters.
                     p.predictor = 2;
                     return p;
                 },
                 Look::rgba_reader, "image", Data::stored_tiles});
    k.push_back({"jpeg_ycbcr", [=](uint32_t w, uint32_t h) {
                     TiffPage p = tiled(pattern_page(w, h, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG));
                     p.jpeg_rgb_input = true;
                     return p;
                 },
                 Look::rgba_reader, "jpeg", Data::jpeg_tiles, 16, 1.5});
    k.push_back({"jpeg_rgb", [=](uint32_t w, uint32_t h) { return tiled(pattern_page(w, h, 8, 3, rgb, COMPRESSION_JPEG)); },
                 Look::rgba_reader, "jpeg", Data::jpeg_tiles, 16, 1.5});
    k.push_back({"planar_rgb", [=](uint32_t w, uint32_t h) {
                     TiffPage p = tiled(pattern_page(w, h, 8, 3, rgb, COMPRESSION_LZW));
                     // Each plane has tiles of its own, so a 75 x 37 page stores 3 x 9 = 27 tiles,
                     // yet the PDF must still hold 9 images, one for each position.
                     p.planar = PLANARCONFIG_SEPARATE;
                     return p;
                 },
                 Look::rgba_reader, "image"});
    k.push_back({"planar_rgba_unassociated", [=](uint32_t w, uint32_t h) {
                     TiffPage p = tiled(alpha_page(w, h, 3, EXTRASAMPLE_UNASSALPHA));
                     p.planar = PLANARCONFIG_SEPARATE;
                     return p;
                 },
                 Look::alpha_unassoc, "image"});
    return k;
}

// Returns the page as a viewer should show it, already turned. References made from decoded
// samples are in stored order and need apply_orientation; oracle_page_rgb is given only the path,
// so there the orientation has to come from the file's own tag.
Raster expected_look(const TiledKind& kind, const std::string& tiff, uint16_t orientation)
{
    switch (kind.look) {
    case Look::alpha_unassoc:
        return apply_orientation(composite_on_white(read_decoded_samples(tiff, 0), AlphaKind::unassociated), orientation);
    case Look::alpha_assoc:
        return apply_orientation(composite_on_white(read_decoded_samples(tiff, 0), AlphaKind::associated), orientation);
    case Look::cmyk_samples:
        return apply_orientation(samples_to_raster(read_decoded_samples(tiff, 0)), orientation);
    // Leaves the switch for the common return below. With no default label, compilers that warn
    // about unhandled enumerators can point out a new Look that was forgotten here.
    case Look::rgba_reader:
        break;
    }
    return oracle_page_rgb(tiff, 0);
}

// Runs one kind through conversion and checks the page as a whole, then tile by tile. The page
// must use tile_w and tile_l, since the expected grid is computed from them. A failed ASSERT
// returns only from this function, so callers should have nothing after the call that depends on
// its success.
void convert_and_compare(const TiledKind& kind, uint32_t w, uint32_t h, uint16_t orientation)
{
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    TiffPage page = kind.make(w, h);
    page.orientation = orientation;
    write_tiff(tiff, page);

    const Conversion conv = convert(pdf, tiff);
    ASSERT_EQ(conv.result, 0) << conv.errors;
    expect_pdf_structure(pdf, tiff);
    expect_rendered(pdf, 1, expected_look(kind, tiff, orientation), kind.tolerance, kind.mean_limit,
                    kind.look == Look::cmyk_samples ? RenderColor::cmyk : RenderColor::rgb);

    // One image per tile position, in the TIFF's tile order.
    const uint32_t across = (w + tile_w - 1) / tile_w, down = (h + tile_l - 1) / tile_l;
    // The grid is that of the stored image, whatever the orientation: 75 x 37 gives (75 + 31) / 32
    // = 3 across and (37 + 15) / 16 = 3 down, so 9 images; 64 x 48 gives 2 x 3 = 6.
    const auto images = pdf_images(pdf);
    // Must stop here on a mismatch, because the loop derives column, row and stored tile from the
    // image's index.
    ASSERT_EQ(images.size(), static_cast<size_t>(across) * down);
    for (uint32_t t = 0; t < images.size(); ++t) {
        SCOPED_TRACE("tile " + std::to_string(t));
        // The remainder test keeps the flag false when the tiles fit: at width 64 the remainder is
        // 0, and the width expected below would otherwise be 0. At width 75 the last column is
        // expected to be 75 % 32 = 11 wide.
        const bool right_edge = t % across == across - 1 && w % tile_w != 0;
        const bool bottom_edge = t / across == down - 1 && h % tile_l != 0;
        // Copied and JPEG tiles are left out because they keep the full 32 x 16 even at the edges;
        // their cases below check that.
        if (kind.data == Data::reencoded) {
            // Re-encoded edge tiles are cut to the image.
            EXPECT_EQ(images[t].width, right_edge ? w % tile_w : tile_w);
            EXPECT_EQ(images[t].height, bottom_edge ? h % tile_l : tile_l);
        }
        switch (kind.data) {
        case Data::reencoded:
            EXPECT_EQ(images[t].encoding, kind.encoding);
            break;
        case Data::stored_tiles:
        case Data::reversed_tiles:
        {
            // Every tile, edge tiles included, is the stored tile whole.
            EXPECT_EQ(images[t].encoding, kind.encoding);
            EXPECT_EQ(images[t].width, tile_w);
            EXPECT_EQ(images[t].height, tile_l);
            // The image index serves as the TIFF tile index too, which holds because the copied
            // kinds keep their samples in one plane. A copied kind with separate planes would need
            // another mapping.
            const std::vector<uint8_t> stored = read_raw_tile(tiff, 0, t);
            // Compares the stream before its PDF filter is undone, so a tile encoded anew fails
            // even if it decodes to the same pixels.
            EXPECT_EQ(pdf_stream_raw(pdf, images[t].object),
                      kind.data == Data::stored_tiles ? stored : reverse_bits(stored))
                << "tile not copied unchanged";
            // Copied predictor data needs its parameters, for the whole tile's
            // width.
            const std::string dict = pdf_object_text(pdf, images[t].object);
            // Checks both directions: predictor data must be declared, and tiles without a
            // predictor must not claim one, as a reader would then undo a step that was never
            // applied.
            EXPECT_EQ(contains(dict, "/Predictor 2"), page.predictor == 2) << dict;
            if (page.predictor == 2) {
                // An edge tile showing only 11 pixels still has rows of 32 in its data, so the
                // columns must say 32 or the rows would be split at the wrong places.
                EXPECT_TRUE(contains(dict, "/Columns " + std::to_string(tile_w))) << dict;
            }
            break;
        }
        case Data::jpeg_tiles: {
            EXPECT_EQ(images[t].encoding, "jpeg");
            // Each tile is a complete JPEG stream of the whole tile that
            // decodes like libtiff's reading of that part of the page.
            try {
                const Raster decoded = decode_jpeg(pdf_stream_raw(pdf, images[t].object));
                EXPECT_EQ(decoded.width, tile_w);
                EXPECT_EQ(decoded.height, tile_l);
                // Pixels are compared tile by tile only for unturned pages, where 0 and 1 both
                // count as unturned; for the other orientations the whole-page rendering above has
                // to show tile placement.
                if (orientation <= 1 && decoded.channels == 3) {
                    const Raster stored = drop_alpha(decode_rgba_stored(tiff, 0));
                    // For t = 5 in a grid 3 across, column 2 and row 1 give x0 = 64 and y0 = 16.
                    const uint32_t x0 = (t % across) * tile_w, y0 = (t / across) * tile_l;
                    // On the 75 x 37 page tile 5 is compared over 11 x 16 pixels and tile 8 over
                    // 11 x 5. The unsigned subtractions cannot wrap, because each tile of the grid
                    // starts inside the image.
                    Raster part = make_raster(std::min(tile_w, w - x0), std::min(tile_l, h - y0), 3);
                    // Same shape as part, to be filled from the decoded tile. This leaves out the
                    // padding past the image edge, which the page does not show.
                    Raster cut = part;
                    for (uint32_t y = 0; y < part.height; ++y)
                        for (uint32_t x = 0; x < part.width; ++x)
                            for (int c = 0; c < 3; ++c) {
                                part.at(x, y)[c] = stored.at(x0 + x, y0 + y)[c];
                                cut.at(x, y)[c] = decoded.at(x, y)[c];
                            }
                    const RasterDiff d = compare_rasters(cut, part, kind.tolerance);
                    EXPECT_TRUE(d.same) << d.report;
                }
            } catch (const std::exception& e) {
                // Turning the exception into a failure here lets the loop go on, so the remaining
                // tiles are still checked and the trace names the one that failed.
                ADD_FAILURE() << e.what();
            }
            break;
        }
        }
    }
}

// The bool chooses the page size: true for one that whole tiles fill, false for one with cut
// edges.
class TiledPage : public ::testing::TestWithParam<std::tuple<TiledKind, bool>> {};

TEST_P(TiledPage, RendersLikeTheTiffWithoutSeams)
{
    const bool fits = std::get<1>(GetParam());
    // Both sizes have three rows of tiles, but 48 rows end on a tile boundary while 37 leave 5 in
    // the last row.
    convert_and_compare(std::get<0>(GetParam()), fits ? 64 : 75, fits ? 48 : 37, 0);
}

// Pairs each kind with both sizes; the suffix keeps the two names apart, as in rgb_lzw_fits_tiles
// and rgb_lzw_with_edge_tiles.
INSTANTIATE_TEST_SUITE_P(Kinds, TiledPage, ::testing::Combine(::testing::ValuesIn(tiled_kinds()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<TiledKind, bool>>& info) {
                             return std::get<0>(info.param).name + (std::get<1>(info.param) ? "_fits_tiles" : "_with_edge_tiles");
                         });

// Each kind chosen here runs in all eight orientations, so the list is a selection that still
// covers each value of Data: re-encoded, copied, bit-reversed and JPEG tiles.
std::vector<TiledKind> oriented_tiled_kinds()
{
    std::vector<TiledKind> chosen;
    for (const auto& k : tiled_kinds())
        if (k.name == "rgb_lzw" || k.name == "g4" || k.name == "g4_minisblack_fill_order_2" || k.name == "deflate" ||
            k.name == "bilevel_deflate" || k.name == "deflate_predictor2" || k.name == "rgba_unassociated" ||
            k.name == "jpeg_ycbcr" || k.name == "planar_rgb")
            chosen.push_back(k);
    return chosen;
}

// The int is the TIFF orientation, 1 to 8.
class TiledOrientation : public ::testing::TestWithParam<std::tuple<TiledKind, int>> {};

TEST_P(TiledOrientation, EdgeTilesLandWhereTheOrientationPutsThem)
{
    // Always the size with edge tiles: a turn or mirror moves the narrow column and short row to
    // other sides of the page, where a wrong placement shows.
    convert_and_compare(std::get<0>(GetParam()), 75, 37, static_cast<uint16_t>(std::get<1>(GetParam())));
}

// The end of Range is exclusive, so this yields 1 to 8.
INSTANTIATE_TEST_SUITE_P(AllEight, TiledOrientation,
                         ::testing::Combine(::testing::ValuesIn(oriented_tiled_kinds()), ::testing::Range(1, 9)),
                         [](const ::testing::TestParamInfo<std::tuple<TiledKind, int>>& info) {
                             return std::get<0>(info.param).name + "_" + std::to_string(std::get<1>(info.param));
                         });

// The default resolution puts tile edges at fractions of a point (7.68,
// 15.36, ...); Ghostscript, which places images exactly, shows no seam.
TEST(TiledAtDefaultResolution, GhostscriptShowsNoSeam)
{
    for (const auto& kind : tiled_kinds()) {
        // Two re-encoded kinds and two copied ones, so both cut and whole edge tiles are placed at
        // fractional positions.
        if (kind.name != "rgb_lzw" && kind.name != "g4" && kind.name != "planar_rgb" && kind.name != "deflate_predictor2")
            continue;
        // Orientation 6 is a quarter turn, which puts the fractional tile widths on the vertical
        // axis.
        for (uint16_t orientation : {1, 6}) {
            SCOPED_TRACE(kind.name + " orientation " + std::to_string(orientation));
            TempDir dir;
            const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
            TiffPage page = kind.make(75, 37);
            // Removes the 72 pixels per inch that tiled() set inside make; without these resets
            // the tile edges would lie on whole points again.
            page.x_resolution.reset();
            page.y_resolution.reset();
            page.resolution_unit.reset();
            page.orientation = orientation;
            write_tiff(tiff, page);
            const Conversion conv = convert(pdf, tiff);
            ASSERT_EQ(conv.result, 0) << conv.errors;
            expect_pdf_structure(pdf, tiff);
            const Raster expected = oracle_page_rgb(tiff, 0);
            // The size comes from the reference, which is already turned: 75 x 37 for orientation
            // 1, 37 x 75 for orientation 6.
            const RasterDiff d = compare_rasters(render_ghostscript(pdf, 1, expected.width, expected.height), expected);
            EXPECT_TRUE(d.same) << d.report;
        }
    }
}

// Pixels twice as tall as wide: tile boxes scale differently on the two
// axes, and quarter turns exchange them.
TEST(TiledNonSquarePixels, TilesMeetInEveryOrientation)
{
    for (uint16_t orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        TempDir dir;
        const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
        TiffPage page = tiled(pattern_page(75, 37, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW));
        // At 36 pixels per inch a pixel is 72 / 36 = 2 points tall, while tiled() leaves it 1
        // point wide.
        page.y_resolution = 36;
        page.orientation = orientation;
        write_tiff(tiff, page);
        const Conversion conv = convert(pdf, tiff);
        ASSERT_EQ(conv.result, 0) << conv.errors;
        const auto boxes = pdf_media_boxes(pdf);
        ASSERT_EQ(boxes.size(), 1u);
        // Upright, the page is 75 points wide and 37 x 2 = 74 high. Orientations 5 to 8 include a
        // quarter turn, so there the two lengths change places.
        EXPECT_NEAR(boxes[0].width(), orientation > 4 ? 74 : 75, 0.006);
        EXPECT_NEAR(boxes[0].height(), orientation > 4 ? 75 : 74, 0.006);
        expect_rendered(pdf, 1, oracle_page_rgb(tiff, 0));
    }
}

// Lab tiles: the same pixels tiled and untiled must render identically.
TEST(TiledLab, RendersLikeTheSamePixelsInStrips)
{
    TempDir dir;
    TiffPage tiles = tiled(pattern_page(75, 37, 8, 3, PHOTOMETRIC_CIELAB, COMPRESSION_LZW));
    // Copied after tiled() so that pixels, codec and resolution agree and only the layout differs.
    TiffPage strips = tiles;
    strips.tile_width = strips.tile_length = 0;
    write_tiff(dir.file("strips.tif"), strips);
    write_tiff(dir.file("tiles.tif"), tiles);
    ASSERT_EQ(convert(dir.file("strips.pdf"), dir.file("strips.tif")).result, 0);
    const Conversion conv = convert(dir.file("tiles.pdf"), dir.file("tiles.tif"));
    ASSERT_EQ(conv.result, 0) << conv.errors;
    expect_pdf_structure(dir.file("tiles.pdf"), dir.file("tiles.tif"));
    // Both PDFs go through the same renderer, so its conversion from Lab affects both sides alike
    // and a difference points to the tiling. This shows agreement with the strip version, not that
    // the colours themselves are right.
    const RasterDiff d = compare_rasters(render_ghostscript(dir.file("tiles.pdf"), 1, 75, 37),
                                         render_ghostscript(dir.file("strips.pdf"), 1, 75, 37));
    EXPECT_TRUE(d.same) << d.report;
}

}  // namespace
