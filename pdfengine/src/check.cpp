#include "check.h"

#include "analysis.h"
#include "verify.h"

void vrx_check_pages(vrx_state& state, TIFF* input)
{
    vrx_read_tiff_init(state, input);
    if (state.error_flag == 0 && state.page_count == 0)
        vrx_report_no_pages(state, input);
    const vrx_options& o = state.options;
    for (uint32_t page = 0; page < state.page_count && state.error_flag == 0; ++page) {
        if (o.on_page != nullptr && o.on_page(o.context, page + 1u, state.page_count) != 0) {
            state.stopped = true;
            state.error_flag = 1;
            return;
        }
        state.current_page = page;
        vrx_read_tiff_data(state, input);
        const vrx_tile_set& set = state.tile_sets[page];
        if (set.tile_count == 0 && state.error_flag == 0)
            vrx_read_tiff_size(state, input);
        for (uint32_t tile = 0; tile < set.tile_count && state.error_flag == 0; ++tile)
            vrx_read_tiff_size_tile(state, input, tile);
        if (state.error_flag == 0)
            vrx_verify_page(state, input, true);
    }
}
