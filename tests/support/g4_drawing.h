// Draws the rows the quick Group 4 check follows (its changing elements) as
// packed pixels, for comparing them with libtiff's decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrxtest {

struct G4Drawing {
    uint32_t width = 0;
    std::vector<uint8_t> packed;  // rows of whole bytes, most significant bit first, 1 = ink
};

// A row observer of the check: `context` is a G4Drawing.
inline void draw_g4_row(void* context, const uint32_t* changes, size_t count)
{
    auto* d = static_cast<G4Drawing*>(context);
    const size_t start = d->packed.size();
    d->packed.resize(start + (d->width + 7) / 8, 0);
    bool ink = false;
    uint32_t x = 0;
    for (size_t k = 0; k <= count; ++k) {
        const uint32_t end = k < count && changes[k] < d->width ? changes[k] : d->width;
        for (; x < end; ++x)
            if (ink)
                d->packed[start + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        ink = !ink;
    }
}

}  // namespace vrxtest
