// Page geometry, page object and content stream, untiled and tiled.
#include <cmath>

#include "geometry.h"
#include "memory_output.h"

namespace {

// A state holding one page of the given size at 72 pixels per inch.
vrx_state page_state(uint32_t width, uint32_t length, uint16_t orientation, float resolution = 72)
{
    vrx_state state;
    // This number appears as /Parent 3 0 R in the page objects expected below.
    state.pages_object = 3;
    state.page_count = 1;
    state.page_list.resize(1);
    state.tile_sets.resize(1);
    state.image_width = width;
    state.image_length = length;
    state.x_resolution = state.y_resolution = resolution;
    state.page_orientation = orientation;
    return state;
}

// Call this before vrx_compose_pdf_page, which works out the box of each tile; here the tiles are
// only allocated.
void make_tiled(vrx_state& state, uint32_t tile_width, uint32_t tile_length)
{
    vrx_tile_set& set = state.tile_sets[0];
    set.tile_width = tile_width;
    set.tile_length = tile_length;
    // Both divisions round up so that partial tiles at the right and bottom edges count: 300 x 200
    // pixels in 256 x 256 tiles gives 2 * 1 = 2.
    set.tile_count = ((state.image_width + tile_width - 1) / tile_width) *
                     ((state.image_length + tile_length - 1) / tile_length);
    set.tiles.resize(set.tile_count);
    state.page_list[0].tile_count = set.tile_count;
}

// Expects a page already composed, since the stream is written from its matrices. The returned
// length is checked against the bytes that really arrived.
std::string content(vrx_state& state)
{
    memory_output m;
    uint64_t n = vrx_write_pdf_page_content_stream(state, m.tif);
    EXPECT_EQ(n, m.bytes.size());
    return m.bytes;
}

TEST(Geometry, UntiledContentStreamFollowsTheOrientation)
{
    // The six numbers before cm map the unit square onto the page. For orientation 3, (0,0) lands
    // on (100,50) and (1,1) on (0,0), a half turn that stays on the page thanks to the
    // translation. Orientation 0 is laid out like 1, and a nonzero transfer_count selects /GS1
    // before the image is drawn.
    struct {
        uint16_t orientation;
        uint16_t transfer_count;
        std::string expected;
    } cases[] = {
        {1, 0, "q  100.0000 0.0000 0.0000 50.0000 0.0000 0.0000 cm /Im1 Do Q\r"},
        {0, 0, "q  100.0000 0.0000 0.0000 50.0000 0.0000 0.0000 cm /Im1 Do Q\r"},
        {3, 0, "q  -100.0000 0.0000 0.0000 -50.0000 100.0000 50.0000 cm /Im1 Do Q\r"},
        {6, 0, "q  0.0000 -100.0000 50.0000 0.0000 0.0000 100.0000 cm /Im1 Do Q\r"},
        {1, 1, "q /GS1 gs  100.0000 0.0000 0.0000 50.0000 0.0000 0.0000 cm /Im1 Do Q\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        vrx_state state = page_state(100, 50, c.orientation);
        state.transfer_count = c.transfer_count;
        vrx_compose_pdf_page(state);
        EXPECT_EQ(content(state), c.expected);
    }
}

TEST(Geometry, QuarterTurnsSwapTheMediaBox)
{
    vrx_state state = page_state(200, 100, 6);
    vrx_compose_pdf_page(state);
    EXPECT_FLOAT_EQ(state.media_box.x2, 100);
    EXPECT_FLOAT_EQ(state.media_box.y2, 200);
    // The matrix is 3 x 3, stored row by row, so the six PDF operands sit at 0, 1, 3, 4, 6 and 7.
    // Here (0,0) goes to (0,200) and (1,1) to (100,0), opposite corners of the swapped page.
    const float* m = state.image_box.matrix;
    EXPECT_FLOAT_EQ(m[0], 0);
    EXPECT_FLOAT_EQ(m[1], -200);
    EXPECT_FLOAT_EQ(m[3], 100);
    EXPECT_FLOAT_EQ(m[4], 0);
    EXPECT_FLOAT_EQ(m[6], 0);
    EXPECT_FLOAT_EQ(m[7], 200);
}

TEST(Geometry, PageWithoutResolutionIsLaidOutAt300PixelsPerInch)
{
    // With a resolution of 0 the fallback applies: 2550 * 72 / 300 = 612 and 3300 * 72 / 300 = 792
    // points.
    vrx_state state = page_state(2550, 3300, 1, 0);
    vrx_compose_pdf_page(state);
    memory_output m;
    vrx_write_pdf_page(4, state, m.tif);
    EXPECT_NE(m.bytes.find("/MediaBox [0.0000 0.0000 612.0000 792.0000] \r"), std::string::npos) << m.bytes;
}

TEST(Geometry, PageObjectNamesItsImagesAndResources)
{
    // The page is object 4 and its contents object 5. The image is 7 plus extra_objects, so two
    // extra objects move it to 9 and leave 7 for /GS1. Tiles advance by two numbers each, from 7
    // to 15, and the line breaks after the fourth name. The strings are compared byte for byte,
    // spaces and carriage returns included.
    struct {
        const char* name;
        uint32_t color_space;
        uint32_t extra_objects;
        uint16_t transfer_count;
        bool tiled;
        std::string expected;
    } cases[] = {
        {"RGB page", COLOR_RGB, 0, 0, false,
         "<<\r/Type /Page \r/Parent 3 0 R \r/MediaBox [0.0000 0.0000 100.0000 50.0000] \r/Contents 5 0 R \r"
         "/Resources << \r/XObject <<\r/Im1 7 0 R >>\r/ProcSet [ /ImageC ]\r>>\r>>\r"},
        {"gray page with a transfer function", COLOR_GRAY, 2, 1, false,
         "<<\r/Type /Page \r/Parent 3 0 R \r/MediaBox [0.0000 0.0000 100.0000 50.0000] \r/Contents 5 0 R \r"
         "/Resources << \r/XObject <<\r/Im1 9 0 R >>\r/ExtGState <</GS1 7 0 R >> \r/ProcSet [ /ImageB ]\r>>\r>>\r"},
        {"indexed page", COLOR_RGB | COLOR_INDEXED, 1, 0, false,
         "<<\r/Type /Page \r/Parent 3 0 R \r/MediaBox [0.0000 0.0000 100.0000 50.0000] \r/Contents 5 0 R \r"
         "/Resources << \r/XObject <<\r/Im1 8 0 R >>\r/ProcSet [ /ImageC /ImageI ]\r>>\r>>\r"},
        {"calibrated gray counts as colour", COLOR_GRAY | COLOR_CALIBRATED_GRAY, 0, 0, false,
         "<<\r/Type /Page \r/Parent 3 0 R \r/MediaBox [0.0000 0.0000 100.0000 50.0000] \r/Contents 5 0 R \r"
         "/Resources << \r/XObject <<\r/Im1 7 0 R >>\r/ProcSet [ /ImageC ]\r>>\r>>\r"},
        {"five tiles", COLOR_BILEVEL, 0, 0, true,
         "<<\r/Type /Page \r/Parent 3 0 R \r/MediaBox [0.0000 0.0000 100.0000 50.0000] \r/Contents 5 0 R \r"
         "/Resources << \r/XObject <<\r/Im1_1 7 0 R /Im1_2 9 0 R /Im1_3 11 0 R /Im1_4 13 0 R \r/Im1_5 15 0 R >>\r"
         "/ProcSet [ /ImageB ]\r>>\r>>\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vrx_state state = page_state(100, 50, 1);
        // Tiles of 20 x 50 on a page of 100 x 50 make one row of five, enough to reach the line
        // break in the list of images.
        if (c.tiled)
            make_tiled(state, 20, 50);
        state.color_space = c.color_space;
        state.page_list[0].extra_objects = c.extra_objects;
        state.transfer_count = c.transfer_count;
        vrx_compose_pdf_page(state);
        memory_output m;
        EXPECT_EQ(vrx_write_pdf_page(4, state, m.tif), c.expected.size());
        EXPECT_EQ(m.bytes, c.expected);
    }
}

TEST(Geometry, TileLayoutAndEdges)
{
    vrx_state state = page_state(300, 200, 1);
    make_tiled(state, 256, 256);
    vrx_compose_pdf_page(state);
    const vrx_tile_set& set = state.tile_sets[0];
    // Two tiles across leave 300 - 256 = 44 pixels for the last column. The only row is shorter
    // than a tile, so its edge length is the whole 200, and both tiles span the full height of the
    // page.
    EXPECT_EQ(set.tiles_across, 2u);
    EXPECT_EQ(set.tiles_down, 1u);
    EXPECT_EQ(set.edge_width, 44u);
    EXPECT_EQ(set.edge_length, 200u);
    EXPECT_FLOAT_EQ(set.tiles[0].x1, 0);
    EXPECT_FLOAT_EQ(set.tiles[0].x2, 256);
    EXPECT_FLOAT_EQ(set.tiles[1].x1, 256);
    EXPECT_FLOAT_EQ(set.tiles[1].x2, 300);
    for (const auto& tile : set.tiles) {
        EXPECT_FLOAT_EQ(tile.y1, 0);
        EXPECT_FLOAT_EQ(tile.y2, 200);
    }
}

// Where a tile's unit square lands on the page: its two opposite corners.
struct placed {
    // The corners are kept in the order of the unit square, (0,0) then (1,1), and not sorted: on a
    // turned or mirrored page x0 may be greater than x1.
    float x0, y0, x1, y1;
};

placed place(const vrx_box& box)
{
    const float* m = box.matrix;
    // At (0,0) only the translation remains; at (1,1) both columns of the unit square add to it.
    return {m[6], m[7], m[0] + m[3] + m[6], m[1] + m[4] + m[7]};
}

TEST(Geometry, TileMatricesPutEveryTileWhereTheWholeImageWouldDrawIt)
{
    // The reference: draw the whole image through the untiled image matrix
    // and see where each tile's part of the unit square lands.
    for (uint16_t orientation : {1, 3, 6, 8, 2, 4, 5, 7}) {
        SCOPED_TRACE(orientation);
        vrx_state state = page_state(1000, 700, orientation);
        make_tiled(state, 256, 256);
        vrx_compose_pdf_page(state);
        // The same page without tiles, composed separately, so that its image matrix serves as an
        // independent yardstick for the tiles.
        vrx_state whole = page_state(1000, 700, orientation);
        vrx_compose_pdf_page(whole);
        const float* M = whole.image_box.matrix;
        const vrx_tile_set& set = state.tile_sets[0];
        for (uint32_t t = 0; t < set.tile_count; ++t) {
            // Tiles are numbered row by row from the top left of the stored image. The 1000 x 700
            // pixels make 4 x 3 tiles, so tile 7 is in row 1, column 3.
            const uint32_t i = t / set.tiles_across, j = t % set.tiles_across;
            // Unit-square corners of the tile: (u0, v0) image bottom-left of
            // the tile, (u1, v1) its top-right (v grows upwards).
            const float u0 = j * 256.0f / 1000, u1 = std::min(1.0f, (j + 1) * 256.0f / 1000);
            // Rows count downwards while v grows upwards, hence the subtraction from 1: row 1
            // spans v from about 0.269 to 0.634.
            const float v1 = 1 - i * 256.0f / 700, v0 = std::max(0.0f, 1 - (i + 1) * 256.0f / 700);
            auto map = [M](float u, float v) {
                return std::pair<float, float>{M[0] * u + M[3] * v + M[6], M[1] * u + M[4] * v + M[7]};
            };
            auto [ax, ay] = map(u0, v0);
            auto [bx, by] = map(u1, v1);
            placed p = place(set.tiles[t]);
            SCOPED_TRACE(t);
            // Comparing each corner with its own counterpart also catches a tile that covers the
            // right area but is turned or mirrored within it. The tolerance allows for float
            // rounding.
            EXPECT_NEAR(p.x0, ax, 0.01);
            EXPECT_NEAR(p.y0, ay, 0.01);
            EXPECT_NEAR(p.x1, bx, 0.01);
            EXPECT_NEAR(p.y1, by, 0.01);
        }
    }
}

}  // namespace
