/*
 * Reads TIFF pages, stored strips and tiles, and tags through libtiff, and derives page order and
 * page size from the tags. Functions that take a path go through a Reader, which opens one
 * directory, gathers that handle's errors and puts them into the exception thrown by fail(). The
 * RGBA decode serves both the page oracle and the decodability test. The records made by
 * list_directories feed pdf_page_order and expected_page_size, which work on them without touching
 * the file.
 */
#include "tiff_oracle.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <tiffio.h>

namespace vrxtest {

namespace {

struct Messages {
    std::string text;
};

// The user pointer is the Messages object registered when the handle was opened. Several messages
// are joined with "; ". Returning 1 tells libtiff that the message is dealt with, so it does not
// go on to the process-wide handler as well.
int collect(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    auto* m = static_cast<Messages*>(user);
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (!m->text.empty())
        m->text += "; ";
    if (module != nullptr)
        m->text += std::string(module) + ": ";
    m->text += buf;
    return 1;
}

// Returns 1 for the same reason as collect: warnings are dropped here and do not reach the
// process-wide handler.
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A read handle whose messages are collected per handle, not through the
// process-wide handlers (which the tests capture for the engine's messages).
class Reader {
public:
    Reader(const std::string& path, unsigned directory) : path_(path)
    {
        TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
        // The handlers go in through the open options, so errors raised while opening are
        // collected too. libtiff keeps the address of messages_, so the Reader must stay where it
        // is while the handle is open.
        TIFFOpenOptionsSetErrorHandlerExtR(opts, collect, &messages_);
        TIFFOpenOptionsSetWarningHandlerExtR(opts, quiet, nullptr);
        tif_ = TIFFOpenExt(path.c_str(), "r", opts);
        TIFFOpenOptionsFree(opts);
        if (tif_ == nullptr)
            fail("cannot open");
        if (!TIFFSetDirectory(tif_, static_cast<tdir_t>(directory)))
            fail("cannot select directory " + std::to_string(directory));
    }
    // The handle is closed in the destructor body, while messages_ still exists for collect to
    // write to.
    ~Reader()
    {
        if (tif_ != nullptr)
            TIFFClose(tif_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    TIFF* get() const { return tif_; }
    // Counts errors alone, as warnings go to quiet and leave no text.
    bool had_errors() const { return !messages_.text.empty(); }
    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::runtime_error(path_ + ": " + what + (messages_.text.empty() ? "" : " (" + messages_.text + ")"));
    }

private:
    std::string path_;
    Messages messages_;
    TIFF* tif_ = nullptr;
};

}  // namespace

Raster decode_rgba_stored(const std::string& path, unsigned directory)
{
    Reader r(path, directory);
    char emsg[1024] = "";
    TIFFRGBAImage img;
    // The 0 asks libtiff to carry on after a read error instead of stopping, so a successful
    // return does not prove a clean decode; had_errors() is checked below for that.
    if (!TIFFRGBAImageOK(r.get(), emsg) || !TIFFRGBAImageBegin(&img, r.get(), 0, emsg))
        r.fail(std::string("RGBA reader refuses the page: ") + emsg);
    // Asking for the page's own orientation makes the reader flip nothing, so
    // the raster comes out in stored order and the orientation is applied by
    // apply_orientation, the same way for every orientation.
    img.req_orientation = img.orientation;
    const uint32_t w = img.width, h = img.height;
    std::vector<uint32_t> words(static_cast<size_t>(w) * h);
    const int ok = TIFFRGBAImageGet(&img, words.data(), w, h);
    // Released before the result is checked, because fail() throws and would skip it.
    TIFFRGBAImageEnd(&img);
    // A page libtiff decodes only with errors (corrupt data it papers over)
    // has no trustworthy look.
    if (!ok || r.had_errors())
        r.fail("RGBA reader cannot decode the page");
    Raster out = make_raster(w, h, 4);
    for (size_t i = 0; i < words.size(); ++i) {
        // libtiff packs red in the lowest byte and alpha in the highest: the word 0xFF332211 gives
        // the bytes 11, 22, 33, FF in hex.
        out.pixels[i * 4 + 0] = static_cast<uint8_t>(TIFFGetR(words[i]));
        out.pixels[i * 4 + 1] = static_cast<uint8_t>(TIFFGetG(words[i]));
        out.pixels[i * 4 + 2] = static_cast<uint8_t>(TIFFGetB(words[i]));
        out.pixels[i * 4 + 3] = static_cast<uint8_t>(TIFFGetA(words[i]));
    }
    return out;
}

Raster oracle_page_rgb(const std::string& path, unsigned directory)
{
    // The inner block closes this handle before decode_rgba_stored opens its own.
    uint16_t orientation = 1;
    {
        Reader r(path, directory);
        TIFFGetFieldDefaulted(r.get(), TIFFTAG_ORIENTATION, &orientation);
    }
    return apply_orientation(drop_alpha(decode_rgba_stored(path, directory)), orientation);
}

bool rgba_decodable(const std::string& path, unsigned directory, std::string* why)
{
    // The decoded raster is thrown away. A file that cannot be opened or a missing directory also
    // gives false, and why is left untouched on success.
    try {
        decode_rgba_stored(path, directory);
        return true;
    } catch (const std::exception& e) {
        if (why != nullptr)
            *why = e.what();
        return false;
    }
}

Samples read_decoded_samples(const std::string& path, unsigned directory)
{
    Reader r(path, directory);
    TIFF* tif = r.get();
    uint32_t w = 0, h = 0;
    uint16_t bits = 1, spp = 1, planar = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    const bool separate = planar == PLANARCONFIG_SEPARATE;
    // Copying and interleaving below treat a separate plane as whole-byte samples, so smaller ones
    // are refused.
    if (separate && bits % 8 != 0)
        r.fail("separate planes of sub-byte samples are not supported by the oracle");
    // Three samples stored separately make three planes of one channel; stored contiguously they
    // make one plane of three channels.
    const uint16_t planes = separate ? spp : 1;
    const uint16_t plane_channels = separate ? 1 : spp;
    const size_t plane_row = packed_row_bytes(w, plane_channels, bits);
    std::vector<std::vector<uint8_t>> plane_data(planes, std::vector<uint8_t>(plane_row * h));

    if (TIFFIsTiled(tif)) {
        uint32_t tw = 0, tl = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tl);
        const tmsize_t tile_size = TIFFTileSize(tif);
        const size_t tile_row = packed_row_bytes(tw, plane_channels, bits);
        std::vector<uint8_t> tile(static_cast<size_t>(tile_size));
        for (uint16_t p = 0; p < planes; ++p) {
            for (uint32_t y = 0; y < h; y += tl) {
                for (uint32_t x = 0; x < w; x += tw) {
                    if (TIFFReadTile(tif, tile.data(), x, y, 0, p) < 0)
                        r.fail("cannot decode tile at " + std::to_string(x) + "," + std::to_string(y));
                    // TIFF tile widths are multiples of 16, so a tile starts on a byte boundary
                    // even with 1-bit samples: x = 16 gives byte 2.
                    const size_t x_byte = static_cast<size_t>(x) * plane_channels * bits / 8;
                    // Drops the padding of tiles that reach past the right edge. For 8-bit grey,
                    // 40 pixels wide with 16-pixel tiles, the tile at x = 32 gives min(16, 40 -
                    // 32) = 8 bytes a row.
                    const size_t n = std::min(tile_row, plane_row - x_byte);
                    // Stops at the last image row: with 20 rows and tiles 16 high, the second row
                    // of tiles gives 4 rows.
                    for (uint32_t row = 0; row < tl && y + row < h; ++row)
                        std::memcpy(plane_data[p].data() + plane_row * (y + row) + x_byte,
                                    tile.data() + tile_row * row, n);
                }
            }
        }
    } else {
        // For separate planes libtiff's count covers all planes, and strips are numbered plane
        // after plane. With 12 strips in 3 planes, a plane has 4, and strip 1 of plane 2 is 2 * 4
        // + 1 = 9.
        const uint32_t strips = TIFFNumberOfStrips(tif) / planes;
        for (uint16_t p = 0; p < planes; ++p) {
            size_t offset = 0;
            for (uint32_t s = 0; s < strips && offset < plane_data[p].size(); ++s) {
                // Strips are decoded end to end, so the offset moves by the bytes really returned,
                // which allows for a shorter last strip. The size passed keeps libtiff within the
                // rest of the plane.
                const tmsize_t n = TIFFReadEncodedStrip(tif, p * strips + s, plane_data[p].data() + offset,
                                                        static_cast<tmsize_t>(plane_data[p].size() - offset));
                if (n < 0)
                    r.fail("cannot decode strip " + std::to_string(p * strips + s));
                offset += static_cast<size_t>(n);
            }
        }
    }
    if (!separate)
        return unpack_samples(plane_data[0], w, h, spp, bits);
    Samples s;
    s.width = w;
    s.height = h;
    s.channels = spp;
    s.values.resize(static_cast<size_t>(w) * h * spp);
    for (uint16_t p = 0; p < planes; ++p) {
        Samples one = unpack_samples(plane_data[p], w, h, 1, bits);
        // Interleaves the planes: with 3 samples, value 2 of plane 1 goes to index 2 * 3 + 1 = 7.
        for (size_t i = 0; i < one.values.size(); ++i)
            s.values[i * spp + p] = one.values[i];
    }
    return s;
}

std::vector<uint8_t> read_raw_strip(const std::string& path, unsigned directory, uint32_t strip)
{
    Reader r(path, directory);
    uint64_t* counts = nullptr;
    // The counts array belongs to libtiff and is valid while the handle stays on this directory.
    // The range check must pass before counts is indexed.
    if (!TIFFGetField(r.get(), TIFFTAG_STRIPBYTECOUNTS, &counts) || strip >= TIFFNumberOfStrips(r.get()))
        r.fail("no strip " + std::to_string(strip));
    std::vector<uint8_t> bytes(static_cast<size_t>(counts[strip]));
    const tmsize_t n = TIFFReadRawStrip(r.get(), strip, bytes.data(), static_cast<tmsize_t>(bytes.size()));
    if (n < 0)
        r.fail("cannot read raw strip " + std::to_string(strip));
    // Shrinks to the bytes actually read, which may be fewer than the tag announced.
    bytes.resize(static_cast<size_t>(n));
    return bytes;
}

std::vector<uint8_t> read_raw_tile(const std::string& path, unsigned directory, uint32_t tile)
{
    Reader r(path, directory);
    uint64_t* counts = nullptr;
    // Works like read_raw_strip. The index runs over the whole directory, so with separate planes
    // a later plane's tiles follow those of the earlier ones.
    if (!TIFFGetField(r.get(), TIFFTAG_TILEBYTECOUNTS, &counts) || tile >= TIFFNumberOfTiles(r.get()))
        r.fail("no tile " + std::to_string(tile));
    std::vector<uint8_t> bytes(static_cast<size_t>(counts[tile]));
    const tmsize_t n = TIFFReadRawTile(r.get(), tile, bytes.data(), static_cast<tmsize_t>(bytes.size()));
    if (n < 0)
        r.fail("cannot read raw tile " + std::to_string(tile));
    bytes.resize(static_cast<size_t>(n));
    return bytes;
}

std::vector<uint8_t> read_jpeg_tables(const std::string& path, unsigned directory)
{
    Reader r(path, directory);
    uint32_t n = 0;
    void* data = nullptr;
    // A missing JPEGTables tag is not an error and gives an empty vector.
    if (!TIFFGetField(r.get(), TIFFTAG_JPEGTABLES, &n, &data) || data == nullptr)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Copied because the table memory belongs to the handle, which closes on return.
    return std::vector<uint8_t>(bytes, bytes + n);
}

std::vector<TiffDirectoryInfo> list_directories(const std::string& path)
{
    Reader r(path, 0);
    TIFF* tif = r.get();
    std::vector<TiffDirectoryInfo> out;
    const tdir_t n = TIFFNumberOfDirectories(tif);
    // Running number for pages that have no PageNumber tag.
    uint32_t untagged = 0;
    for (tdir_t i = 0; i < n; ++i) {
        if (!TIFFSetDirectory(tif, i))
            r.fail("cannot select directory " + std::to_string(i));
        TiffDirectoryInfo d;
        d.directory = i;
        uint16_t page = 0, total = 0;
        uint32_t subfile = 0;
        uint16_t osubfile = 0;
        bool counted = false;
        // PageNumber is tested first, so a directory that has it counts as a page whatever its
        // subfile type says.
        if (TIFFGetField(tif, TIFFTAG_PAGENUMBER, &page, &total)) {
            d.is_page = true;
            // A page number above a non-zero total is lowered to the total: page 7 of 5 gets key
            // 5. A total of 0 means unknown, and the page number stands.
            d.sort_key = (total != 0 && total < page) ? total : page;
        } else if (TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfile)) {
            // The value is a set of bits: 0 (plain image), 2 (page) and 3 (reduced page) count as
            // pages, while 1 (reduced image) and 4 (mask) do not.
            d.is_page = (subfile & FILETYPE_PAGE) != 0 || subfile == 0;
            counted = true;
        } else if (TIFFGetField(tif, TIFFTAG_OSUBFILETYPE, &osubfile)) {
            // The old tag is an enumeration, not bits: 1 is a full image, 2 a reduced one, 3 a
            // page of several.
            d.is_page = osubfile == 0 || osubfile == 1 || osubfile == 3;
            counted = true;
        } else {
            d.is_page = true;
            counted = true;
        }
        // Directories that are not pages use up no number: an untagged image, a thumbnail and
        // another untagged image give keys 0 and 1 to the two images.
        if (d.is_page && counted)
            d.sort_key = untagged++;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d.height);
        TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &d.orientation);
        if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &d.x_resolution))
            d.x_resolution = 0;
        if (!TIFFGetField(tif, TIFFTAG_YRESOLUTION, &d.y_resolution))
            d.y_resolution = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &d.resolution_unit);
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &d.compression);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &d.photometric);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &d.bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &d.samples);
        TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &d.planar);
        d.tiled = TIFFIsTiled(tif) != 0;
        d.strips_or_tiles = d.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
        out.push_back(d);
    }
    return out;
}

std::vector<TiffDirectoryInfo> pdf_page_order(const std::vector<TiffDirectoryInfo>& dirs)
{
    std::vector<TiffDirectoryInfo> pages;
    for (const auto& d : dirs)
        if (d.is_page)
            pages.push_back(d);
    // The sort must be stable because keys can collide: a page with PageNumber 0 and the first
    // untagged page both have key 0 and keep their directory order.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const TiffDirectoryInfo& a, const TiffDirectoryInfo& b) { return a.sort_key < b.sort_key; });
    return pages;
}

PageSize expected_page_size(const TiffDirectoryInfo& d)
{
    const double fallback = 300.0;
    double xres = d.x_resolution, yres = d.y_resolution;
    if (d.resolution_unit == RESUNIT_NONE) {
        if (xres > 0 && yres > 0) {
            // Scales the pair so that y becomes 300 while the ratio stays: 2 by 1 turns into 600
            // by 300, which makes the page half as wide as square pixels would.
            xres = fallback * xres / yres;
            yres = fallback;
        } else {
            xres = yres = fallback;
        }
    } else {
        if (d.resolution_unit == RESUNIT_CENTIMETER) {
            // Kept in single precision on purpose of the result: multiplying in double would give
            // slightly different sizes. 100 per centimetre becomes about 254 per inch.
            xres = static_cast<float>(static_cast<float>(xres) * 2.54f);
            yres = static_cast<float>(static_cast<float>(yres) * 2.54f);
        }
        // The axes are filled in separately, so 200 in x with no y resolution gives 200 by 300.
        if (xres == 0)
            xres = fallback;
        if (yres == 0)
            yres = fallback;
    }
    // A resolution that puts the page further outside PDF's page sizes (3
    // to 14400 points a side) than the default one gives way to it.
    auto outside = [](double width, double height) {
        // Gives 1 when both sides are within 3 to 14400, otherwise the larger factor by which a
        // side misses: 28800 points gives 2, and so does 1.5 points.
        double worst = 1;
        for (double side : {width, height})
            worst = std::max(worst, side > 14400 ? side / 14400 : side < 3 ? 3 / side : 1.0);
        return worst;
    };
    // An image of 1000 by 1000 pixels at 1 per inch would be 72000 points a side, factor 5; at 300
    // it is 240 points, factor 1, so both axes fall back. On a tie the file's own resolution
    // stays. Unit "none" is left out because its y is already 300 and its x carries the aspect
    // ratio.
    if (d.resolution_unit != RESUNIT_NONE &&
        outside(d.width * 72.0 / xres, d.height * 72.0 / yres) >
            outside(d.width * 72.0 / fallback, d.height * 72.0 / fallback))
        xres = yres = fallback;
    PageSize s;
    s.width = d.width * 72.0 / xres;
    s.height = d.height * 72.0 / yres;
    // Resolutions belong to the stored axes, so the exchange comes after the division: 600 by 300
    // pixels at 300 per inch with orientation 6 goes from 144 by 72 to 72 by 144 points. Values
    // above 8 exchange nothing.
    if (d.orientation > 4 && d.orientation <= 8)
        std::swap(s.width, s.height);
    return s;
}

}  // namespace vrxtest
