/*
 * Turns the strips or tiles of an image into a sequence of unit rows, and such a sequence back
 * into strips or tiles, so that a caller can pull from one layout and push into another. The
 * sources share next(), which hands out pointers into a decoded band and calls load() once the
 * band is used up. The sinks gather rows in put() and encode a band as soon as its last row
 * arrives, so there is no closing call. Positions in the image count image rows while bands are
 * handed out in unit rows; the two differ for subsampled YCbCr.
 */
#include "row_stream.h"

#include <cstring>

namespace tiffmerge {

namespace {

// A buffer freed with its owner.
struct Buffer {
    uint8_t* data = nullptr;
    uint64_t size = 0;
    // Call it once per Buffer: data is overwritten without freeing what it held. A Buffer must not
    // be copied either, or both destructors would free the same memory.
    bool allocate(TIFF* tif, uint64_t bytes, const char* purpose)
    {
        data = allocateBuffer(tif, bytes, purpose);
        size = data != nullptr ? bytes : 0;
        return data != nullptr;
    }
    ~Buffer() { _TIFFfree(data); }
};

// Rows per strip clamped to the image, a whole number of unit rows.
bool stripRows(const RowStream& s, uint32_t& rows)
{
    if (!rowsPerStrip(s.tif, rows))
        return false;
    // One strip may claim far more rows than the image has; clamping keeps the buffer to the real
    // image.
    if (rows > s.length)
        rows = s.length;
    // A strip that ends inside a sampling block would round up to a unit row shared with the next
    // strip: with blocks 2 rows high, 15 rows give 8 unit rows, which cover 16. Only a strip that
    // reaches the end of the image may end that way.
    if (rows % s.units.blockHeight != 0 && rows < s.length) {
        refuse(MERGE_PROBLEM_UNSUPPORTED, s.tif,
                  "%u rows per strip are not a whole number of %u-row YCbCr sampling blocks",
                  static_cast<unsigned>(rows), static_cast<unsigned>(s.units.blockHeight));
        return false;
    }
    return true;
}

// The tile size, a whole number of sampling blocks, and the bytes of one
// decoded tile by the unit-row rule, which must be libtiff's too.
bool tileShape(const RowStream& s, uint32_t& tw, uint32_t& tl, uint64_t& tileBytes)
{
    if (!tileDimensions(s.tif, tw, tl) || !tilesFitImage(s.tif, s.width, s.length))
        return false;
    if (tw % s.units.blockWidth != 0 || tl % s.units.blockHeight != 0) {
        refuse(MERGE_PROBLEM_UNSUPPORTED, s.tif, "%u x %u tiles are not a whole number of YCbCr sampling blocks",
                  static_cast<unsigned>(tw), static_cast<unsigned>(tl));
        return false;
    }
    // For 8-bit data in 2 x 2 blocks of 6 samples, a 32 x 32 tile has 16 unit rows of 96 bytes,
    // 1536 in all. The copies below step through tiles by these numbers, so a different size in
    // libtiff would shift rows or overrun the buffer.
    tileBytes = s.units.rows(tl) * s.units.rowBytes(tw);
    if (static_cast<uint64_t>(TIFFTileSize64(s.tif)) != tileBytes) {
        refuse(MERGE_PROBLEM_UNSUPPORTED, s.tif, "can't copy tiles of %llu bytes as %llu bytes of sample rows",
                  static_cast<unsigned long long>(TIFFTileSize64(s.tif)),
                  static_cast<unsigned long long>(tileBytes));
        return false;
    }
    return true;
}

// The bytes of the strip holding the given image rows, by the unit-row rule,
// which must be libtiff's too.
bool stripBytes(const RowStream& s, uint32_t rows, uint64_t& bytes)
{
    bytes = s.units.rows(rows) * s.units.rowBytes(s.width);
    if (static_cast<uint64_t>(TIFFVStripSize64(s.tif, rows)) != bytes) {
        refuse(MERGE_PROBLEM_UNSUPPORTED, s.tif, "can't copy strips of %llu bytes as %llu bytes of sample rows",
                  static_cast<unsigned long long>(TIFFVStripSize64(s.tif, rows)),
                  static_cast<unsigned long long>(bytes));
        return false;
    }
    return true;
}

// Rows handed out one at a time from a band that load() fills: a strip, or
// a row of tiles.
class BandSource : public RowSource {
public:
    explicit BandSource(const RowStream& s) : s_(s), rowBytes_(s.units.rowBytes(s.width)) {}
    // The returned pointer leads into the band buffer and holds only until a later call loads the
    // next band. After a failed load left_ is still 0, so another call tries the same band again.
    const uint8_t* next() override
    {
        if (left_ == 0) {
            if (row_ >= s_.length) {
                refuse(MERGE_PROBLEM_DAMAGED, s_.tif, "no more rows after row %u", static_cast<unsigned>(row_));
                return nullptr;
            }
            if (!load())
                return nullptr;
            at_ = 0;
        }
        --left_;
        const uint8_t* row = band_ + at_;
        at_ += rowBytes_;
        return row;
    }

protected:
    // Fills band_ from image row row_ on, moves row_ past the rows loaded
    // and sets left_ to the unit rows they hold.
    virtual bool load() = 0;

    // A copy, so the caller's RowStream may go away, but the TIFF handle in it must outlive this
    // object.
    RowStream s_;
    uint64_t rowBytes_;
    const uint8_t* band_ = nullptr;
    uint32_t row_ = 0;   // first image row of the next band
    uint32_t left_ = 0;  // unit rows left in the loaded band

private:
    uint64_t at_ = 0;
};

class StripSource : public BandSource {
public:
    explicit StripSource(const RowStream& s) : BandSource(s) {}
    bool open()
    {
        uint64_t bytes = 0;
        // The order matters: stripBytes needs the clamped rps_, and the first strip of the plane
        // is checked before memory is taken for it.
        if (!stripRows(s_, rps_) || !stripBytes(s_, rps_, bytes) ||
            !storedDataCanFill(s_.tif, TIFFComputeStrip(s_.tif, 0, s_.plane), bytes) ||
            !strip_.allocate(s_.tif, bytes, "a strip"))
            return false;
        band_ = strip_.data;
        return true;
    }

private:
    bool load() override
    {
        // The last strip may be short: with 100 rows and 32 per strip, row_ is 96 and 4 rows
        // remain. It never exceeds rps_, so the buffer sized in open() is large enough.
        const uint32_t rows = s_.length - row_ < rps_ ? s_.length - row_ : rps_;
        const uint32_t strip = TIFFComputeStrip(s_.tif, row_, s_.plane);
        uint64_t bytes = 0;
        if (!stripBytes(s_, rows, bytes) || !storedDataCanFill(s_.tif, strip, bytes))
            return false;
        if (TIFFReadEncodedStrip(s_.tif, strip, strip_.data, static_cast<tmsize_t>(bytes)) < 0) {
            refuse(MERGE_PROBLEM_DAMAGED, s_.tif, "can't read strip %u", static_cast<unsigned>(strip));
            return false;
        }
        row_ += rows;
        left_ = s_.units.rows(rows);
        return true;
    }

    uint32_t rps_ = 0;
    Buffer strip_;
};

// Decodes one tile at a time and lays its rows side by side in bandBuffer_, so that a row of the
// band spans the whole image width.
class TileSource : public BandSource {
public:
    explicit TileSource(const RowStream& s) : BandSource(s) {}
    bool open()
    {
        if (!tileShape(s_, tw_, tl_, tileBytes_) ||
            !storedDataCanFill(s_.tif, TIFFComputeTile(s_.tif, 0, 0, 0, s_.plane), tileBytes_) ||
            !tile_.allocate(s_.tif, tileBytes_, "a tile") ||
            !bandBuffer_.allocate(s_.tif, s_.units.rows(tl_) * rowBytes_, "a row of tiles"))
            return false;
        band_ = bandBuffer_.data;
        return true;
    }

private:
    bool load() override
    {
        // Bottom tiles are decoded whole, but only the unit rows inside the image are copied out
        // of them.
        const uint32_t bandUnits = s_.units.rows(s_.length - row_ < tl_ ? s_.length - row_ : tl_);
        const uint64_t tileRowBytes = s_.units.rowBytes(tw_);
        for (uint32_t col = 0; col < s_.width; col += tw_) {
            const uint32_t tile = TIFFComputeTile(s_.tif, col, row_, 0, s_.plane);
            if (!storedDataCanFill(s_.tif, tile, tileBytes_))
                return false;
            if (TIFFReadEncodedTile(s_.tif, tile, tile_.data, static_cast<tmsize_t>(tileBytes_)) < 0) {
                refuse(MERGE_PROBLEM_DAMAGED, s_.tif, "can't read tile at %u %u", static_cast<unsigned>(col),
                          static_cast<unsigned>(row_));
                return false;
            }
            // The right-most column keeps only the bytes inside the image.
            const uint64_t offset = s_.units.rowBytes(col);
            // With 100 RGB pixels of 8 bits and tiles 64 wide, the second tile starts at byte 192
            // of a 300-byte row and gives 108 of its 192 bytes.
            const uint64_t bytes = rowBytes_ - offset < tileRowBytes ? rowBytes_ - offset : tileRowBytes;
            for (uint32_t u = 0; u < bandUnits; ++u)
                std::memcpy(bandBuffer_.data + u * rowBytes_ + offset, tile_.data + u * tileRowBytes, bytes);
        }
        // This may step past the image length, for example to 128 for 100 rows in tiles of 64;
        // next() compares with >= and so still sees the end.
        row_ += tl_;
        left_ = bandUnits;
        return true;
    }

    uint32_t tw_ = 0, tl_ = 0;
    uint64_t tileBytes_ = 0;
    Buffer tile_, bandBuffer_;
};

// Fills one strip and encodes it when complete. The caller must put exactly units.rows(length)
// rows: fewer leave the last strip unwritten, and no count here stops it from putting more.
class StripSink : public RowSink {
public:
    explicit StripSink(const RowStream& s) : s_(s), rowBytes_(s.units.rowBytes(s.width)) {}
    bool open()
    {
        uint64_t bytes = 0;
        return stripRows(s_, rps_) && stripBytes(s_, rps_, bytes) && strip_.allocate(s_.tif, bytes, "a strip");
    }
    bool put(const uint8_t* row) override
    {
        std::memcpy(strip_.data + at_, row, rowBytes_);
        at_ += rowBytes_;
        const uint32_t rows = s_.length - row_ < rps_ ? s_.length - row_ : rps_;
        // The target is worked out anew on each row, so a short last strip is written after its
        // own rows and at_ is then its exact byte count.
        if (at_ < s_.units.rows(rows) * rowBytes_)
            return true;
        const uint32_t strip = TIFFComputeStrip(s_.tif, row_, s_.plane);
        if (TIFFWriteEncodedStrip(s_.tif, strip, strip_.data, static_cast<tmsize_t>(at_)) < 0) {
            refuseWrite(s_.tif, "can't write strip %u", static_cast<unsigned>(strip));
            return false;
        }
        row_ += rows;
        at_ = 0;
        return true;
    }

private:
    RowStream s_;
    uint64_t rowBytes_;
    uint32_t rps_ = 0;
    Buffer strip_;
    uint32_t row_ = 0;  // first image row of the strip being filled
    uint64_t at_ = 0;
};

// The reverse of TileSource: gathers a full-width band, then cuts it into tiles. It relies on the
// same exact number of rows as StripSink.
class TileSink : public RowSink {
public:
    explicit TileSink(const RowStream& s) : s_(s), rowBytes_(s.units.rowBytes(s.width)) {}
    bool open()
    {
        return tileShape(s_, tw_, tl_, tileBytes_) && tile_.allocate(s_.tif, tileBytes_, "a tile") &&
               band_.allocate(s_.tif, s_.units.rows(tl_) * rowBytes_, "a row of tiles");
    }
    bool put(const uint8_t* row) override
    {
        std::memcpy(band_.data + at_, row, rowBytes_);
        at_ += rowBytes_;
        const uint32_t bandUnits = s_.units.rows(s_.length - row_ < tl_ ? s_.length - row_ : tl_);
        if (at_ < bandUnits * rowBytes_)
            return true;
        const uint64_t tileRowBytes = s_.units.rowBytes(tw_);
        const uint32_t tileUnits = s_.units.rows(tl_);
        for (uint32_t col = 0; col < s_.width; col += tw_) {
            const uint64_t offset = s_.units.rowBytes(col);
            const uint64_t bytes = rowBytes_ - offset < tileRowBytes ? rowBytes_ - offset : tileRowBytes;
            // Edge tiles are zero outside the image, so equal input gives
            // equal output.
            if (bytes < tileRowBytes || bandUnits < tileUnits)
                std::memset(tile_.data, 0, tileBytes_);
            // Source and destination have different row lengths: the band steps by the image's
            // row, the tile by its own.
            for (uint32_t u = 0; u < bandUnits; ++u)
                std::memcpy(tile_.data + u * tileRowBytes, band_.data + u * rowBytes_ + offset, bytes);
            const uint32_t tile = TIFFComputeTile(s_.tif, col, row_, 0, s_.plane);
            // Tiles are stored at full size even at the edges, hence tileBytes_ and not the bytes
            // copied.
            if (TIFFWriteEncodedTile(s_.tif, tile, tile_.data, static_cast<tmsize_t>(tileBytes_)) < 0) {
                refuseWrite(s_.tif, "can't write tile at %u %u", static_cast<unsigned>(col),
                          static_cast<unsigned>(row_));
                return false;
            }
        }
        row_ += tl_;
        at_ = 0;
        return true;
    }

private:
    RowStream s_;
    uint64_t rowBytes_;
    uint32_t tw_ = 0, tl_ = 0;
    uint64_t tileBytes_ = 0;
    Buffer tile_, band_;
    uint32_t row_ = 0;
    uint64_t at_ = 0;
};

// Opening is apart from construction because open() has to report failure by its result. A side
// that fails is deleted here along with the buffers it got; one that succeeds belongs to the
// caller, who deletes it through the base's virtual destructor.
template <typename T, typename Base>
Base* opened(const RowStream& s)
{
    T* side = new T(s);
    if (side->open())
        return side;
    delete side;
    return nullptr;
}

}  // namespace

RowSource* stripSource(const RowStream& s)
{
    return opened<StripSource, RowSource>(s);
}

RowSource* tileSource(const RowStream& s)
{
    return opened<TileSource, RowSource>(s);
}

RowSink* stripSink(const RowStream& s)
{
    return opened<StripSink, RowSink>(s);
}

RowSink* tileSink(const RowStream& s)
{
    return opened<TileSink, RowSink>(s);
}

}  // namespace tiffmerge
