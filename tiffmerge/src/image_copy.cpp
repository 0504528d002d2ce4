// Decoded copies between images of different layouts (strips to tiles, tiles
// to strips, tiles to tiles of another size): unit rows stream from the
// input's strips or tiles into the output's, one plane at a time.
#include <memory>

#include "merge_private.h"
#include "row_stream.h"

namespace tiffmerge {

namespace {

using SourceMaker = RowSource* (*)(const RowStream&);
using SinkMaker = RowSink* (*)(const RowStream&);

// Pulls unit rows from a source and pushes them into a sink, so neither side needs to know the
// other's strip or tile layout. Contiguous data passes planes as 1 however many samples a pixel
// has.
int streamImage(TIFF* in, TIFF* out, SourceMaker makeSource, SinkMaker makeSink, uint32_t length,
                uint32_t width, uint16_t planes)
{
    if (length == 0 || width == 0) {
        refuse(MERGE_PROBLEM_UNSUPPORTED, in, "can't copy an image of %u x %u pixels", static_cast<unsigned>(width),
                  static_cast<unsigned>(length));
        return 0;
    }
    RowStream from;
    // More than one plane asks for the units of a single plane; rowUnitsOf has already reported
    // its failure.
    if (!rowUnitsOf(in, planes > 1, from.units))
        return 0;
    from.tif = in;
    from.width = width;
    from.length = length;
    // Copied only once the units and size are set, so both ends agree on what one row holds.
    RowStream to = from;
    to.tif = out;
    // With blocks two image rows high, a length of 5 takes 3 unit rows.
    const uint32_t unitRows = from.units.rows(length);
    for (uint16_t plane = 0; plane < planes; ++plane) {
        from.plane = to.plane = plane;
        std::unique_ptr<RowSource> source(makeSource(from));
        // A failed source leaves the sink null too, so one test covers both.
        std::unique_ptr<RowSink> sink(source != nullptr ? makeSink(to) : nullptr);
        if (sink == nullptr)
            return 0;
        for (uint32_t u = 0; u < unitRows; ++u) {
            const uint8_t* row = source->next();
            // Rows already put are not undone here; add_tiff discards the directory when cpDir
            // fails.
            if (row == nullptr || !sink->put(row))
                return 0;
        }
    }
    return 1;
}

}  // namespace

// The sample count goes unused but keeps the CopyRoutine signature.
int cpContigStrips2ContigTiles(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t)
{
    return streamImage(in, out, stripSource, tileSink, length, width, 1);
}

int cpContigTiles2ContigStrips(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t)
{
    return streamImage(in, out, tileSource, stripSink, length, width, 1);
}

int cpContigTiles2ContigTiles(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t)
{
    return streamImage(in, out, tileSource, tileSink, length, width, 1);
}

int cpContigStrips2ContigStrips(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t)
{
    return streamImage(in, out, stripSource, stripSink, length, width, 1);
}

// Each sample is its own plane: 3 samples make 3 passes, each with a new source and sink.
int cpSeparateStrips2SeparateTiles(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples)
{
    return streamImage(in, out, stripSource, tileSink, length, width, samples);
}

int cpSeparateTiles2SeparateStrips(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples)
{
    return streamImage(in, out, tileSource, stripSink, length, width, samples);
}

int cpSeparateTiles2SeparateTiles(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples)
{
    return streamImage(in, out, tileSource, tileSink, length, width, samples);
}

}  // namespace tiffmerge
