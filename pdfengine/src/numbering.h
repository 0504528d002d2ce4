// The document's object numbering. Objects 1 to 3 are the catalog, the
// information dictionary and the page tree; then each page in page order
// takes a run of numbers: its page object, its content stream and that
// stream's length, its extra objects (transfer functions, palette, ICC
// profile), and an image XObject with its length (and its soft mask with
// that one's length) for the page or for each of its tiles.
#pragma once

#include "state.h"

// Objects page `page` takes.
uint64_t vrx_page_object_span(const vrx_page_entry& entry, const vrx_tile_set& set);
// Objects each image of the page takes.
uint64_t vrx_image_object_span(const vrx_page_entry& entry);
// Object number of page `page`'s page object.
uint32_t vrx_page_object_number(const vrx_state& state, uint32_t page);
// Object number of the first image XObject of the page whose page object is
// `page_object`.
uint64_t vrx_first_image_object(const vrx_state& state, uint32_t page, uint32_t page_object);
