/*
 * Runs merges and inspects TIFF files on behalf of tests, in two ways. Directory and the expect
 * functions go through libtiff or the decoding helpers and so see fields and pixels as a reader
 * would, while read_ifd, stored_count and patch_value work on the raw bytes through File.
 * patch_value finds its target with read_ifd and then reopens the file to overwrite it in place.
 * Problems in the raw access throw, whereas the merge, Directory and comparison helpers report
 * gtest failures. MergeTest puts the shared merge settings back to a known state around each test.
 */
#include "merge_settings.h"
#include "merge_helpers.h"

#include <cstdio>
#include <stdexcept>

#include "merge_private.h"
#include "patterns.h"
#include "tiff_oracle.h"
#include "tiffmerge.h"

namespace mergetest {

// Element i of the result belongs to inputs[i]. A nonzero result doesn't end the loop, so later
// inputs are still added and the output is still closed. EXPECT is used because ASSERT needs a
// function returning void.
std::vector<int> merge_files(const std::string& out, const std::vector<std::string>& inputs)
{
    std::vector<int> results;
    results.reserve(inputs.size());
    EXPECT_EQ(open_tiff(out.c_str()), 0) << out;
    for (const std::string& in : inputs)
        results.push_back(add_tiff(in.c_str()));
    EXPECT_EQ(close_tiff(), 0);
    return results;
}

// A file that can't be opened counts as 0 directories, so a test can expect 0 when a merge leaves
// no readable output.
unsigned directory_count(const std::string& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr)
        return 0;
    const unsigned n = TIFFNumberOfDirectories(tif);
    TIFFClose(tif);
    return n;
}

Directory::Directory(const std::string& path, unsigned index)
{
    tif_ = TIFFOpen(path.c_str(), "r");
    if (tif_ == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return;
    }
    if (!TIFFSetDirectory(tif_, static_cast<tdir_t>(index))) {
        ADD_FAILURE() << "no directory " << index << " in " << path;
        // Close and clear here, so that ok() reports false and the destructor doesn't close the
        // handle a second time.
        TIFFClose(tif_);
        tif_ = nullptr;
    }
}

Directory::~Directory()
{
    if (tif_ != nullptr)
        TIFFClose(tif_);
}

bool Directory::has(uint32_t tag) const
{
    // Three pointer-sized slots hold whatever the tags asked for here return.
    void* a = nullptr;
    void* b = nullptr;
    void* c = nullptr;
    return tif_ != nullptr && TIFFGetField(tif_, tag, &a, &b, &c) != 0;
}

// The tag must be one that libtiff returns as a single uint16_t. The call is variadic, so the
// compiler can't catch a tag that writes a wider value or several values through &v. An unopened
// directory gives 0.
uint16_t Directory::u16(uint32_t tag) const
{
    uint16_t v = 0;
    if (tif_ != nullptr)
        TIFFGetFieldDefaulted(tif_, tag, &v);
    return v;
}

uint32_t Directory::u32(uint32_t tag) const
{
    uint32_t v = 0;
    if (tif_ != nullptr)
        TIFFGetFieldDefaulted(tif_, tag, &v);
    return v;
}

std::string Directory::text(uint32_t tag) const
{
    char* s = nullptr;
    // libtiff owns the string, so it is copied into the result before the handle can close.
    if (tif_ != nullptr && TIFFGetField(tif_, tag, &s) && s != nullptr)
        return s;
    return "";
}

// The pair holds int rather than uint16_t so that -1 can't be mistaken for a stored page number.
std::pair<int, int> Directory::page_number() const
{
    uint16_t page = 0, total = 0;
    if (tif_ != nullptr && TIFFGetField(tif_, TIFFTAG_PAGENUMBER, &page, &total))
        return {page, total};
    return {-1, -1};
}

namespace {

struct File {
    explicit File(const std::string& path, const char* mode) : f(std::fopen(path.c_str(), mode))
    {
        // Throwing from the constructor means the destructor never runs, so fclose isn't reached
        // with a null pointer.
        if (f == nullptr)
            throw std::runtime_error("cannot open " + path);
    }
    ~File() { (void)std::fclose(f); }
    uint32_t read32(long at)
    {
        unsigned char b[4] = {0, 0, 0, 0};
        (void)std::fseek(f, at, SEEK_SET);
        if (std::fread(b, 1, 4, f) != 4)
            throw std::runtime_error("short read");
        // The top byte is cast before the shift because a value of 0x80 or more would otherwise be
        // shifted into the sign bit of an int.
        return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    uint16_t read16(long at)
    {
        unsigned char b[2] = {0, 0};
        (void)std::fseek(f, at, SEEK_SET);
        if (std::fread(b, 1, 2, f) != 2)
            throw std::runtime_error("short read");
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    // Stores v low byte first; with bytes == 2 only its low 16 bits reach the file.
    void write(long at, uint32_t v, int bytes)
    {
        unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        (void)std::fseek(f, at, SEEK_SET);
        (void)std::fwrite(b, 1, static_cast<size_t>(bytes), f);
    }
    FILE* f;
};

}  // namespace

std::vector<IfdEntry> read_ifd(const std::string& path, unsigned directory)
{
    File f(path, "rb");
    // 0x4949 is the little-endian mark "II"; 42 marks classic TIFF and 43 BigTIFF.
    if (f.read16(0) != 0x4949 || (f.read16(2) != 42 && f.read16(2) != 43))
        throw std::runtime_error(path + " is not a little-endian TIFF");
    if (f.read16(2) == 43) {
        // BigTIFF: 8-byte counts and offsets, 20-byte entries (small files:
        // the high halves are 0).
        long ifd = f.read32(8);
        for (unsigned d = 0; d < directory; ++d)
            ifd = f.read32(ifd + 8 + 20L * f.read32(ifd));
        std::vector<IfdEntry> entries(f.read32(ifd));
        for (size_t i = 0; i < entries.size(); ++i) {
            const long at = ifd + 8 + 20L * static_cast<long>(i);
            entries[i] = {f.read16(at), f.read16(at + 2), f.read32(at + 4), f.read32(at + 12), at};
        }
        return entries;
    }
    long ifd = f.read32(4);
    // The offset of the next directory follows the last entry: with 10 entries at offset 8 it is
    // read at 8 + 2 + 120 = 130. The directory asked for must exist, as the walk doesn't test for
    // the 0 that ends the chain.
    for (unsigned d = 0; d < directory; ++d)
        ifd = f.read32(ifd + 2 + 12L * f.read16(ifd));
    std::vector<IfdEntry> entries(f.read16(ifd));
    for (size_t i = 0; i < entries.size(); ++i) {
        const long at = ifd + 2 + 12L * static_cast<long>(i);
        // The value field is taken as four raw bytes whatever the type, so two inline SHORTs of 8
        // come back as 0x00080008.
        entries[i] = {f.read16(at), f.read16(at + 2), f.read32(at + 4), f.read32(at + 8), at};
    }
    return entries;
}

uint32_t stored_count(const std::string& path, unsigned directory, uint16_t tag)
{
    for (const IfdEntry& e : read_ifd(path, directory))
        if (e.tag == tag)
            return e.count;
    return 0;
}

void patch_value(const std::string& path, unsigned directory, uint16_t tag, uint32_t index, uint32_t value)
{
    if (File(path, "rb").read16(2) != 42)
        throw std::runtime_error(path + ": only classic TIFF files are patched");
    for (const IfdEntry& e : read_ifd(path, directory)) {
        if (e.tag != tag)
            continue;
        // Any type other than SHORT is handled as four bytes wide, so callers should name only
        // SHORT or LONG tags.
        const int size = e.type == TIFF_SHORT ? 2 : 4;
        if (index >= e.count)
            throw std::runtime_error("value index out of range");
        // "r+b" keeps the existing contents, where a "w" mode would empty the file.
        File f(path, "r+b");
        const long offset = static_cast<long>(index) * size;
        // Values that fit in four bytes sit in the entry itself, 8 bytes in; otherwise the entry
        // holds their offset. Index 1 of two SHORTs is at entry_offset + 8 + 2, while index 3 of
        // ten LONGs is at value + 12.
        const long at = static_cast<long>(e.count) * size <= 4 ? e.entry_offset + 8 + offset
                                                               : static_cast<long>(e.value) + offset;
        f.write(at, value, size);
        return;
    }
    throw std::runtime_error("tag not found");
}

vrxtest::TiffPage gray_page(uint32_t width, uint32_t height, uint32_t seed, uint16_t compression)
{
    vrxtest::TiffPage p;
    p.width = width;
    p.height = height;
    p.compression = compression;
    p.pixels = vrxtest::pack_samples(vrxtest::make_pattern(width, height, 1, 8, seed), 8);
    return p;
}

vrxtest::TiffPage rgb_page(uint32_t width, uint32_t height, uint32_t seed, uint16_t compression)
{
    vrxtest::TiffPage p;
    p.width = width;
    p.height = height;
    p.samples = 3;
    p.photometric = PHOTOMETRIC_RGB;
    p.compression = compression;
    // The 3 channels and 8 bits given to the pattern must agree with the page's samples and bit
    // depth.
    p.pixels = vrxtest::pack_samples(vrxtest::make_pattern(width, height, 3, 8, seed), 8);
    return p;
}

vrxtest::TiffPage bilevel_page(uint32_t width, uint32_t height, uint32_t seed, uint16_t compression)
{
    vrxtest::TiffPage p;
    p.width = width;
    p.height = height;
    p.bits = 1;
    p.photometric = PHOTOMETRIC_MINISWHITE;
    p.compression = compression;
    p.pixels = vrxtest::pack_samples(vrxtest::make_text_bilevel(width, height, seed), 1);
    return p;
}

void expect_same_samples(const std::string& actual, unsigned actual_dir, const std::string& expected,
                         unsigned expected_dir)
{
    const vrxtest::Samples a = vrxtest::read_decoded_samples(actual, actual_dir);
    const vrxtest::Samples e = vrxtest::read_decoded_samples(expected, expected_dir);
    ASSERT_EQ(a.width, e.width);
    ASSERT_EQ(a.height, e.height);
    ASSERT_EQ(a.channels, e.channels);
    size_t differing = 0, first = 0;
    // Counts every difference but remembers only the first. With 3 channels, a first difference at
    // sample 7 is reported as pixel 2. The message is evaluated only on failure, when first names
    // a real difference.
    for (size_t i = 0; i < a.values.size(); ++i)
        if (a.values[i] != e.values[i] && differing++ == 0)
            first = i;
    EXPECT_EQ(differing, 0u) << "first difference at sample " << first << " (pixel " << first / a.channels
                             << "): " << a.values[first] << " instead of " << e.values[first];
}

void expect_same_rgba(const std::string& actual, unsigned actual_dir, const std::string& expected,
                      unsigned expected_dir, int tolerance)
{
    const vrxtest::RasterDiff d = vrxtest::compare_rasters(vrxtest::decode_rgba_stored(actual, actual_dir),
                                                           vrxtest::decode_rgba_stored(expected, expected_dir),
                                                           tolerance);
    EXPECT_TRUE(d.same) << d.report;
}

void expect_close_rgba(const std::string& actual, unsigned actual_dir, const std::string& expected,
                       unsigned expected_dir, double max_mean)
{
    const vrxtest::Raster a = vrxtest::decode_rgba_stored(actual, actual_dir);
    const vrxtest::Raster e = vrxtest::decode_rgba_stored(expected, expected_dir);
    // The sizes are compared first because a mean over rasters of different shapes would say
    // nothing. ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(a.width, e.width);
    ASSERT_EQ(a.height, e.height);
    EXPECT_LT(vrxtest::mean_abs_difference(a, e), max_mean);
}

void MergeTest::SetUp()
{
    vrxtest::reset_merge_settings();
    vrxtest::decode_every_directory(false);
}

void MergeTest::TearDown()
{
    // Switches decoding off again so that a test that turned it on doesn't affect later tests that
    // don't use this fixture.
    vrxtest::decode_every_directory(false);
}

std::string MergeTest::fixture(const std::string& name, const std::vector<vrxtest::TiffPage>& pages) const
{
    std::string path = file(name);
    vrxtest::write_tiff(path, pages);
    return path;
}

}  // namespace mergetest
