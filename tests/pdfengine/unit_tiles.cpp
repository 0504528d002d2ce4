// Tile arithmetic: edge predicates and right-edge packing.
#include <vector>

#include <gtest/gtest.h>

#include "analysis.h"
#include "tiles.h"

namespace {

// Builds tile grids by plain arithmetic and checks which tiles count as edges, then checks how the
// rows of a right-edge tile are packed together. The grid is rounded up, so a partly filled column
// or row still gets tiles. The edge sizes are remainders, and 0 means that the last column or row
// is full and there is no edge. Tile indexes start at 0 and run row by row.
vrx_tile_set tile_set(uint32_t width, uint32_t length, uint32_t tile_width, uint32_t tile_length)
{
    vrx_tile_set set;
    set.tile_width = tile_width;
    set.tile_length = tile_length;
    set.tiles_across = (width + tile_width - 1) / tile_width;
    set.tiles_down = (length + tile_length - 1) / tile_length;
    set.tile_count = set.tiles_across * set.tiles_down;
    set.edge_width = width % tile_width;
    set.edge_length = length % tile_length;
    return set;
}

TEST(Tiles, EdgePredicates)
{
    struct {
        const char* name;
        // With 4 columns the right edge is every index of the form 4 * row + 3, and the last row
        // of three starts at 8. A lone partial tile is on both edges at once.
        vrx_tile_set set;
        std::vector<uint32_t> right, bottom, corner;
    } cases[] = {
        {"1000 x 700 in 256 x 256", tile_set(1000, 700, 256, 256), {3, 7, 11}, {8, 9, 10, 11}, {11}},
        {"1024 x 768 fills its tiles", tile_set(1024, 768, 256, 256), {}, {}, {}},
        {"one partial tile", tile_set(100, 100, 256, 256), {0}, {0}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> right, bottom, corner, edge;
        for (uint32_t t = 0; t < c.set.tile_count; ++t) {
            if (vrx_tile_is_right_edge(c.set, t)) right.push_back(t);
            if (vrx_tile_is_bottom_edge(c.set, t)) bottom.push_back(t);
            if (vrx_tile_is_corner_edge(c.set, t)) corner.push_back(t);
            // Compared with 0 first, since only the truth of the result matters, not its value.
            EXPECT_EQ(vrx_tile_is_edge(c.set, t) != 0,
                      vrx_tile_is_right_edge(c.set, t) || vrx_tile_is_bottom_edge(c.set, t));
        }
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(bottom, c.bottom);
        EXPECT_EQ(corner, c.corner);
    }
    vrx_tile_set s = tile_set(1000, 700, 256, 256);
    EXPECT_EQ(s.tiles_across, 4u);
    EXPECT_EQ(s.tiles_down, 3u);
    // 1000 - 3 * 256 = 232 and 700 - 2 * 256 = 188.
    EXPECT_EQ(s.edge_width, 232u);
    EXPECT_EQ(s.edge_length, 188u);
}

TEST(Tiles, CollapseLeftKeepsEachRowsValidBytes)
{
    // A 1-bit tile 256 pixels wide with 10 valid columns: rows of 32 bytes
    // keep their first 2.
    const uint32_t rows = 5;
    // 160 bytes in all, so each byte can hold its own index without wrapping and shows where it
    // came from.
    std::vector<uint8_t> tile(32 * rows);
    for (size_t k = 0; k < tile.size(); ++k)
        tile[k] = static_cast<uint8_t>(k);
    EXPECT_EQ(vrx_tile_collapse_left(tile.data(), 32, 2, rows), 2u);
    for (uint32_t r = 0; r < rows; ++r) {
        // Row 4 moves from byte 128 to byte 8, close behind row 3.
        EXPECT_EQ(tile[2 * r], 32 * r);
        EXPECT_EQ(tile[2 * r + 1], 32 * r + 1);
    }
}

}  // namespace
