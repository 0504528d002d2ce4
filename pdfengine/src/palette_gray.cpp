#include "palette_gray.h"

#include <fcntl.h>

#include <atomic>
#include <cstdarg>
#include <mutex>

namespace {

// The per-handle mark: set while a palette interpretation waits for its
// colour map, and left set when none came. Every hook of this kind in the
// process uses the one name, so that stacked hooks (another library's
// installed before or after this one) read and keep one mark: the outer
// hook hands the inner one gray, and a mark the inner one cleared for it is
// set again on the way back.
const char* const kPending = "palette without map, read as gray";
int marker;

TIFFExtendProc previous_extender = nullptr;
// The setter the hook hands other fields to: libtiff's own, or another
// library's hook installed before this one. The same for every handle; the
// engine's workers open handles at the same time.
std::atomic<TIFFVSetMethod> parent_setter{nullptr};

int call_parent(TIFF* tif, uint32_t tag, ...)
{
    va_list ap;
    va_start(ap, tag);
    const int result = parent_setter.load(std::memory_order_relaxed)(tif, tag, ap);
    va_end(ap);
    return result;
}

int set_field(TIFF* tif, uint32_t tag, va_list ap)
{
    if (tag == TIFFTAG_PHOTOMETRIC) {
        va_list copy;
        va_copy(copy, ap);
        const int photometric = va_arg(copy, int);
        va_end(copy);
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        // Directory entries come in tag order, so the colour map follows;
        // should a badly ordered file give it first, the palette is kept.
        if (photometric == PHOTOMETRIC_PALETTE && TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) != 1) {
            const int result = call_parent(tif, tag, PHOTOMETRIC_MINISBLACK);
            TIFFSetClientInfo(tif, &marker, kPending);
            return result;
        }
        TIFFSetClientInfo(tif, nullptr, kPending);
    } else if (tag == TIFFTAG_COLORMAP && TIFFGetClientInfo(tif, kPending) != nullptr) {
        TIFFSetClientInfo(tif, nullptr, kPending);
        call_parent(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    }
    return parent_setter.load(std::memory_order_relaxed)(tif, tag, ap);
}

void extend(TIFF* tif)
{
    if (previous_extender != nullptr)
        previous_extender(tif);
    if (TIFFGetMode(tif) != O_RDONLY)
        return;
    TIFFSetClientInfo(tif, nullptr, kPending);
    TIFFTagMethods* methods = TIFFAccessTagMethods(tif);
    if (methods == nullptr || methods->vsetfield == set_field)
        return;
    parent_setter.store(methods->vsetfield, std::memory_order_relaxed);
    methods->vsetfield = set_field;
}

}  // namespace

void vrx_read_palettes_without_map_as_gray()
{
    static std::once_flag once;
    std::call_once(once, [] { previous_extender = TIFFSetTagExtender(extend); });
}

bool vrx_palette_read_as_gray(TIFF* input)
{
    return TIFFGetClientInfo(input, kPending) != nullptr;
}
