// The merge interface: directory count and order, inputs that cannot be
// opened, a page that fails half-way, output paths.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "merge_settings.h"
#include "merge_helpers.h"
#include "merge_private.h"
#include "pdf_check.h"
#include "tiff_messages.h"
#include "tiffmerge.h"

namespace mergetest {
namespace {

using vrxtest::TiffPage;

// Runs whole merges on small TIFFs written by each test, then reads the output back directory by
// directory. merge_files returns one result per input in call order: 0 when merged, 1 when a page
// failed, -3 when the input could not be opened. The tests pair those codes with the directory
// count and a sample comparison, so a failed input must neither leave a directory behind nor
// disturb its neighbours.
class MergeInterface : public MergeTest {};

TEST_F(MergeInterface, EveryDirectoryOfEveryInputInCallOrder)
{
    // 1 + 3 + 2 directories, each with its own pattern and size.
    const std::string a = fixture("a.tif", {gray_page(20, 10, 1)});
    // Mixed compressions within and between inputs let the last check of the loop show that each
    // output directory keeps its own source's compression.
    const std::string b = fixture("b.tif", {gray_page(21, 11, 2, COMPRESSION_LZW), gray_page(22, 12, 3),
                                            gray_page(23, 13, 4, COMPRESSION_PACKBITS)});
    const std::string c = fixture("c.tif", {gray_page(24, 14, 5, COMPRESSION_ADOBE_DEFLATE), gray_page(25, 15, 6)});
    const std::string out = file("out.tif");
    EXPECT_EQ(merge_files(out, {a, b, c}), (std::vector<int>{0, 0, 0}));

    // Stops the test on a wrong count, because the loop below opens directories 0 to 5 without
    // checking that they exist.
    ASSERT_EQ(directory_count(out), 6u);
    const std::pair<std::string, unsigned> sources[] = {{a, 0}, {b, 0}, {b, 1}, {b, 2}, {c, 0}, {c, 1}};
    for (unsigned i = 0; i < 6; ++i) {
        SCOPED_TRACE("output directory " + std::to_string(i));
        expect_same_samples(out, i, sources[i].first, sources[i].second);
        Directory o(out, i);
        Directory in(sources[i].first, sources[i].second);
        EXPECT_EQ(o.u16(TIFFTAG_COMPRESSION), in.u16(TIFFTAG_COMPRESSION));
    }
}

struct BadInput {
    // Becomes part of the test name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // Puts the bad input at path, or leaves path absent; good names a valid TIFF to derive it
    // from.
    void (*make)(const std::string& path, const std::string& good);
};

const BadInput bad_inputs[] = {
    {"missing", [](const std::string&, const std::string&) {}},
    {"not_a_tiff", [](const std::string& path, const std::string&) { std::ofstream(path) << "%PDF-1.4 no TIFF\n"; }},
    {"empty", [](const std::string& path, const std::string&) { std::ofstream{path}; }},
    // Cut inside the directory, which libtiff writes after the strips.
    {"truncated",
     [](const std::string& path, const std::string& good) {
         std::vector<uint8_t> bytes = vrxtest::read_file(good);
         // The header survives, so the damage shows only when the directory is read. The good file
         // must be longer than 40 bytes, or the unsigned subtraction wraps round.
         bytes.resize(bytes.size() - 40);
         vrxtest::write_file(path, bytes);
     }},
};

class UnopenableInput : public MergeTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(UnopenableInput, IsSkippedWithMinusThreeAndTheNextInputsAreMerged)
{
    const std::string first = fixture("first.tif", {gray_page(16, 16, 1)});
    const std::string last = fixture("last.tif", {gray_page(17, 9, 2), gray_page(18, 8, 3)});
    const std::string bad = file("bad.tif");
    // Runs after the fixtures are written, since the truncated case reads first.tif.
    GetParam().make(bad, first);
    const std::string out = file("out.tif");
    EXPECT_EQ(merge_files(out, {first, bad, last}), (std::vector<int>{0, -3, 0}));
    // One directory from first and two from last: the skipped input takes no place, so last's
    // pages land at 1 and 2.
    ASSERT_EQ(directory_count(out), 3u);
    expect_same_samples(out, 0, first, 0);
    expect_same_samples(out, 1, last, 0);
    expect_same_samples(out, 2, last, 1);
}

INSTANTIATE_TEST_SUITE_P(Inputs, UnopenableInput, ::testing::ValuesIn(bad_inputs),
                         [](const auto& info) { return std::string(info.param.name); });

// A page whose third strip cannot be read, after a good page of the same
// input; the following input's first page carries none of its fields.
struct FailingPage {
    const char* name;
    bool decode;          // force the decode / re-encode routines
    // Has to match the layout: a strip tag when tiled is false, a tile tag when it is true.
    uint16_t tag;         // the entry to break
    uint32_t value;       // what strip 2 gets
    bool tiled;
};

const FailingPage failing_pages[] = {
    {"stored_copy_offset_past_end", false, TIFFTAG_STRIPOFFSETS, 0x7FFFFF00u, false},
    {"stored_copy_zero_byte_count", false, TIFFTAG_STRIPBYTECOUNTS, 0, false},
    {"stored_copy_tile_past_end", false, TIFFTAG_TILEOFFSETS, 0x7FFFFF00u, true},
    {"decoded_strips_offset_past_end", true, TIFFTAG_STRIPOFFSETS, 0x7FFFFF00u, false},
    {"decoded_tiles_offset_past_end", true, TIFFTAG_TILEOFFSETS, 0x7FFFFF00u, true},
};

class PageFailingHalfWay : public MergeTest, public ::testing::WithParamInterface<FailingPage> {};

TEST_P(PageFailingHalfWay, GivesOneAndLeavesAValidFileWithoutThatPage)
{
    const FailingPage& f = GetParam();
    vrxtest::decode_every_directory(f.decode);

    TiffPage good = gray_page(40, 40, 1, COMPRESSION_LZW);
    // At 64 x 64 this gives 8 strips of 8 rows or 16 tiles of 16 x 16, so entry 2 fails after two
    // readable pieces and the merge has a partly copied page to discard.
    TiffPage broken = rgb_page(64, 64, 2, COMPRESSION_ADOBE_DEFLATE);
    broken.predictor = 2;
    broken.image_description = "broken page";
    broken.icc_profile = vrxtest::make_icc_profile("RGB ");
    if (f.tiled) {
        good.tile_width = good.tile_length = 16;
        broken.tile_width = broken.tile_length = 16;
    } else {
        good.rows_per_strip = 8;
        broken.rows_per_strip = 8;
    }
    TiffPage after = broken;  // never reached: the input stops at the failure
    after.image_description = "after the broken page";
    const std::string failing = fixture("failing.tif", {good, broken, after});
    patch_value(failing, 1, f.tag, 2, f.value);

    // Differs from the broken page in layout, compression, colour and optional tags, so anything
    // carried over from the failed page shows up in the checks below.
    TiffPage next = gray_page(30, 20, 3, COMPRESSION_PACKBITS);
    next.rows_per_strip = 5;
    const std::string following = fixture("next.tif", {next});

    vrxtest::TiffMessageCapture messages;
    const std::string out = file("out.tif");
    // The failing input reports 1 even though its first page is kept in the output.
    EXPECT_EQ(merge_files(out, {failing, following}), (std::vector<int>{1, 0}));
    EXPECT_TRUE(messages.has_error("can't read")) << messages.all_errors();

    ASSERT_EQ(directory_count(out), 2u);
    expect_same_samples(out, 0, failing, 0);
    expect_same_samples(out, 1, following, 0);
    Directory o(out, 1);
    EXPECT_EQ(o.u16(TIFFTAG_COMPRESSION), COMPRESSION_PACKBITS);
    EXPECT_EQ(o.u16(TIFFTAG_SAMPLESPERPIXEL), 1);
    // The page keeps its own strips after a tiled input as well.
    EXPECT_FALSE(TIFFIsTiled(o.tif()));
    EXPECT_EQ(o.u32(TIFFTAG_ROWSPERSTRIP), 5u);
    EXPECT_FALSE(o.has(TIFFTAG_IMAGEDESCRIPTION));
    EXPECT_FALSE(o.has(TIFFTAG_ICCPROFILE));
    EXPECT_FALSE(o.has(TIFFTAG_PREDICTOR));
    // The failed page's number is not used up.
    EXPECT_EQ(o.page_number(), std::make_pair(1, 0));
}

INSTANTIATE_TEST_SUITE_P(Failures, PageFailingHalfWay, ::testing::ValuesIn(failing_pages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MergeInterface, FirstPageFailingLeavesAFileTheNextInputsFill)
{
    const std::string failing = fixture("failing.tif", {gray_page(16, 16, 1)});
    // Breaks the first strip of the only page, so the output holds no finished directory when the
    // next input arrives.
    patch_value(failing, 0, TIFFTAG_STRIPOFFSETS, 0, 0x7FFFFF00u);
    const std::string good = fixture("good.tif", {gray_page(17, 9, 2)});
    const std::string out = file("out.tif");
    EXPECT_EQ(merge_files(out, {failing, good}), (std::vector<int>{1, 0}));
    ASSERT_EQ(directory_count(out), 1u);
    expect_same_samples(out, 0, good, 0);
}

TEST_F(MergeInterface, OutputThatCannotBeCreatedGivesMinusTwo)
{
    EXPECT_EQ(open_tiff(file("no/such/folder/out.tif").c_str()), -2);
    // Closing after a failed open is allowed and reports 0.
    EXPECT_EQ(close_tiff(), 0);
}

TEST_F(MergeInterface, LongOutputPathsAreAccepted)
{
    // Nested folders give a path far longer than any fixed buffer would hold.
    std::string path = dir_.path();
    // Each level adds a slash and 100 characters, a to l: 12 x 101 = 1212, already past the 1200
    // asserted below whatever the temporary folder's own length. A level must exist before the
    // next can be made inside it.
    for (int i = 0; i < 12; ++i) {
        path += "/" + std::string(100, static_cast<char>('a' + i));
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    }
    const std::string out = path + "/merged output file.tif_";
    ASSERT_GT(out.size(), 1200u);
    const std::string in = fixture("in.tif", {gray_page(16, 16, 1)});
    EXPECT_EQ(merge_files(out, {in}), (std::vector<int>{0}));
    EXPECT_EQ(directory_count(out), 1u);
}

}  // namespace
}  // namespace mergetest
