// Tiny files that declare huge images or stored pieces: the merge checks
// stored byte counts against the file and decoded sizes against what the
// stored data can hold and against the 4 GiB limit before it allocates, and
// refuses the page with the reason.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "merge_settings.h"
#include "merge_helpers.h"
#include "merge_private.h"
#include "pdf_check.h"
#include "tiff_messages.h"
#include "tiffmerge.h"

namespace mergetest {
namespace {

// A one-page file with the given fields whose only strip or tile holds the
// given bytes, however much the fields claim.
std::string write_declaring(const std::string& path, uint32_t width, uint32_t length, uint16_t compression,
                            uint32_t tile, const std::vector<uint8_t>& stored)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (t == nullptr)
        return "";
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, length);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    if (tile > 0) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, tile);
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, length);
    }
    std::vector<uint8_t> data = stored;
    const tmsize_t n = static_cast<tmsize_t>(data.size());
    const bool ok = (tile > 0 ? TIFFWriteRawTile(t, 0, data.data(), n) : TIFFWriteRawStrip(t, 0, data.data(), n)) == n;
    TIFFClose(t);
    return ok ? path : "";
}

// Deflate data of the given number of zero bytes.
std::vector<uint8_t> deflated_zeros(size_t count)
{
    std::vector<uint8_t> zeros(count, 0);
    uLongf size = compressBound(static_cast<uLong>(count));
    std::vector<uint8_t> out(size);
    compress(out.data(), &size, zeros.data(), static_cast<uLong>(count));
    out.resize(size);
    return out;
}

struct Declared {
    const char* name;
    std::function<std::string(const std::string& dir)> make;
    std::function<void()> request;  // the merge settings that reach the path
    const char* reason;             // in the error message
};

void PrintTo(const Declared& c, std::ostream* os) { *os << c.name; }

const Declared declared[] = {
    {"stored_strip_past_the_end_of_the_file",
     [](const std::string& dir) {
         std::string p = write_declaring(dir + "/in.tif", 64, 64, COMPRESSION_ADOBE_DEFLATE, 0,
                                         deflated_zeros(size_t{64} * 64));
         patch_value(p, 0, TIFFTAG_STRIPBYTECOUNTS, 0, 0x7FFFFFF0u);
         return p;
     },
     [] {}, "run past the end of the file"},
    // 3 GB of pixels in 100 bytes of Deflate, moved into tiles.
    {"deflate_strip_declaring_three_gigabytes",
     [](const std::string& dir) {
         return write_declaring(dir + "/in.tif", 100000, 30000, COMPRESSION_ADOBE_DEFLATE, 0,
                                deflated_zeros(100000));
     },
     [] { vrxtest::change_merge_settings([](merge_settings& s) { s.tiled = 1; }); },
     "too few for"},
    // The same decoded strip by strip: it goes row by row and stops where
    // the data end.
    {"deflate_strip_declaring_three_gigabytes_decoded",
     [](const std::string& dir) {
         return write_declaring(dir + "/in.tif", 100000, 30000, COMPRESSION_ADOBE_DEFLATE, 0,
                                deflated_zeros(100000));
     },
     [] { vrxtest::decode_every_directory(true); }, "can't read scanline"},
    {"deflate_tile_declaring_a_gigabyte",
     [](const std::string& dir) {
         return write_declaring(dir + "/in.tif", 32768, 32768, COMPRESSION_ADOBE_DEFLATE, 32768,
                                deflated_zeros(1000));
     },
     [] { vrxtest::decode_every_directory(true); }, "too few for"},
    {"lzw_tile_declaring_a_gigabyte",
     [](const std::string& dir) {
         return write_declaring(dir + "/in.tif", 32768, 32768, COMPRESSION_LZW, 32768,
                                std::vector<uint8_t>(500, 0x80));
     },
     [] { vrxtest::decode_every_directory(true); }, "too few for"},
    // 212 bytes of Group 4 declaring one tile of 16319040 x 592 for an
    // 88 x 590 page: refused before the stored tile is copied on, and before
    // a decoded copy allocates the tile.
    {"g4_tile_far_larger_than_its_image",
     [](const std::string& dir) {
         vrxtest::write_white_g4_tile(dir + "/in.tif", 88, 590, 16319040, 592);
         return dir + "/in.tif";
     },
     [] {}, "16319040 x 592 tiles are far larger than the 88 x 590 image"},
    {"g4_tile_far_larger_than_its_image_decoded",
     [](const std::string& dir) {
         vrxtest::write_white_g4_tile(dir + "/in.tif", 88, 590, 16319040, 592);
         return dir + "/in.tif";
     },
     [] { vrxtest::decode_every_directory(true); }, "16319040 x 592 tiles are far larger than the 88 x 590 image"},
    // A codec without a known bound meets the 4 GiB limit.
    {"zstd_tile_above_four_gigabytes",
     [](const std::string& dir) {
         return write_declaring(dir + "/in.tif", 65536, 65536, COMPRESSION_ZSTD, 65536,
                                std::vector<uint8_t>(500, 0x80));
     },
     [] { vrxtest::decode_every_directory(true); }, "larger than 4 GiB"},
};

class DeclaredSize : public MergeTest, public ::testing::WithParamInterface<Declared> {};

#if !defined(__SANITIZE_ADDRESS__)
// 0 when the merge refused the page with the reason and allocated nothing
// it could not get.
int merge_and_judge(const std::string& in, const std::string& out, const Declared& c)
{
    vrxtest::TiffMessageCapture messages;
    c.request();
    if (open_tiff(out.c_str()) != 0)
        return 10;
    const int result = add_tiff(in.c_str());
    close_tiff();
    if (result != 1)
        return 11;
    if (!messages.has_error(c.reason)) {
        (void)std::fprintf(stderr, "%s\n", messages.all_errors().c_str());
        return 12;
    }
    if (messages.has_error("can't allocate"))
        return 13;
    return 0;
}
#endif

TEST_P(DeclaredSize, IsRefusedBeforeAllocating)
{
    const Declared& c = GetParam();
    const std::string in = c.make(dir_.path());
    ASSERT_FALSE(in.empty());
    ASSERT_LT(vrxtest::read_file(in).size(), 4096u);
    {
        vrxtest::TiffMessageCapture messages;
        c.request();
        const std::string out = file("out.tif");
        EXPECT_EQ(merge_files(out, {in}), (std::vector<int>{1}));
        EXPECT_TRUE(messages.has_error(c.reason)) << messages.all_errors();
        EXPECT_FALSE(messages.has_error("can't allocate")) << messages.all_errors();
        EXPECT_EQ(directory_count(out), 0u);
    }
#if !defined(__SANITIZE_ADDRESS__)
    // Once more in a child process that may not take more than 512 MiB of
    // address space beyond what it holds: any large allocation fails there.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        vrxtest::reset_merge_settings();
        vrxtest::decode_every_directory(false);
        // The first field of statm: the address space in use, in pages.
        unsigned long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            char text[64] = {};
            if (std::fgets(text, sizeof text, f) != nullptr)
                pages = std::strtoul(text, nullptr, 10);
            (void)std::fclose(f);
        }
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{512} << 20);
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(14);
        _exit(merge_and_judge(in, file("child.tif"), c));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no output, 11: not refused, 12: other reason, 13: allocation failed, 14: no limit";
#endif
}

INSTANTIATE_TEST_SUITE_P(Files, DeclaredSize, ::testing::ValuesIn(declared),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mergetest
