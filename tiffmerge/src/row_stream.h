// Unit rows read from an image's strips or tiles, and written into another
// image's strips or tiles, top to bottom for one plane (or all samples of
// contiguous data). Each side holds one strip or one row of tiles at most,
// so a decoded copy needs memory for that much and never for a whole page.
#pragma once

#include <cstdint>

#include <tiffio.h>

#include "merge_private.h"

namespace tiffmerge {

class RowSource {
public:
    virtual ~RowSource() = default;
    // The next unit row, or nullptr after a message.
    virtual const uint8_t* next() = 0;
};

class RowSink {
public:
    virtual ~RowSink() = default;
    // Takes the next unit row; false after a message.
    virtual bool put(const uint8_t* row) = 0;
};

// What both sides share: the image, the plane, the unit rows.
struct RowStream {
    TIFF* tif = nullptr;
    uint16_t plane = 0;
    RowUnits units;
    uint32_t width = 0;
    uint32_t length = 0;
};

// nullptr after a message when the layout cannot be streamed.
RowSource* stripSource(const RowStream& s);
RowSource* tileSource(const RowStream& s);
RowSink* stripSink(const RowStream& s);
RowSink* tileSink(const RowStream& s);

}  // namespace tiffmerge
