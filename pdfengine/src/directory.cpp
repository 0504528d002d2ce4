/*
 * Answers questions about the TIFF handle's current directory (indexed samples, soft mask,
 * transfer tables, ICC profile) and moves the handle between directories. The tag readers take no
 * page number, so vrx_select_directory has to make the wanted page current first. The pointers
 * placed in vrx_page_extras are libtiff's own memory, not copies: they must be used before the
 * handle changes directory or closes.
 */
#include "directory.h"

// Only for tags libtiff returns as 16 bits, since its variable arguments are not type-checked. An
// absent tag leaves the value as the caller set it.
bool vrx_tag_u16(TIFF* tif, uint32_t tag, uint16_t& value) { return TIFFGetField(tif, tag, &value) == 1; }

namespace {

// A page is indexed when its samples are palette indices.
bool is_indexed(TIFF* tif)
{
    uint16_t photometric = 0, indexed = 0, samples = 1;
    if (!vrx_tag_u16(tif, TIFFTAG_PHOTOMETRIC, photometric))
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    bool indexed_tag = vrx_tag_u16(tif, TIFFTAG_INDEXED, indexed) && indexed == 1;
    return photometric == PHOTOMETRIC_PALETTE || (photometric == PHOTOMETRIC_RGB && samples != 3 && indexed_tag) ||
           (photometric == PHOTOMETRIC_SEPARATED && indexed_tag);
}

}  // namespace

bool vrx_has_soft_mask(TIFF* tif)
{
    uint16_t bits = 0, samples = 1, photometric = 0, extra_count = 0;
    const uint16_t* extra = nullptr;
    if (!vrx_tag_u16(tif, TIFFTAG_BITSPERSAMPLE, bits) || bits <= 8 || bits > 16 ||
        !vrx_tag_u16(tif, TIFFTAG_PHOTOMETRIC, photometric) || is_indexed(tif) ||
        TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) != 1 || extra_count != 1 || extra == nullptr ||
        extra[0] == EXTRASAMPLE_UNSPECIFIED)
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    // The sample counts include the alpha: 1 + 1 for gray, 3 + 1 for RGB. Other colour spaces get
    // no soft mask.
    const bool gray = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    return (gray && samples == 2) || (photometric == PHOTOMETRIC_RGB && samples == 4);
}

vrx_page_extras vrx_read_extras(TIFF* tif)
{
    vrx_page_extras extras;
    extras.palette = is_indexed(tif);

    uint16_t bits = 0;
    const uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    // libtiff's tables hold 2^BitsPerSample entries; without a real bit
    // depth there is no table of known length to write.
    if (vrx_tag_u16(tif, TIFFTAG_BITSPERSAMPLE, bits) && bits >= 1 && bits <= 16 &&
        TIFFGetField(tif, TIFFTAG_TRANSFERFUNCTION, &r, &g, &b) == 1 && r != nullptr) {
        uint16_t samples = 1, extra_count = 0;
        const uint16_t* extra = nullptr;
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
        // Alpha has no table of its own: RGB with alpha gives 4 - 1 = 3 and takes three tables,
        // gray with alpha gives 2 - 1 = 1 and takes one.
        bool three = samples - extra_count > 1 && g != nullptr && b != nullptr;
        extras.transfer_count = three ? 3 : 1;
        extras.transfer_tables[0] = r;
        extras.transfer_tables[1] = three ? g : nullptr;
        extras.transfer_tables[2] = three ? b : nullptr;
    }

    uint32_t icc_size = 0;
    const void* icc = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &icc_size, &icc) == 1 && icc != nullptr && icc_size > 0) {
        extras.icc = true;
        extras.icc_size = icc_size;
        extras.icc_profile = static_cast<const uint8_t*>(icc);
    }
    return extras;
}

// Pages mostly come in file order, so stepping to the next directory avoids walking the chain from the
// first one each time.
bool vrx_select_directory(TIFF* input, uint32_t index)
{
    const tdir_t current = TIFFCurrentDirectory(input);
    if (current == index)
        return true;
    // The all-ones value means no directory has been read yet; adding 1 to it could wrap to 0 and
    // pass for the step to index 0. A failed step falls through to the direct selection below.
    if (current != static_cast<tdir_t>(-1) && current + 1 == index && TIFFReadDirectory(input) &&
        TIFFCurrentDirectory(input) == index)
        return true;
    return TIFFSetDirectory(input, index) == 1;
}
