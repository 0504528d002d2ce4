// Inputs that cannot be converted are named by the kind of problem, the
// input and the page the run found, whatever their names or the libraries'
// words about them say; the person's words are made from that.
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "compressor_seam.h"
#include "pipeline_fixtures.h"
#include "temp_dir.h"
#include "voralix_pipeline.h"

namespace {

using namespace pipelinetest;
using vrxtest::TempDir;
using voralix::Outcome;
using voralix::Problem;
using Kind = voralix::Problem::Kind;

voralix::Request request(const std::vector<std::string>& inputs, const std::string& pdf, bool keepGoing)
{
    voralix::Request r;
    r.inputs = inputs;
    r.pdfPath = pdf;
    r.keepGoing = keepGoing;
    r.threads = 2;
    return r;
}

vrxtest::TiffPage photometricPage(uint32_t width, uint16_t photometric)
{
    vrxtest::TiffPage p = page(width, 8, COMPRESSION_NONE);
    p.photometric = photometric;
    return p;
}

struct KindCase {
    const char* name;
    // Writes the inputs in the folder, in list order.
    std::function<void(const TempDir&)> write;
    std::vector<std::string> inputs;  // file names in the folder
    std::size_t failing;              // index of the one input that fails
    Kind kind;
    unsigned page;
    std::string why;  // the words after "<file>, page N: " or "<file>: "
};

void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<KindCase>& kindCases()
{
    static const std::vector<KindCase> cases = {
        {"unsupported_photometric_on_page_2",
         [](const TempDir& d) {
             vrxtest::write_tiff(d.file("a.tif"), {page(30), photometricPage(31, PHOTOMETRIC_MASK)});
             writePages(d.file("b.tif"), {40});
         },
         {"a.tif", "b.tif"}, 0, Kind::Unsupported, 2,
         "this kind of image is not supported (photometric interpretation 4)"},
        // The decoder fails only when the conversion decodes the page.
        {"damaged_data_on_page_2",
         [](const TempDir& d) {
             writePages(d.file("a.tif"), {30});
             vrxtest::write_tiff(d.file("b.tif"), {page(40, 8, COMPRESSION_LZW, 30), page(41, 8, COMPRESSION_LZW, 30)});
             damageFirstStrip(d.file("b.tif"), 1);
         },
         {"a.tif", "b.tif"}, 1, Kind::Damaged, 2, "the image data is damaged"},
        // The merge cannot read the page's strip at all.
        {"strip_beyond_the_file_on_page_2",
         [](const TempDir& d) {
             vrxtest::TiffPage broken = page(41, 8, COMPRESSION_LZW, 30);
             broken.rows_per_strip = 10;
             vrxtest::write_tiff(d.file("a.tif"), {page(40), broken});
             breakFirstStrip(d.file("a.tif"), 1);
         },
         {"a.tif"}, 0, Kind::Damaged, 2, "the image data is damaged"},
        {"no_tiff_at_all",
         [](const TempDir& d) {
             writePages(d.file("a.tif"), {30});
             vrxtest::write_file(d.file("b.tif"), {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'});
         },
         {"a.tif", "b.tif"}, 1, Kind::NotTiff, 0, "this is not a TIFF file that can be read"},
        // A TIFF header whose first directory lies far past the end.
        {"list_of_pages_unreadable",
         [](const TempDir& d) {
             vrxtest::write_file(d.file("a.tif"), {'I', 'I', 42, 0, 0xf0, 0xff, 0xff, 0x7f, 0, 0, 0, 0});
         },
         {"a.tif"}, 0, Kind::PagesUnreadable, 0, "the file is damaged: its list of pages cannot be read"},
        // A tile size that says nothing about the data: no buffer follows
        // from it.
        {"tiles_far_larger_than_the_image",
         [](const TempDir& d) {
             writePages(d.file("a.tif"), {30});
             vrxtest::write_white_g4_tile(d.file("b.tif"), 16, 16, 4096, 4096);
         },
         {"a.tif", "b.tif"}, 1, Kind::Unsupported, 1,
         "this kind of image is not supported (4096 x 4096 tiles are far larger than the 16 x 16 image)"},
        {"compression_not_decoded",
         [](const TempDir& d) {
             writePages(d.file("a.tif"), {30});
             vrxtest::write_tiff(d.file("b.tif"), page(40, 8, COMPRESSION_NONE));
             vrxtest::patch_first_ifd_value(d.file("b.tif"), TIFFTAG_COMPRESSION, 34712);
         },
         {"a.tif", "b.tif"}, 1, Kind::Unsupported, 1,
         "this kind of image is not supported (can't decode data of compression 34712)"},
        {"three_bits_per_sample",
         [](const TempDir& d) {
             writePages(d.file("a.tif"), {30});
             vrxtest::write_tiff(d.file("b.tif"), page(40, 8, COMPRESSION_NONE));
             vrxtest::patch_first_ifd_value(d.file("b.tif"), TIFFTAG_BITSPERSAMPLE, 3);
         },
         {"a.tif", "b.tif"}, 1, Kind::Unsupported, 1, "this kind of image is not supported (3 bits per sample)"},
        // libtiff reads no directory of zero width.
        {"zero_width",
         [](const TempDir& d) {
             writePages(d.file("a.tif"), {30});
             vrxtest::write_tiff(d.file("b.tif"), page(40, 8, COMPRESSION_NONE));
             vrxtest::patch_first_ifd_value(d.file("b.tif"), TIFFTAG_IMAGEWIDTH, 0);
         },
         {"a.tif", "b.tif"}, 1, Kind::PagesUnreadable, 0, "the file is damaged: its list of pages cannot be read"},
        {"only_a_reduced_resolution_copy",
         [](const TempDir& d) {
             writePages(d.file("a.tif"), {30});
             vrxtest::TiffPage reduced = page(40);
             reduced.subfile_type = FILETYPE_REDUCEDIMAGE;
             vrxtest::write_tiff(d.file("b.tif"), reduced);
         },
         {"a.tif", "b.tif"}, 1, Kind::NoPages, 0,
         "holds no page to convert: its images are marked as reduced-resolution copies or masks"},
        // Names full of the words a message would have for other kinds of
        // problem say nothing about this one.
        {"name_with_the_words_of_other_problems",
         [](const TempDir& d) {
             vrxtest::write_tiff(d.file("No support for Bad scans, Not a TIFF.tif"),
                                 {page(40, 8, COMPRESSION_LZW, 30), page(41, 8, COMPRESSION_LZW, 30)});
             damageFirstStrip(d.file("No support for Bad scans, Not a TIFF.tif"), 1);
         },
         {"No support for Bad scans, Not a TIFF.tif"}, 0, Kind::Damaged, 2, "the image data is damaged"},
        // The failing input's messages name the other input's file and page
        // inside its own name: the run still blames the one it converted.
        {"name_holding_another_inputs_page",
         [](const TempDir& d) {
             writePages(d.file("scan.tif"), {30, 31});
             vrxtest::write_tiff(d.file("scan.tif, page 2 of 2.tif"),
                                 {page(40, 8, COMPRESSION_LZW, 30), page(41, 8, COMPRESSION_LZW, 30)});
             damageFirstStrip(d.file("scan.tif, page 2 of 2.tif"), 0);
         },
         {"scan.tif", "scan.tif, page 2 of 2.tif"}, 1, Kind::Damaged, 1, "the image data is damaged"},
    };
    return cases;
}

class ProblemKind : public ::testing::TestWithParam<std::tuple<KindCase, bool>> {};

TEST_P(ProblemKind, NamesTheKindTheInputAndThePage)
{
    const KindCase& c = std::get<0>(GetParam());
    const bool keepGoing = std::get<1>(GetParam());
    TempDir dir;
    c.write(dir);
    std::vector<std::string> inputs;
    for (const std::string& name : c.inputs)
        inputs.push_back(dir.file(name));
    const std::string failing = inputs[c.failing];

    const Outcome outcome = voralix::convert(request(inputs, dir.file("out.pdf"), keepGoing));

    ASSERT_EQ(outcome.leftOut.size(), 1u) << outcome.reason;
    const voralix::LeftOut& left = outcome.leftOut[0];
    EXPECT_EQ(left.input, failing);
    EXPECT_EQ(left.problem.kind, c.kind) << left.reason;
    EXPECT_EQ(left.problem.input, c.failing);
    EXPECT_EQ(left.problem.page, c.page);
    const std::string at = c.page != 0 ? failing + ", page " + std::to_string(c.page) + ": " : failing + ": ";
    EXPECT_EQ(left.reason, at + c.why);
    EXPECT_EQ(outcome.problem.kind, Kind::None);
    if (keepGoing && inputs.size() > 1)
        EXPECT_EQ(outcome.status, Outcome::Status::ConvertedWithOmissions) << outcome.reason;
    else
        EXPECT_EQ(outcome.status, Outcome::Status::Failed);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ProblemKind, ::testing::Combine(::testing::ValuesIn(kindCases()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<KindCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_keep_going" : "");
                         });

// A compressor that cannot have its memory is no fault of the PDF's folder:
// the page it was compressing is named, as memory that ran out.
TEST(CompressorMemory, IsNamedAsMemoryOfThePage)
{
    TempDir dir;
    writePages(dir.file("a.tif"), {30, 31});
    const std::vector<std::uint8_t> earlier = {'o', 'l', 'd'};
    vrxtest::write_file(dir.file("out.pdf"), earlier);
    voralix::Request r = request({dir.file("a.tif")}, dir.file("out.pdf"), false);
    // One thread, started afresh: the compressor is made on it, not taken
    // from one an earlier conversion left there.
    r.threads = 1;
    Outcome outcome;
    {
        CompressorsRunOut out;
        std::thread run([&] { outcome = voralix::convert(r); });
        run.join();
    }
    EXPECT_EQ(outcome.status, Outcome::Status::Failed);
    ASSERT_EQ(outcome.leftOut.size(), 1u) << outcome.reason;
    EXPECT_EQ(outcome.leftOut[0].problem.kind, Kind::Memory);
    EXPECT_EQ(outcome.leftOut[0].problem.page, 1u);
    EXPECT_EQ(outcome.reason, dir.file("a.tif") + ", page 1: the image is too large to convert (not enough memory)");
    EXPECT_EQ(vrxtest::read_file(dir.file("out.pdf")), earlier);
}

}  // namespace
