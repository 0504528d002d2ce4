/*
 * Writes TIFF test files through libtiff from page descriptions, then reads them back to check
 * that the main tags came out as asked. For each page, add() checks the pixel buffer, sets the
 * tags, writes strips or tiles and finishes the directory, keeping the description without its
 * pixels. close() ends the file and compares it with those descriptions; a writer that is merely
 * destroyed skips this check. Error messages from libtiff gather in a string that goes into the
 * exceptions. Separate helpers compute colour maps, ICC profiles and transfer tables, and one
 * writes a Group 4 tile from hand-made code bits.
 */
#include "tiff_fixture.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "patterns.h"

namespace vrxtest {

namespace {

// libtiff's messages for one handle, collected so a failure can name them.
using HandleMessages = std::string;

// Called by libtiff with the string registered when the file was opened. Several messages are
// joined with "; ", and one longer than 1023 characters is cut. Returning 1 marks the message as
// handled, so libtiff doesn't pass it on to its global handler.
int collect_message(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    auto* messages = static_cast<HandleMessages*>(user);
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (!messages->empty())
        *messages += "; ";
    if (module != nullptr)
        *messages += std::string(module) + ": ";
    *messages += buf;
    return 1;
}

// The page number is a zero-based index. Errors about the file as a whole are reported with page
// 0.
[[noreturn]] void fail(const std::string& path, size_t page, const std::string& what, const HandleMessages& m)
{
    std::string msg = "TIFF fixture " + path + " page " + std::to_string(page) + ": " + what;
    if (!m.empty())
        msg += " (libtiff: " + m + ")";
    throw std::runtime_error(msg);
}

// libtiff copies the handlers into the handle, so the options can be freed right after opening. It
// keeps the address of messages, however, so that string must outlive the handle. A failure gives
// a null pointer, which the callers check.
TIFF* open_with_messages(const std::string& path, const char* mode, HandleMessages& messages)
{
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, collect_message, &messages);
    // Warnings are swallowed: returning 1 without storing anything keeps them off standard error
    // and out of the exception texts.
    TIFFOpenOptionsSetWarningHandlerExtR(opts, [](TIFF*, void*, const char*, const char*, va_list) { return 1; },
                                         nullptr);
    TIFF* tif = TIFFOpenExt(path.c_str(), mode, opts);
    TIFFOpenOptionsFree(opts);
    return tif;
}

// Zero, or more rows than the image has, means one strip for the whole image. At height 100, a
// setting of 0 or 200 gives 100, and 64 stays 64. The tag, the strip writer and verify() share
// this rule, so they must keep using the same function.
uint32_t rows_per_strip_of(const TiffPage& p)
{
    return p.rows_per_strip == 0 || p.rows_per_strip > p.height ? p.height : p.rows_per_strip;
}

// Bits of one pixel in the given layout of the pixel buffer.
uint16_t pixel_bits(const TiffPage& p)
{
    // In this mode libtiff's JPEG codec takes RGB and does the YCbCr conversion itself, so the
    // buffer holds three full 8-bit samples per pixel even when the file is subsampled.
    if (p.compression == COMPRESSION_JPEG && p.jpeg_rgb_input)
        return 24;
    return static_cast<uint16_t>(p.bits * p.samples);
}

// One plane's samples of rows [y0, y0 + rows) as packed bytes.
std::vector<uint8_t> plane_rows(const TiffPage& p, uint16_t plane, uint32_t y0, uint32_t rows)
{
    // Needs samples of whole bytes, as 1-bit samples would give 0 here. add() refuses separate
    // planes of other depths before this is reached.
    const size_t bytes_per_sample = p.bits / 8;
    const size_t in_row = packed_row_bytes(p.width, p.samples, p.bits);
    const size_t out_row = static_cast<size_t>(p.width) * bytes_per_sample;
    std::vector<uint8_t> out(out_row * rows);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* src = p.pixels.data() + in_row * (y0 + r);
        // Picks one sample out of each interleaved pixel. With 3 samples of 8 bits and width 2,
        // plane 1 takes bytes 1 and 4 of the source row and puts them at 0 and 1.
        for (uint32_t x = 0; x < p.width; ++x)
            std::memcpy(out.data() + out_row * r + x * bytes_per_sample,
                        src + (static_cast<size_t>(x) * p.samples + plane) * bytes_per_sample, bytes_per_sample);
    }
    return out;
}

// Optional tags are written only if the page gives them: an empty container, an unset optional, or
// 0 for the fill order and orientation leaves the tag out, so a test can also produce files that
// lack it. The first tag libtiff refuses ends the page with an exception. Order matters, since
// libtiff interprets some tags by means of those set earlier.
void set_fields(TIFF* tif, const TiffPage& p, const std::string& path, size_t index, const HandleMessages& m)
{
    auto check = [&](int ok, const char* field) {
        if (ok != 1)
            fail(path, index, std::string("cannot set ") + field, m);
    };
    check(TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width), "ImageWidth");
    check(TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height), "ImageLength");
    check(TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits), "BitsPerSample");
    check(TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples), "SamplesPerPixel");
    check(TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric), "Photometric");
    check(TIFFSetField(tif, TIFFTAG_PLANARCONFIG, p.planar), "PlanarConfig");
    if (p.fill_order != 0)
        check(TIFFSetField(tif, TIFFTAG_FILLORDER, p.fill_order), "FillOrder");
    // TIFFSetField is variadic and converts nothing, so each argument must have the type libtiff
    // reads for that tag. Here that is a 16-bit count, then a pointer.
    if (!p.extra_samples.empty())
        check(TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(p.extra_samples.size()),
                           p.extra_samples.data()),
              "ExtraSamples");
    if (p.sample_format)
        check(TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, *p.sample_format), "SampleFormat");

    // Comes before the JPEG, Group 3 and predictor settings: libtiff knows those tags only once
    // the codec they belong to has been chosen.
    check(TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression), "Compression");
    if (p.compression == COMPRESSION_JPEG) {
        check(TIFFSetField(tif, TIFFTAG_JPEGQUALITY, p.jpeg_quality), "JPEGQuality");
        if (p.jpeg_rgb_input)
            check(TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB), "JPEGColorMode");
    }
    if (p.compression == COMPRESSION_CCITTFAX3 && p.g3_options != 0)
        check(TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, p.g3_options), "Group3Options");
    // Predictor 1 means no prediction and is the default, so it is not written. Codecs without
    // predictor support would refuse the tag.
    if (p.predictor != 1)
        check(TIFFSetField(tif, TIFFTAG_PREDICTOR, p.predictor), "Predictor");
    if (p.ycbcr_subsampling)
        check(TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, (*p.ycbcr_subsampling)[0], (*p.ycbcr_subsampling)[1]),
              "YCbCrSubsampling");

    // A page is either tiled or stripped. Setting a tile size turns the directory into a tiled
    // one, so RowsPerStrip is set only in the other case.
    if (p.tile_width != 0) {
        check(TIFFSetField(tif, TIFFTAG_TILEWIDTH, p.tile_width), "TileWidth");
        check(TIFFSetField(tif, TIFFTAG_TILELENGTH, p.tile_length), "TileLength");
    } else {
        check(TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows_per_strip_of(p)), "RowsPerStrip");
    }

    if (p.orientation != 0)
        check(TIFFSetField(tif, TIFFTAG_ORIENTATION, p.orientation), "Orientation");
    if (p.x_resolution)
        check(TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(*p.x_resolution)), "XResolution");
    if (p.y_resolution)
        check(TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(*p.y_resolution)), "YResolution");
    if (p.resolution_unit)
        check(TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, *p.resolution_unit), "ResolutionUnit");

    // The profile's length is read as a 32-bit count, unlike the 16-bit count of the extra
    // samples, hence the different cast.
    if (!p.icc_profile.empty())
        check(TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(p.icc_profile.size()), p.icc_profile.data()),
              "ICCProfile");
    // libtiff works out from the samples, extra samples and bit depth already set whether to read
    // one table or three, and how long they are. A single table therefore suits pages with one
    // colour sample, and three suit the others, with 2^bits entries each. Another number of tables
    // writes no tag.
    if (p.transfer.size() == 1)
        check(TIFFSetField(tif, TIFFTAG_TRANSFERFUNCTION, p.transfer[0].data()), "TransferFunction");
    else if (p.transfer.size() == 3)
        check(TIFFSetField(tif, TIFFTAG_TRANSFERFUNCTION, p.transfer[0].data(), p.transfer[1].data(),
                           p.transfer[2].data()),
              "TransferFunction");
    if (p.white_point) {
        // libtiff expects a pointer to floats for this tag, so the pair is copied into a plain
        // array first.
        float wp[2] = {(*p.white_point)[0], (*p.white_point)[1]};
        check(TIFFSetField(tif, TIFFTAG_WHITEPOINT, wp), "WhitePoint");
    }
    if (p.primaries) {
        float pr[6];
        for (int i = 0; i < 6; ++i)
            pr[i] = (*p.primaries)[i];
        check(TIFFSetField(tif, TIFFTAG_PRIMARYCHROMATICITIES, pr), "PrimaryChromaticities");
    }
    // Only the red channel is tested, but libtiff reads 2^bits entries from all three, so the
    // three vectors must be filled together to that length.
    if (!p.colormap_red.empty())
        check(TIFFSetField(tif, TIFFTAG_COLORMAP, p.colormap_red.data(), p.colormap_green.data(),
                           p.colormap_blue.data()),
              "ColorMap");
    if (p.indexed)
        check(TIFFSetField(tif, TIFFTAG_INDEXED, *p.indexed), "Indexed");
    if (p.inkset)
        check(TIFFSetField(tif, TIFFTAG_INKSET, *p.inkset), "InkSet");
    if (p.subfile_type)
        check(TIFFSetField(tif, TIFFTAG_SUBFILETYPE, *p.subfile_type), "SubfileType");
    if (p.osubfile_type)
        check(TIFFSetField(tif, TIFFTAG_OSUBFILETYPE, *p.osubfile_type), "OSubfileType");
    if (p.page_number)
        check(TIFFSetField(tif, TIFFTAG_PAGENUMBER, p.page_number->first, p.page_number->second), "PageNumber");
    auto text = [&](ttag_t tag, const std::string& value, const char* name) {
        if (!value.empty())
            check(TIFFSetField(tif, tag, value.c_str()), name);
    };
    text(TIFFTAG_DATETIME, p.date_time, "DateTime");
    text(TIFFTAG_IMAGEDESCRIPTION, p.image_description, "ImageDescription");
    text(TIFFTAG_SOFTWARE, p.software, "Software");
    text(TIFFTAG_ARTIST, p.artist, "Artist");
    text(TIFFTAG_DOCUMENTNAME, p.document_name, "DocumentName");
    text(TIFFTAG_COPYRIGHT, p.copyright, "Copyright");
}

void write_strips(TIFF* tif, const TiffPage& p, const std::string& path, size_t index, const HandleMessages& m)
{
    const uint32_t rps = rows_per_strip_of(p);
    // Rounds up so that a shorter last strip is counted. Height 100 with 64 rows per strip gives
    // 163 / 64 = 2 strips, the second with 100 - 64 = 36 rows.
    const uint32_t strips = (p.height + rps - 1) / rps;
    const bool separate = p.planar == PLANARCONFIG_SEPARATE;
    // Rows start on a byte boundary: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes. This is the
    // interleaved layout; separate planes get their row size in plane_rows().
    const size_t row = (static_cast<size_t>(p.width) * pixel_bits(p) + 7) / 8;
    for (uint16_t plane = 0; plane < (separate ? p.samples : 1); ++plane) {
        for (uint32_t s = 0; s < strips; ++s) {
            const uint32_t y0 = s * rps;
            const uint32_t rows = std::min(rps, p.height - y0);
            std::vector<uint8_t> data = separate
                                            ? plane_rows(p, plane, y0, rows)
                                            : std::vector<uint8_t>(p.pixels.begin() + row * y0,
                                                                   p.pixels.begin() + row * (y0 + rows));
            // The file numbers the strips plane by plane. With 2 strips per plane, the first strip
            // of plane 1 is number 1 * 2 + 0 = 2. Interleaved pages have plane 0 only, so s is the
            // number.
            if (TIFFWriteEncodedStrip(tif, plane * strips + s, data.data(), static_cast<tmsize_t>(data.size())) < 0)
                fail(path, index, "cannot write strip " + std::to_string(s), m);
        }
    }
}

void write_tiles(TIFF* tif, const TiffPage& p, const std::string& path, size_t index, const HandleMessages& m)
{
    const bool separate = p.planar == PLANARCONFIG_SEPARATE;
    const uint16_t bits = separate ? p.bits : pixel_bits(p);
    // Tiles are cut out by copying bytes, so a tile column has to start on a byte boundary. A
    // width of 16 at 1 bit is 2 bytes and passes; 12 at 1 bit would be 1.5 bytes and is refused.
    if ((static_cast<size_t>(p.tile_width) * bits) % 8 != 0)
        fail(path, index, "tile width does not give whole bytes", m);
    const size_t tile_row = static_cast<size_t>(p.tile_width) * bits / 8;
    for (uint16_t plane = 0; plane < (separate ? p.samples : 1); ++plane) {
        // After this, both layouts look alike to the loops below: separate planes are repacked
        // into an image of one sample per pixel, while interleaved data is used as it is.
        std::vector<uint8_t> plane_data = separate ? plane_rows(p, plane, 0, p.height) : p.pixels;
        const size_t image_row = (static_cast<size_t>(p.width) * bits + 7) / 8;
        for (uint32_t y = 0; y < p.height; y += p.tile_length) {
            for (uint32_t x = 0; x < p.width; x += p.tile_width) {
                // Copy the tile's part of the image; the fill beyond the image's
                // edge stays zero.
                std::vector<uint8_t> tile(tile_row * p.tile_length, 0);
                const size_t x_byte = static_cast<size_t>(x) * bits / 8;
                // Stops the copy at the end of the image row. With 8-bit gray, width 20 and tiles
                // 16 wide, the second tile starts at byte 16 and takes min(16, 20 - 16) = 4 bytes.
                // Without the limit it would read into the next row.
                const size_t n = std::min(tile_row, image_row - x_byte);
                for (uint32_t r = 0; r < p.tile_length && y + r < p.height; ++r)
                    std::memcpy(tile.data() + tile_row * r, plane_data.data() + image_row * (y + r) + x_byte, n);
                // Takes the pixel position, not the tile's row and column, and adds the offset of
                // the plane when planes are stored separately.
                const uint32_t t = TIFFComputeTile(tif, x, y, 0, plane);
                if (TIFFWriteEncodedTile(tif, t, tile.data(), static_cast<tmsize_t>(tile.size())) < 0)
                    fail(path, index, "cannot write tile " + std::to_string(t), m);
            }
        }
    }
}

// Re-reads the closed file and compares its structure with what was asked for: directory count,
// layout tags and the number of strips or tiles. Pixel data is not decoded. The handle is closed
// before each fail(), which throws and would otherwise leak it.
void verify(const std::string& path, const std::vector<TiffPage>& pages)
{
    HandleMessages m;
    // "c": see the strips as stored, not as libtiff chops large uncompressed ones.
    TIFF* tif = open_with_messages(path, "rc", m);
    if (tif == nullptr)
        fail(path, 0, "cannot re-open the written file", m);
    const tdir_t dirs = TIFFNumberOfDirectories(tif);
    if (dirs != pages.size()) {
        TIFFClose(tif);
        fail(path, 0, "has " + std::to_string(dirs) + " directories, expected " + std::to_string(pages.size()), m);
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        const TiffPage& p = pages[i];
        std::string problem;
        uint16_t compression = 0, photometric = 0, bits = 0, samples = 0, planar = 0;
        if (!TIFFSetDirectory(tif, static_cast<tdir_t>(i))) {
            problem = "cannot select the directory";
        } else {
            // A tag that can't be read leaves its variable at 0, so it shows up below as a
            // mismatch. The Defaulted calls fill in the standard's default when the tag is absent
            // from the file.
            TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
            TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
            TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
            TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
            TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
            // Keeps the first mismatch only, as a wrong basic tag tends to upset the later counts
            // as well.
            auto expect = [&](const char* what, unsigned got, unsigned want) {
                if (problem.empty() && got != want)
                    problem = std::string(what) + " is " + std::to_string(got) + ", expected " + std::to_string(want);
            };
            expect("compression", compression, p.compression);
            expect("photometric", photometric, p.photometric);
            expect("bits per sample", bits, p.bits);
            expect("samples per pixel", samples, p.samples);
            expect("planar configuration", planar, p.planar);
            expect("tiled", TIFFIsTiled(tif) ? 1 : 0, p.tile_width != 0 ? 1 : 0);
            const unsigned planes = p.planar == PLANARCONFIG_SEPARATE ? p.samples : 1;
            if (p.tile_width != 0) {
                // Partial tiles at the right and bottom count as whole ones. An image of 20 x 40
                // in tiles of 16 x 16 has 2 across and 3 down, so 6 tiles, or 18 with three
                // separate planes.
                const unsigned across = (p.width + p.tile_width - 1) / p.tile_width;
                const unsigned down = (p.height + p.tile_length - 1) / p.tile_length;
                expect("tile count", TIFFNumberOfTiles(tif), across * down * planes);
            } else {
                const uint32_t rps = rows_per_strip_of(p);
                expect("strip count", TIFFNumberOfStrips(tif), (p.height + rps - 1) / rps * planes);
            }
            // Checked only when the page asked for the tag; the fill order and predictor below
            // follow the same rule.
            if (p.orientation != 0) {
                uint16_t orientation = 0;
                TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation);
                expect("orientation", orientation, p.orientation);
            }
            if (p.fill_order != 0) {
                uint16_t fill = 0;
                TIFFGetField(tif, TIFFTAG_FILLORDER, &fill);
                expect("fill order", fill, p.fill_order);
            }
            if (p.predictor != 1) {
                uint16_t predictor = 0;
                TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor);
                expect("predictor", predictor, p.predictor);
            }
        }
        if (!problem.empty()) {
            TIFFClose(tif);
            fail(path, i, "written file differs: " + problem, m);
        }
    }
    TIFFClose(tif);
}

}  // namespace

// The mode string picks the format: "w" is classic TIFF and "w8" BigTIFF, followed by "l" for
// little-endian or "b" for big-endian. Both choices are fixed when the file is created.
TiffFileWriter::TiffFileWriter(const std::string& path, bool big, bool big_endian) : path_(path)
{
    const std::string mode = std::string(big ? "w8" : "w") + (big_endian ? "b" : "l");
    tif_ = open_with_messages(path, mode.c_str(), messages_);
    if (tif_ == nullptr)
        fail(path, 0, "cannot create the file", messages_);
}

// Runs on the way out of a failed add() too, so it closes the handle without verifying, as
// verify() can throw. After close() the pointer is null and nothing is left to do.
TiffFileWriter::~TiffFileWriter()
{
    if (tif_ != nullptr)
        TIFFClose(tif_);
}

// Appends one page; pages land in the file in the order of the calls. If it throws, the page may
// be half written and is not recorded in shapes_.
void TiffFileWriter::add(const TiffPage& p)
{
    if (tif_ == nullptr)
        fail(path_, shapes_.size(), "the writer is closed", messages_);
    const size_t i = shapes_.size();
    const size_t row = (static_cast<size_t>(p.width) * pixel_bits(p) + 7) / 8;
    // The size must match exactly, since the writers compute their offsets from the page's
    // dimensions without further checks. A 1-bit page of 10 x 3 needs 2 bytes per row, so 6 in
    // all.
    if (p.pixels.size() != row * p.height)
        fail(path_, i, "pixel buffer holds " + std::to_string(p.pixels.size()) + " bytes, expected " +
                           std::to_string(row * p.height),
             messages_);
    if (p.planar == PLANARCONFIG_SEPARATE && p.bits % 8 != 0)
        fail(path_, i, "separate planes need whole-byte samples here", messages_);
    set_fields(tif_, p, path_, i, messages_);
    if (p.tile_width != 0)
        write_tiles(tif_, p, path_, i, messages_);
    else
        write_strips(tif_, p, path_, i, messages_);
    // Ends the current page. libtiff then starts an empty directory, so tags of this page don't
    // carry over to the next.
    if (!TIFFWriteDirectory(tif_))
        fail(path_, i, "cannot write the directory", messages_);
    // verify() needs the tags and dimensions but not the samples, so the recorded copy drops its
    // pixels. The number of shapes also serves as the index of the next page.
    TiffPage shape = p;
    shape.pixels.clear();
    shapes_.push_back(std::move(shape));
}

// A second call does nothing. The handle is closed first, because the file has to be complete on
// disk before verify() opens it again; setting the pointer to null beforehand keeps the destructor
// from closing it twice if verify() throws.
void TiffFileWriter::close()
{
    if (tif_ == nullptr)
        return;
    TIFFClose(tif_);
    tif_ = nullptr;
    verify(path_, shapes_);
}

void write_tiff(const std::string& path, const std::vector<TiffPage>& pages)
{
    TiffFileWriter writer(path);
    for (const TiffPage& p : pages)
        writer.add(p);
    // The explicit close is what runs the check; leaving it to the destructor would write the file
    // but not verify it.
    writer.close();
}

void write_bigtiff(const std::string& path, const std::vector<TiffPage>& pages)
{
    // Differs from write_tiff() only in the container: BigTIFF, still little-endian.
    TiffFileWriter writer(path, true);
    for (const TiffPage& p : pages)
        writer.add(p);
    writer.close();
}

void write_tiff_big_endian(const std::string& path, const std::vector<TiffPage>& pages)
{
    // Classic TIFF in big-endian byte order. libtiff swaps the values as needed, so the pages are
    // described in the same way as for the other two functions.
    TiffFileWriter writer(path, false, true);
    for (const TiffPage& p : pages)
        writer.add(p);
    writer.close();
}

std::vector<uint16_t> make_colormap_channel(uint16_t bits, int channel, bool eight_bit_values)
{
    const uint32_t n = 1u << bits;
    std::vector<uint16_t> map(n);
    for (uint32_t i = 0; i < n; ++i) {
        // Each channel runs through the entries differently, so a swapped
        // channel or an index offset changes the colour.
        uint32_t v;
        // For 2 bits, channel 0 runs 0, 85, 170, 255 and channel 1 runs 255, 170, 85, 0. Any other
        // channel steps by 97 modulo 256: 31, 128, 225, 66. The n > 1 test avoids a division by
        // zero for a depth of 0.
        switch (channel) {
        case 0: v = n > 1 ? i * 255 / (n - 1) : 0; break;
        case 1: v = n > 1 ? 255 - i * 255 / (n - 1) : 0; break;
        default: v = (i * 97 + 31) & 0xFF; break;
        }
        // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and the full
        // 16-bit range is used. With eight_bit_values the entries stay within 0 to 255, as in
        // files whose colour maps were written with 8-bit values.
        map[i] = static_cast<uint16_t>(eight_bit_values ? v : v * 257);
    }
    return map;
}

// Builds a minimal ICC profile of 132 bytes: the 128-byte header and a tag count of zero. The
// signature goes into the colour space field and needs four characters, such as "RGB " with its
// space; no terminating null is copied.
std::vector<uint8_t> make_icc_profile(const char signature[4])
{
    std::vector<uint8_t> p(132, 0);
    // ICC numbers are big-endian, so the bytes are placed one by one, whatever the host's byte
    // order.
    auto put32 = [&](size_t at, uint32_t v) {
        p[at] = static_cast<uint8_t>(v >> 24);
        p[at + 1] = static_cast<uint8_t>(v >> 16);
        p[at + 2] = static_cast<uint8_t>(v >> 8);
        p[at + 3] = static_cast<uint8_t>(v);
    };
    // The first field has to give the profile's total length, so it is taken from the buffer
    // itself and stays right if the buffer grows.
    put32(0, static_cast<uint32_t>(p.size()));
    put32(8, 0x02100000u);  // version 2.1
    std::memcpy(&p[12], "mntr", 4);
    std::memcpy(&p[16], signature, 4);
    std::memcpy(&p[20], "XYZ ", 4);
    std::memcpy(&p[36], "acsp", 4);
    // D50 illuminant in s15Fixed16.
    put32(68, 0x0000F6D6u);
    // In this format 0x00010000 is 1.0, with 16 bits after the point. The value before it is 63190
    // / 65536 = 0.9642, and the one after it 54061 / 65536 = 0.8249.
    put32(72, 0x00010000u);
    put32(76, 0x0000D32Du);
    put32(128, 0);  // empty tag table
    return p;
}

// One entry per sample value, following v^gamma scaled to 16 bits. With 2 bits, gamma 1 gives 0,
// 21845, 43690, 65535 and gamma 2 gives 0, 7282, 29127, 65535. gamma must not be negative, or the
// entry for 0 would have no finite value.
std::vector<uint16_t> make_transfer_table(uint16_t bits, double gamma)
{
    const uint32_t n = 1u << bits;
    std::vector<uint16_t> t(n);
    for (uint32_t i = 0; i < n; ++i)
        t[i] = static_cast<uint16_t>(std::lround(65535.0 * std::pow(n > 1 ? double(i) / (n - 1) : 0.0, gamma)));
    return t;
}

// Writes an all-white bilevel image as one tile whose compressed bytes are made here and stored
// raw, so libtiff's encoder is not involved. The data grows with the tile's length but not with
// its width, so a very wide tile still makes a tiny file.
void write_white_g4_tile(const std::string& path, uint32_t image_width, uint32_t image_length, uint32_t tile_width,
                         uint32_t tile_length)
{
    // One tile has to cover the whole image, as only tile 0 is written. Tile lengths in TIFF are
    // multiples of 16, which also makes the division by 8 below exact.
    if (tile_width < image_width || tile_length < image_length || tile_length % 16 != 0)
        throw std::runtime_error(path + ": the tile does not cover the image");
    // One vertical-0 code (a single 1 bit) per row, then the end-of-block
    // code: two end-of-line codes.
    std::vector<uint8_t> data(tile_length / 8, 0xFF);
    // An end-of-line code is eleven 0 bits and a 1. Two of them make 24 bits, which are these
    // three bytes, so 64 rows give 11 bytes in total.
    data.insert(data.end(), {0x00, 0x10, 0x01});
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (t == nullptr)
        throw std::runtime_error(path + ": cannot create");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, image_width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, image_length);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, tile_width);
    TIFFSetField(t, TIFFTAG_TILELENGTH, tile_length);
    const tmsize_t n = static_cast<tmsize_t>(data.size());
    // The raw write returns the number of bytes stored, so a short write counts as a failure too.
    // The result is kept until the handle is closed, and only then does the function throw.
    const bool ok = TIFFNumberOfTiles(t) == 1 && TIFFWriteRawTile(t, 0, data.data(), n) == n;
    TIFFClose(t);
    if (!ok)
        throw std::runtime_error(path + ": cannot write the tile");
}

}  // namespace vrxtest
