// A quick check of Group 4 (two-dimensional T.6) coded data: the codes are
// followed through the positions where the colour changes, row by row,
// without producing a pixel. It is strict: it says "sound" only for data
// that decodes cleanly, every code valid, every row exactly `width` pixels,
// all `rows` rows present. Anything else (damage, the tolerated oddities of
// real encoders, uncompressed mode, an early end) is left to libtiff's
// decoder, which decides and names the reason; so this check can only make
// verifying sound data faster, never change what is refused.
#pragma once

#include <cstddef>
#include <cstdint>

// Called with the changes of each decoded row: positions (ascending) where
// the colour changes, starting white; a position equal to the width changes
// nothing. For tests that compare the decoding against libtiff's pixels.
using vrx_g4_row_observer = void (*)(void* context, const uint32_t* changes, size_t count);

// True when `size` bytes of Group 4 data decode cleanly into `rows` rows of
// `width` pixels. `lsb_first`: the bytes are stored in reversed bit order
// (fill order 2).
bool vrx_g4_sound(const uint8_t* data, size_t size, uint32_t width, uint32_t rows, bool lsb_first,
                  vrx_g4_row_observer observer = nullptr, void* context = nullptr);
