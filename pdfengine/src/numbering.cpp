/*
 * Sums the spans of all earlier pages to number a later one, so page_list and tile_sets must
 * already be filled and in final page order.
 */
#include "numbering.h"

uint64_t vrx_page_object_span(const vrx_page_entry& entry, const vrx_tile_set& set)
{
    const uint64_t images = set.tile_count != 0 ? set.tile_count : 1;
    // Six tiles with soft masks and one extra object span 3 + 1 + 4 * 6 = 28.
    return 3 + entry.extra_objects + vrx_image_object_span(entry) * images;
}

uint64_t vrx_image_object_span(const vrx_page_entry& entry)
{
    return entry.soft_mask ? 4 : 2;
}

uint32_t vrx_page_object_number(const vrx_state& state, uint32_t page)
{
    uint32_t number = state.pages_object + 1;
    for (uint32_t k = 0; k < page; ++k)
        number += static_cast<uint32_t>(vrx_page_object_span(state.page_list[k], state.tile_sets[k]));
    return number;
}

uint64_t vrx_first_image_object(const vrx_state& state, uint32_t page, uint32_t page_object)
{
    return uint64_t(page_object) + 3 + state.page_list[page].extra_objects;
}
