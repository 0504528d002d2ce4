// Reading the input's directories: selecting one, its small tags, and the
// extra PDF objects a page needs, decided in one place for the object count
// and for the objects written.
#pragma once

#include <cstdint>

#include <tiffio.h>

// Objects a page needs besides its standard five.
struct vrx_page_extras {
    bool palette = false;
    uint16_t transfer_count = 0;
    const uint16_t* transfer_tables[3] = {nullptr, nullptr, nullptr};
    bool icc = false;
    uint32_t icc_size = 0;
    const uint8_t* icc_profile = nullptr;

    uint32_t objects() const
    {
        return (palette ? 1u : 0u) + (icc ? 1u : 0u) + (transfer_count == 1 ? 2u : transfer_count == 3 ? 4u : 0u);
    }
};

bool vrx_tag_u16(TIFF* tif, uint32_t tag, uint16_t& value);
vrx_page_extras vrx_read_extras(TIFF* tif);
// True when the page's alpha is written as a soft mask of its image: gray
// or RGB samples wider than 8 bits with one extra sample that is alpha.
// (8-bit alpha is composited onto white instead.)
bool vrx_has_soft_mask(TIFF* tif);
// Makes directory `index` the current one; false when it cannot be read.
bool vrx_select_directory(TIFF* input, uint32_t index);
