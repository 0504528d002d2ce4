/*
 * Turns a page's pixel size, resolution, orientation and tiling into PDF points, and writes the
 * page object and the content stream that draws it. Composing first lays the page out at its
 * natural size, giving the whole image or each tile a matrix, then rescales those matrices if the
 * caller asked for a page size. The results live in the shared state: the media box, the image box
 * and the tile set of the current page. The two writers only read them, so a page must be settled
 * and composed, in that order, before it is written.
 */
#include "geometry.h"

#include <algorithm>
#include <utility>

#include "analysis.h"
#include "format.h"
#include "numbering.h"
#include "output.h"

namespace {

// The six values are the operands of PDF's cm operator in order, kept as a 3x3 matrix by rows
// whose last column stays 0, 0, 1. That is why the content stream writes elements 0, 1, 3, 4, 6
// and 7.
void set_matrix(vrx_box& box, float m0, float m1, float m3, float m4, float m6, float m7)
{
    float* m = box.matrix;
    m[0] = m0; m[1] = m1; m[2] = 0;
    m[3] = m3; m[4] = m4; m[5] = 0;
    m[6] = m6; m[7] = m7; m[8] = 1;
}

// Sorts the corners and returns the box's width and height.
std::pair<float, float> sort_corners(vrx_box& box)
{
    // Sorts in place, so callers read x1 and y1 only afterwards, when they are the lower left
    // corner. Mirrored tiles arrive here with their corners reversed.
    if (box.x1 > box.x2) std::swap(box.x1, box.x2);
    if (box.y1 > box.y2) std::swap(box.y1, box.y2);
    return {box.x2 - box.x1, box.y2 - box.y1};
}

// How far the page of the given sides lies outside PDF's limits: 1 when
// within them, else the factor by which its worst side misses them.
double outside_limits(double width, double length)
{
    // The result is never below 1, and too large and too small weigh alike: a side of 28800 gives
    // 2, and so does a side of 1.5.
    double worst = 1;
    for (double side : {width, length}) {
        if (side > VRX_LARGEST_PAGE_SIDE)
            worst = std::max(worst, side / VRX_LARGEST_PAGE_SIDE);
        else if (side < VRX_SMALLEST_PAGE_SIDE)
            worst = std::max(worst, VRX_SMALLEST_PAGE_SIDE / side);
    }
    return worst;
}

// True when the resolution xres x yres puts a page of the given pixels
// further outside PDF's limits than the default resolution would.
bool resolution_is_nonsense(const vrx_state& state, uint32_t width, uint32_t length, double xres, double yres)
{
    // Pixels * 72 / resolution gives points, so both resolutions must be nonzero. 1000 x 1000
    // pixels at 1 per inch make sides of 72000, a factor of 5; a default of 100 gives 720, a
    // factor of 1, so the 1 is nonsense. On a tie the given resolution stands.
    const double given = outside_limits(width * 72.0 / xres, length * 72.0 / yres);
    const double by_default =
        outside_limits(width * 72.0 / state.default_x_resolution, length * 72.0 / state.default_y_resolution);
    return given > by_default;
}

}  // namespace

void vrx_settle_resolution(vrx_state& state)
{
    if (state.x_resolution == 0 && state.y_resolution == 0)
        return;
    // A direction without a resolution of its own is judged, and later laid out, at the default.
    const double xres = state.x_resolution != 0 ? state.x_resolution : state.default_x_resolution;
    const double yres = state.y_resolution != 0 ? state.y_resolution : state.default_y_resolution;
    if (!resolution_is_nonsense(state, state.image_width, state.image_length, xres, yres))
        return;
    vrx_warning("Image %s has resolution %g x %g, which puts its page outside PDF's page size limits, assuming %g x %g",
                vrx_page_name(state), xres, yres, double(state.default_x_resolution),
                double(state.default_y_resolution));
    // Zero means "not given", so composing the page falls back to the default in both directions,
    // even if only one was bad.
    state.x_resolution = state.y_resolution = 0;
}

void vrx_layout_resolution(const vrx_state& state, TIFF* input, double& x, double& y)
{
    const vrx_resolution r = vrx_read_resolution(state, input);
    x = r.x != 0 ? r.x : state.default_x_resolution;
    y = r.y != 0 ? r.y : state.default_y_resolution;
    // The size comes from the input's directory, not the state. If a tag is missing its side stays
    // 0, both factors become infinite, neither is greater, and the resolution read is kept.
    uint32_t width = 0, length = 0;
    TIFFGetField(input, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(input, TIFFTAG_IMAGELENGTH, &length);
    if ((r.x != 0 || r.y != 0) && resolution_is_nonsense(state, width, length, x, y)) {
        x = state.default_x_resolution;
        y = state.default_y_resolution;
    }
}

// Maps the unit square an image is drawn in onto the box. For 5 to 8 the box is still the unturned
// image, so the result spans h by w: with orientation 6 and a 200 x 100 box at 0,0 the matrix is 0
// -200 100 0 0 200, which puts the image's top left corner at the page's top right. Values outside
// 2 to 8 are drawn upright.
void vrx_compose_pdf_page_orient(vrx_box& box, uint16_t orientation)
{
    auto [w, h] = sort_corners(box);
    float x1 = box.x1, y1 = box.y1;
    switch (orientation) {
    case 2: set_matrix(box, -w, 0, 0, h, x1 + w, y1); break;
    case 3: set_matrix(box, -w, 0, 0, -h, x1 + w, y1 + h); break;
    case 4: set_matrix(box, w, 0, 0, -h, x1, y1 + h); break;
    case 5: set_matrix(box, 0, -w, -h, 0, x1 + h, y1 + w); break;
    case 6: set_matrix(box, 0, -w, h, 0, x1, y1 + w); break;
    case 7: set_matrix(box, 0, w, h, 0, x1, y1); break;
    case 8: set_matrix(box, 0, w, -h, 0, x1 + h, y1); break;
    default: set_matrix(box, w, 0, 0, h, x1, y1); break;
    }
}

// For boxes whose sides were already swapped into page coordinates, so the result spans w by h.
// Orientations up to 4 get no mirroring here.
void vrx_compose_pdf_page_orient_flip(vrx_box& box, uint16_t orientation)
{
    auto [w, h] = sort_corners(box);
    float x1 = box.x1, y1 = box.y1;
    switch (orientation) {
    case 5: set_matrix(box, 0, -h, -w, 0, x1 + w, y1 + h); break;
    case 6: set_matrix(box, 0, -h, w, 0, x1, y1 + h); break;
    case 7: set_matrix(box, 0, h, w, 0, x1, y1); break;
    case 8: set_matrix(box, 0, h, -w, 0, x1 + w, y1); break;
    default: set_matrix(box, w, 0, 0, h, x1, y1); break;
    }
}

namespace {

void compose_natural_page(vrx_state& state)
{
    float xres = state.x_resolution != 0 ? state.x_resolution : state.default_x_resolution;
    float yres = state.y_resolution != 0 ? state.y_resolution : state.default_y_resolution;
    state.image_width_points = static_cast<float>(state.image_width * 72.0 / xres);
    state.image_length_points = static_cast<float>(state.image_length * 72.0 / yres);
    state.page_width = state.image_width_points;
    state.page_length = state.image_length_points;

    uint16_t orientation = state.page_orientation;
    state.media_box = vrx_box();
    // Orientations 5 to 8 exchange the page's sides, while the image box below keeps the unturned
    // ones, as vrx_compose_pdf_page_orient expects.
    if (orientation > 4) {
        state.media_box.x2 = state.page_length;
        state.media_box.y2 = state.page_width;
    } else {
        state.media_box.x2 = state.page_width;
        state.media_box.y2 = state.page_length;
    }
    state.image_box = vrx_box();
    state.image_box.x2 = state.image_width_points;
    state.image_box.y2 = state.image_length_points;

    vrx_tile_set& set = state.tile_sets[state.current_page];
    if (set.tile_count == 0) {
        vrx_compose_pdf_page_orient(state.image_box, orientation);
        return;
    }

    const uint32_t tw = set.tile_width, tl = set.tile_length;
    const uint32_t W = state.image_width, L = state.image_length;
    const double IW = state.image_width_points, IL = state.image_length_points;
    // Rounds up, in 64 bits so the sum cannot wrap: 1000 pixels in tiles of 256 give 4 across with
    // an edge width of 232. The edge is 0 when the tiles fit exactly. Tile sides must not be 0.
    set.tiles_across = static_cast<uint32_t>((uint64_t(W) + tw - 1) / tw);
    set.tiles_down = static_cast<uint32_t>((uint64_t(L) + tl - 1) / tl);
    set.edge_width = W % tw;
    set.edge_length = L % tl;

    // Stored tiles keep their full size; the media box crops them.
    const bool full = vrx_tiles_stored_whole(state);
    for (uint32_t i = 0; i < set.tiles_down; ++i) {
        for (uint32_t j = 0; j < set.tiles_across; ++j) {
            vrx_box& tile = set.tiles[uint64_t(i) * set.tiles_across + j];
            tile = vrx_box();
            // Neighbours compute their shared edge with the same expression, so they meet without
            // a gap. At 72 pixels per inch the fourth 256-pixel tile of a 1000-pixel row runs from
            // 768 to 1000, or to 1024 when stored whole.
            tile.x1 = static_cast<float>(IW * j * tw / W);
            tile.x2 = j + 1 == set.tiles_across && !full ? static_cast<float>(IW)
                                                 : static_cast<float>(IW * (j + 1) * tw / W);
            // Tile rows count down from the top but PDF's y grows upwards, hence the subtraction
            // from IL. A whole tile in the last row may reach below 0.
            tile.y1 = i + 1 == set.tiles_down && !full ? 0.0f
                                               : static_cast<float>(IL - IL * (i + 1) * tl / L);
            tile.y2 = static_cast<float>(IL - IL * i * tl / L);
        }
    }

    const float iw = state.image_width_points, il = state.image_length_points;
    for (uint32_t t = 0; t < set.tile_count; ++t) {
        vrx_box& tile = set.tiles[t];
        if (orientation == 0 || orientation == 1) {
            vrx_compose_pdf_page_orient(tile, 0);
            continue;
        }
        // Mirroring leaves x1 greater than x2, or y1 greater than y2; the orient functions sort
        // them again.
        auto mirror_x = [&] { tile.x1 = iw - tile.x1; tile.x2 = iw - tile.x2; };
        auto mirror_y = [&] { tile.y1 = il - tile.y1; tile.y2 = il - tile.y2; };
        if (orientation == 2 || orientation == 3) mirror_x();
        if (orientation == 3 || orientation == 4) mirror_y();
        if (orientation == 5 || orientation == 8) mirror_y();
        if (orientation == 5 || orientation == 6) mirror_x();
        // Mirroring happens in the unturned image's coordinates, so it must come before the swap.
        // With orientation 6 the first tile, at the top left, ends at the top right of the page.
        if (orientation > 4) {
            std::swap(tile.x1, tile.y1);
            std::swap(tile.x2, tile.y2);
            vrx_compose_pdf_page_orient_flip(tile, orientation);
        } else {
            vrx_compose_pdf_page_orient(tile, orientation);
        }
    }
}

// Scales and moves the page's image onto the caller's page size.
void fit_page(vrx_state& state)
{
    const vrx_options& o = state.options;
    // Cleared first, so a page that is not fitted does not keep an earlier page's answer.
    state.page_fitted = false;
    if (!(o.page_width > 0 && o.page_height > 0))
        return;
    const double w = state.media_box.x2, h = state.media_box.y2;
    double pw = o.page_width, ph = o.page_height;
    // Turns the requested size to match the page: a 792 x 612 page asked onto 612 x 792 goes onto
    // 792 x 612. Square pages or sizes are left alone.
    if ((w > h && pw < ph) || (w < h && pw > ph))
        std::swap(pw, ph);
    double sx = pw / w, sy = ph / h;
    // An exact fit stretches each direction by itself; the others share one scale. For 500 x 500
    // on 612 x 792 the ratios are 1.224 and 1.584: fill takes 1.584, shrink stops at 1, otherwise
    // 1.224 is used.
    if (o.page_fit != VRX_FIT_EXACT) {
        double s = o.page_fit == VRX_FIT_FILL ? std::max(sx, sy) : std::min(sx, sy);
        if (o.page_fit == VRX_FIT_SHRINK)
            s = std::min(s, 1.0);
        sx = sy = s;
    }
    // Centres the image. Filling can make an offset negative: 500 * 1.584 is 792, so tx is (612 -
    // 792) / 2 = -90 and the media box crops both sides.
    const double tx = (pw - sx * w) / 2, ty = (ph - sy * h) / 2;
    // Applies the scale and shift after the box's own matrix: elements 0, 3 and 6 produce x, and
    // 1, 4 and 7 produce y. The box's corners stay at their natural positions.
    auto place = [&](vrx_box& box) {
        float* m = box.matrix;
        m[0] = static_cast<float>(m[0] * sx);
        m[3] = static_cast<float>(m[3] * sx);
        m[6] = static_cast<float>(m[6] * sx + tx);
        m[1] = static_cast<float>(m[1] * sy);
        m[4] = static_cast<float>(m[4] * sy);
        m[7] = static_cast<float>(m[7] * sy + ty);
    };
    vrx_tile_set& set = state.tile_sets[state.current_page];
    if (set.tile_count == 0)
        place(state.image_box);
    for (uint32_t t = 0; t < set.tile_count; ++t)
        place(set.tiles[t]);
    // The natural size and the matrix from natural to fitted positions belong to this page only
    // while page_fitted is true; the early return leaves them untouched.
    state.natural_width = static_cast<float>(w);
    state.natural_length = static_cast<float>(h);
    const float matrix[6] = {static_cast<float>(sx), 0, 0, static_cast<float>(sy), static_cast<float>(tx),
                             static_cast<float>(ty)};
    std::copy(matrix, matrix + 6, state.fit_matrix);
    state.media_box = vrx_box();
    state.media_box.x2 = static_cast<float>(pw);
    state.media_box.y2 = static_cast<float>(ph);
    state.page_fitted = true;
}

}  // namespace

void vrx_compose_pdf_page(vrx_state& state)
{
    compose_natural_page(state);
    // Multiplies the matrices just composed, so it must run once for each fresh natural layout; a
    // second run would scale them again.
    fit_page(state);
}

int vrx_page_turn(const vrx_state& state)
{
    const vrx_options& o = state.options;
    int degrees = 0;
    if (o.page_rotation != nullptr && state.current_page < state.page_list.size())
        degrees = o.page_rotation(o.context, state.page_list[state.current_page].directory);
    // A turn that is not a multiple of 90 is dropped, not rounded.
    if (degrees % 90 != 0)
        degrees = 0;
    // The remainder of a negative number is negative in C++, so 360 is added and the remainder
    // taken again: -90 becomes 270.
    return (((degrees + state.page_text_turn) % 360) + 360) % 360;
}

// Object numbers are fixed relative to `object`: the content stream is the next one and the
// graphics state GS1 the third after it, so the caller must number them that way.
uint64_t vrx_write_pdf_page(uint32_t object, vrx_state& state, TIFF* output)
{
    const vrx_box& mb = state.media_box;
    vrx_text t;
    t.s("<<\r/Type /Page \r/Parent ").u(state.pages_object).s(" 0 R \r");
    t.s("/MediaBox [").r(mb.x1).s(" ").r(mb.y1).s(" ").r(mb.x2).s(" ").r(mb.y2).s("] \r");
    t.s("/Contents ").u(uint64_t(object) + 1).s(" 0 R \r");
    const int turn = vrx_page_turn(state);
    if (turn != 0)
        t.s("/Rotate ").u(static_cast<uint64_t>(turn)).s(" \r");
    t.s("/Resources << \r/XObject <<\r");

    const uint32_t page = state.current_page + 1u;
    const uint64_t first_image = vrx_first_image_object(state, state.current_page, object);
    const vrx_tile_set& set = state.tile_sets[state.current_page];
    if (set.tile_count == 0) {
        t.s("/Im").u(page).s(" ").u(first_image).s(" 0 R ");
    } else {
        for (uint32_t i = 0; i < set.tile_count; ++i) {
            // Names count from 1 and must match those the content stream draws. Each tile's image
            // takes a span of object numbers: with the first at 10 and a span of 2, the third tile
            // is object 14.
            t.s("/Im").u(page).s("_").u(uint64_t(i) + 1).s(" ").u(first_image + vrx_image_object_span(state.page_list[state.current_page]) * uint64_t(i)).s(" 0 R ");
            if (i % 4 == 3)
                t.s("\r");
        }
    }
    t.s(">>\r");
    if (state.page_font_object != 0)
        t.s("/Font <</FText ").u(state.page_font_object).s(" 0 R >> \r");
    if (state.transfer_count != 0)
        t.s("/ExtGState <</GS1 ").u(uint64_t(object) + 3).s(" 0 R >> \r");
    t.s("/ProcSet [ ");
    if (state.color_space == COLOR_BILEVEL || state.color_space == COLOR_GRAY) {
        t.s("/ImageB ");
    } else {
        t.s("/ImageC ");
        // Indexed is a flag combined with other colour space bits, so it is tested by mask, and
        // adds ImageI to ImageC.
        if (state.color_space & COLOR_INDEXED)
            t.s("/ImageI ");
    }
    if (state.page_font_object != 0)
        t.s("/Text ");
    t.s("]\r>>\r>>\r");
    return vrx_put(output, t.str());
}

uint64_t vrx_write_pdf_page_content_stream(vrx_state& state, TIFF* output)
{
    const char* gs = state.transfer_count != 0 ? "/GS1 gs " : "";
    const uint32_t page = state.current_page + 1u;
    // Ends in the middle of the image's name, so the caller can close it as /Im1 or continue it as
    // /Im1_3.
    auto draw = [&](vrx_text& t, const vrx_box& box) {
        const float* m = box.matrix;
        // The q here pairs with the caller's Q. Without the pair each tile's cm would multiply
        // onto the one before.
        t.s("q ").s(gs).s(" ").r(m[0]).s(" ").r(m[1]).s(" ").r(m[3]).s(" ").r(m[4]).s(" ").r(m[6]).s(" ").r(m[7]);
        t.s(" cm /Im").u(page);
    };
    const vrx_tile_set& set = state.tile_sets[state.current_page];
    uint64_t n = 0;
    if (set.tile_count == 0) {
        vrx_text t;
        draw(t, state.image_box);
        t.s(" Do Q\r");
        n += vrx_put(output, t.str());
    } else {
        for (uint32_t i = 0; i < set.tile_count; ++i) {
            vrx_text t;
            draw(t, set.tiles[i]);
            t.s("_").u(uint64_t(i) + 1).s(" Do Q\r");
            n += vrx_put(output, t.str());
        }
    }
    return n;
}
