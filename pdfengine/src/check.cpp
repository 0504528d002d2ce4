/*
 * Takes pages through analysis, the size rules and data verification without writing, each step
 * running only while the shared `error_flag` is 0. One entry point ends at the first page that
 * fails, the other notes its directory and goes on.
 */
#include "check.h"

#include "analysis.h"
#include "verify.h"

namespace {

// Checks page `page` as its conversion would take it; `error_flag` tells.
void check_page(vrx_state& state, TIFF* input, uint32_t page)
{
    state.current_page = page;
    vrx_read_tiff_data(state, input);
    const vrx_tile_set& set = state.tile_sets[page];
    // A page without tiles is sized as one image; one with 6 tiles skips this and is sized tile by
    // tile, up to the first refusal.
    if (set.tile_count == 0 && state.error_flag == 0)
        vrx_read_tiff_size(state, input);
    for (uint32_t tile = 0; tile < set.tile_count && state.error_flag == 0; ++tile)
        vrx_read_tiff_size_tile(state, input, tile);
    if (state.error_flag == 0)
        vrx_verify_page(state, input, true);
}

}  // namespace

void vrx_check_pages(vrx_state& state, TIFF* input)
{
    vrx_read_tiff_init(state, input);
    if (state.error_flag == 0 && state.page_count == 0)
        vrx_report_no_pages(state, input);
    const vrx_options& o = state.options;
    for (uint32_t page = 0; page < state.page_count && state.error_flag == 0; ++page) {
        if (o.on_page != nullptr && o.on_page(o.context, page + 1u, state.page_count) != 0) {
            // `stopped` tells a caller's stop from a refused page, as both set `error_flag`.
            state.stopped = true;
            state.error_flag = 1;
            return;
        }
        check_page(state, input, page);
    }
}

void vrx_check_pages_going_on(vrx_state& state, TIFF* input, std::vector<uint32_t>& refused)
{
    // Unlike in vrx_check_pages, an empty page list is not reported here.
    vrx_read_tiff_init(state, input);
    const vrx_options& o = state.options;
    for (uint32_t page = 0; page < state.page_count && state.error_flag == 0; ++page) {
        const uint32_t directory = state.page_list[page].directory;
        if (o.on_check != nullptr && o.on_check(o.context, directory) != 0) {
            state.stopped = true;
            state.error_flag = 1;
            return;
        }
        check_page(state, input, page);
        // Each page is analysed afresh, so one refused leaves nothing
        // behind for the next.
        if (state.error_flag != 0) {
            refused.push_back(directory);
            // Without this reset the loop would end at the first refused page; a failed
            // vrx_read_tiff_init never gets here, so its error stays set.
            state.error_flag = 0;
        }
    }
}
