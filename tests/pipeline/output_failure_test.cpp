// Runs that must fail as a whole rather than report an input left out or a
// document written: the device holding the PDF running full at any moment of
// the run, and inputs that hold no page.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nameless_file_seam.h"
#include "pdf_check.h"
#include "pipeline_fixtures.h"
#include "small_file_system.h"
#include "temp_dir.h"
#include "tiff_fixture.h"
#include "voralix_pipeline.h"

namespace {

using namespace pipelinetest;
using voralix::Outcome;
using voralix::Request;
using vrxtest::SmallFileSystem;
using vrxtest::TempDir;
using Status = voralix::Outcome::Status;

Request request(const std::vector<std::string>& inputs, const std::string& pdf, bool keepGoing)
{
    Request r;
    r.inputs = inputs;
    r.pdfPath = pdf;
    r.keepGoing = keepGoing;
    return r;
}

// Pages of about 1 MB each whose widths in points are their widths in
// pixels.
void writeNoisePages(const std::string& path, const std::vector<uint32_t>& widths)
{
    std::vector<vrxtest::TiffPage> pages;
    for (uint32_t width : widths) {
        vrxtest::TiffPage p = vrxtest::noise_page(width, 1000);
        p.x_resolution = 72;
        p.y_resolution = 72;
        p.resolution_unit = RESUNIT_INCH;
        pages.push_back(p);
    }
    vrxtest::write_tiff(path, pages);
}

// Fills the file system at one moment of the run: before input `input` is
// merged (1-based), or before page `page` is written.
class FillAt : public voralix::Progress {
public:
    FillAt(SmallFileSystem& fs, std::size_t input, unsigned page) : fs_(fs), input_(input), page_(page) {}
    bool merging(std::size_t index, std::size_t, const std::string&) override
    {
        if (index == input_)
            fillOnce();
        return true;
    }
    bool writing(unsigned page, unsigned) override
    {
        if (page == page_)
            fillOnce();
        return true;
    }

private:
    void fillOnce()
    {
        if (!filled_)
            fs_.fill();
        filled_ = true;
    }
    SmallFileSystem& fs_;
    std::size_t input_;
    unsigned page_;
    bool filled_ = false;
};

struct FullCase {
    const char* name;
    std::size_t input;  // fill before this input is merged (0: never)
    unsigned page;      // fill before this page is written (0: never)
    bool keepGoing;
};

void PrintTo(const FullCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeviceFull : public ::testing::TestWithParam<FullCase> {};

// A full device is no fault of any input: the run fails as a whole, names
// the cause, keeps the complete PDF of the run before and leaves nothing of
// its own behind, with keepGoing as without it.
TEST_P(DeviceFull, FailsTheRunAndKeepsTheEarlierPdf)
{
    SmallFileSystem fs(40u << 20);
    if (!fs.mounted())
        GTEST_SKIP() << fs.why();
    TempDir inputs;
    writeNoisePages(inputs.file("a.tif"), {1000});
    // A name with the words of the libraries' messages about damaged or
    // unsupported files changes nothing.
    const std::string big = inputs.file("big4, Bad code word, No support for.tif");
    writeNoisePages(big, {1001, 1002, 1003, 1004});
    writeNoisePages(inputs.file("c.tif"), {1005});
    const std::vector<std::string> list = {inputs.file("a.tif"), big, inputs.file("c.tif")};
    const std::string pdf = fs.file("doc.pdf");

    const Outcome first = voralix::convert(request(list, pdf, GetParam().keepGoing));
    ASSERT_EQ(first.status, Status::Converted) << first.reason;
    ASSERT_EQ(pageWidths(pdf), (std::vector<int>{1000, 1001, 1002, 1003, 1004, 1005}));
    const std::vector<uint8_t> complete = vrxtest::read_file(pdf);

    FillAt progress(fs, GetParam().input, GetParam().page);
    const Outcome second = voralix::convert(request(list, pdf, GetParam().keepGoing), &progress);
    EXPECT_EQ(second.status, Status::Failed);
    EXPECT_EQ(second.reason, pdf + " cannot be written: no space left on the device holding " + fs.path());
    EXPECT_EQ(second.problem.kind, voralix::Problem::Kind::Output);
    EXPECT_EQ(second.problem.error, ENOSPC);
    EXPECT_TRUE(second.leftOut.empty()) << second.leftOut.front().reason;
    EXPECT_EQ(second.pages, 0u);
    EXPECT_TRUE(vrxtest::read_file(pdf) == complete) << "the complete PDF was replaced";
    std::map<std::string, std::string> left = snapshot(fs.path());
    left.erase(SmallFileSystem::FILLER_NAME);
    EXPECT_EQ(left.size(), 1u) << "the run left files behind";
    EXPECT_EQ(left.count("doc.pdf"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, DeviceFull,
    ::testing::Values(FullCase{"while_merging_the_second_input", 2, 0, false},
                      FullCase{"while_merging_the_second_input_keep_going", 2, 0, true},
                      FullCase{"before_the_first_page_is_written", 0, 1, false},
                      FullCase{"while_the_second_page_is_written_keep_going", 0, 2, true},
                      FullCase{"before_the_last_page_is_written_keep_going", 0, 6, true}),
    [](const ::testing::TestParamInfo<FullCase>& info) { return std::string(info.param.name); });

// A page whose every directory is marked reduced-resolution or mask.
vrxtest::TiffPage nonPage(uint32_t width, uint32_t subfileType)
{
    vrxtest::TiffPage p = page(width);
    p.subfile_type = subfileType;
    return p;
}

const char* const noPageWords = ": holds no page to convert: its images are marked as reduced-resolution copies or masks";

class WithoutPages : public ::testing::TestWithParam<bool> {};

// An input without a page is named among those left out, never passed
// over in silence; with keepGoing the others are converted.
TEST_P(WithoutPages, AnInputIsNamedAsLeftOut)
{
    const bool keepGoing = GetParam();
    TempDir dir;
    writePages(dir.file("a.tif"), {30});
    vrxtest::write_tiff(dir.file("thumbs.tif"),
                        std::vector<vrxtest::TiffPage>{nonPage(40, FILETYPE_REDUCEDIMAGE), nonPage(41, FILETYPE_MASK)});
    writePages(dir.file("c.tif"), {50});
    vrxtest::write_file(dir.file("out.pdf"), {'o', 'l', 'd'});
    const Outcome outcome = voralix::convert(
        request({dir.file("a.tif"), dir.file("thumbs.tif"), dir.file("c.tif")}, dir.file("out.pdf"), keepGoing));
    ASSERT_EQ(outcome.leftOut.size(), 1u) << outcome.reason;
    EXPECT_EQ(outcome.leftOut[0].input, dir.file("thumbs.tif"));
    EXPECT_EQ(outcome.leftOut[0].reason, dir.file("thumbs.tif") + noPageWords);
    if (keepGoing) {
        EXPECT_EQ(outcome.status, Status::ConvertedWithOmissions);
        EXPECT_EQ(outcome.pages, 2u);
        EXPECT_EQ(pageWidths(dir.file("out.pdf")), (std::vector<int>{30, 50}));
    } else {
        EXPECT_EQ(outcome.status, Status::Failed);
        EXPECT_EQ(outcome.reason, dir.file("thumbs.tif") + noPageWords);
        EXPECT_EQ(vrxtest::read_file(dir.file("out.pdf")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
}

// A run without a single page writes nothing and fails.
TEST_P(WithoutPages, ARunWithNoPageAtAllFails)
{
    TempDir dir;
    vrxtest::write_tiff(dir.file("thumb.tif"), nonPage(40, FILETYPE_REDUCEDIMAGE));
    vrxtest::write_tiff(dir.file("mask.tif"), nonPage(41, FILETYPE_MASK | FILETYPE_REDUCEDIMAGE));
    vrxtest::write_file(dir.file("out.pdf"), {'o', 'l', 'd'});
    const auto before = snapshot(dir.path());
    const Outcome outcome = voralix::convert(
        request({dir.file("thumb.tif"), dir.file("mask.tif")}, dir.file("out.pdf"), GetParam()));
    EXPECT_EQ(outcome.status, Status::Failed);
    EXPECT_EQ(outcome.pages, 0u);
    ASSERT_EQ(outcome.leftOut.size(), 2u);
    EXPECT_EQ(outcome.leftOut[0].reason, dir.file("thumb.tif") + noPageWords);
    EXPECT_EQ(outcome.leftOut[1].reason, dir.file("mask.tif") + noPageWords);
    EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(KeepGoing, WithoutPages, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "keep_going" : "stop");
                         });

}  // namespace

namespace {

// A three-page file cut short after its first page: the directory of page
// 2 and everything after it are gone, while page 1 still points to it.
void writeCutShort(const std::string& path)
{
    vrxtest::write_tiff(path, {page(40), page(41), page(42)});
    std::vector<uint8_t> bytes = vrxtest::read_file(path);
    const auto u16 = [&bytes](size_t at) { return static_cast<uint32_t>(bytes.at(at) | bytes.at(at + 1) << 8); };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const size_t first = u32(4);
    const size_t second = u32(first + 2 + 12 * u16(first));
    ASSERT_GT(second, first) << "the fixture's second directory must follow the first";
    bytes.resize(second);
    vrxtest::write_file(path, bytes);
}

class CutShort : public ::testing::TestWithParam<bool> {};

// The pages that cannot be read are named like any other page left out,
// and the run says the document is incomplete.
TEST_P(CutShort, FileIsNamedAsLeftOut)
{
    const bool keepGoing = GetParam();
    TempDir dir;
    writePages(dir.file("a.tif"), {30});
    writeCutShort(dir.file("cut.tif"));
    writePages(dir.file("c.tif"), {50});
    const Outcome outcome = voralix::convert(
        request({dir.file("a.tif"), dir.file("cut.tif"), dir.file("c.tif")}, dir.file("out.pdf"), keepGoing));
    ASSERT_EQ(outcome.leftOut.size(), 1u) << outcome.reason;
    EXPECT_EQ(outcome.leftOut[0].input, dir.file("cut.tif"));
    EXPECT_EQ(outcome.leftOut[0].reason, dir.file("cut.tif") + ", page 2: the file is damaged: its list of pages cannot be read");
    if (keepGoing) {
        EXPECT_EQ(outcome.status, Status::ConvertedWithOmissions);
        EXPECT_EQ(pageWidths(dir.file("out.pdf")), (std::vector<int>{30, 50}));
    } else {
        EXPECT_EQ(outcome.status, Status::Failed);
        EXPECT_FALSE(vrxtest::file_exists(dir.file("out.pdf")));
    }
}

INSTANTIATE_TEST_SUITE_P(KeepGoing, CutShort, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "keep_going" : "stop");
                         });

}  // namespace

namespace {

// Does something to the folders at one moment of the run: before input
// `input` is merged (1-based), or before page `page` is written.
class ActAt : public voralix::Progress {
public:
    ActAt(std::size_t input, unsigned page, std::function<void()> act) : input_(input), page_(page), act_(act) {}
    bool merging(std::size_t index, std::size_t, const std::string&) override
    {
        if (index == input_)
            once();
        return true;
    }
    bool writing(unsigned page, unsigned) override
    {
        if (page == page_)
            once();
        return true;
    }

private:
    void once()
    {
        if (act_)
            act_();
        act_ = nullptr;
    }
    std::size_t input_;
    unsigned page_;
    std::function<void()> act_;
};

struct MomentCase {
    const char* name;
    std::size_t input;
    unsigned page;
};

void PrintTo(const MomentCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutputFolderRenamed : public ::testing::TestWithParam<MomentCase> {};

// The PDF goes where the person said or nowhere: a folder renamed during
// the run gets no PDF, keeps what it held and is told of; nothing of the
// run stays in it under its new name.
TEST_P(OutputFolderRenamed, FailsSayingSoAndLeavesNothing)
{
    TempDir dir;
    writePages(dir.file("a.tif"), {30});
    writePages(dir.file("b.tif"), {40, 41});
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
    vrxtest::write_file(dir.file("out/doc.pdf"), {'o', 'l', 'd'});
    const auto before = snapshot(dir.file("out"));
    ActAt progress(GetParam().input, GetParam().page, [&dir] {
        ASSERT_EQ(rename(dir.file("out").c_str(), dir.file("moved").c_str()), 0);
    });
    const Outcome outcome = voralix::convert(
        request({dir.file("a.tif"), dir.file("b.tif")}, dir.file("out/doc.pdf"), true), &progress);
    EXPECT_EQ(outcome.status, Status::Failed);
    EXPECT_EQ(outcome.reason, dir.file("out/doc.pdf") + " cannot be written: the folder " + dir.file("out") +
                                  " is gone: it was removed or renamed during the conversion");
    EXPECT_TRUE(outcome.leftOut.empty());
    EXPECT_EQ(snapshot(dir.file("moved")), before);
    EXPECT_FALSE(vrxtest::file_exists(dir.file("out")));
}

INSTANTIATE_TEST_SUITE_P(Moments, OutputFolderRenamed,
                         ::testing::Values(MomentCase{"while_merging", 2, 0}, MomentCase{"while_writing", 0, 2}),
                         [](const ::testing::TestParamInfo<MomentCase>& info) { return std::string(info.param.name); });

class InputDeleted : public ::testing::TestWithParam<bool> {};

// An input removed after the run began is named for what happened to it.
TEST_P(InputDeleted, IsNamedAsNotThere)
{
    TempDir dir;
    writePages(dir.file("a.tif"), {30});
    writePages(dir.file("b.tif"), {40});
    writePages(dir.file("c.tif"), {50});
    ActAt progress(1, 0, [&dir] { ASSERT_EQ(unlink(dir.file("b.tif").c_str()), 0); });
    const Outcome outcome = voralix::convert(
        request({dir.file("a.tif"), dir.file("b.tif"), dir.file("c.tif")}, dir.file("doc.pdf"), GetParam()), &progress);
    ASSERT_EQ(outcome.leftOut.size(), 1u) << outcome.reason;
    EXPECT_EQ(outcome.leftOut[0].reason, dir.file("b.tif") + " cannot be opened: No such file or directory");
    EXPECT_EQ(outcome.status, GetParam() ? Status::ConvertedWithOmissions : Status::Failed);
}

INSTANTIATE_TEST_SUITE_P(KeepGoing, InputDeleted, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "keep_going" : "stop");
                         });

// Folders below `base`, each name 200 letters long, made one by one until
// a last folder name of at most 255 bytes and a file name of `room` bytes
// fill a path to its longest.
std::string deepFolder(const std::string& base, std::size_t room)
{
    std::string folder = base;
    for (char letter = 'a'; PATH_MAX - 3 - folder.size() - room > 255; ++letter) {
        folder += "/" + std::string(200, letter);
        if (mkdir(folder.c_str(), 0755) != 0)
            return std::string();
    }
    return folder;
}

// Any PDF path the system takes works, also one a byte short of the
// longest, whatever the run needs beside it.
TEST(LongPath, APdfPathNearTheLimitIsWritten)
{
    for (const std::size_t nameLength : {std::size_t(1), std::size_t(60)}) {
        TempDir dir;
        writePages(dir.file("a.tif"), {30});
        const std::string folder = deepFolder(dir.path(), nameLength);
        ASSERT_FALSE(folder.empty());
        // Padding brings the path to PATH_MAX - 1 bytes, its longest.
        const std::size_t pad = PATH_MAX - 1 - folder.size() - 1 - nameLength - 1;
        const std::string last = folder + "/" + std::string(pad, 'p');
        ASSERT_EQ(mkdir(last.c_str(), 0755), 0);
        const std::string pdf = last + "/" + std::string(nameLength, 'n');
        ASSERT_EQ(pdf.size(), static_cast<std::size_t>(PATH_MAX - 1));
        const Outcome outcome = voralix::convert(request({dir.file("a.tif")}, pdf, false));
        ASSERT_EQ(outcome.status, Status::Converted) << outcome.reason;
        EXPECT_EQ(pageWidths(pdf), (std::vector<int>{30}));
        EXPECT_EQ(snapshot(last).size(), 1u) << "the run left files behind";
    }
}

}  // namespace

namespace {

// Records what the run reports, to see how often it goes over the inputs.
class Calls : public voralix::Progress {
public:
    std::vector<std::string> calls;
    bool merging(std::size_t index, std::size_t count, const std::string& input) override
    {
        calls.push_back("merge " + std::to_string(index) + "/" + std::to_string(count) + " " +
                        input.substr(input.find_last_of('/') + 1));
        return true;
    }
    bool writing(unsigned page, unsigned pages) override
    {
        calls.push_back("write " + std::to_string(page) + "/" + std::to_string(pages));
        return true;
    }
};

// Group 4 data whose first code asks for uncompressed mode, which libtiff's
// decoder refuses ("not supported") although the layout is sound.
void damageGroup4Page(const std::string& path, unsigned directory)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    uint64_t* offsets = nullptr;
    ASSERT_TRUE(tif != nullptr && TIFFSetDirectory(tif, static_cast<tdir_t>(directory)) &&
                TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets));
    const uint64_t at = offsets[0];
    TIFFClose(tif);
    vrxtest::patch_bytes(path, at, std::string("\x03\xc0", 2));
}

// Going on past a page the conversion finds damaged: its input is left out
// in the damage's own words, from the page the engine named, in one pass:
// the inputs are merged once, every page is checked (reported as the input
// it came from) and each page that goes into the PDF is written once.
TEST(KeepGoingPastDamage, LeavesOutTheNamedPageInOnePassOverTheInputs)
{
    TempDir dir;
    writePages(dir.file("a.tif"), {30});
    vrxtest::write_tiff(dir.file("b.tif"), {page(40, 1, COMPRESSION_CCITTFAX4, 30), page(41, 1, COMPRESSION_CCITTFAX4, 30)});
    damageGroup4Page(dir.file("b.tif"), 1);
    writePages(dir.file("c.tif"), {50});
    Calls progress;
    mergedFilesMade = 0;
    const Outcome outcome = voralix::convert(
        request({dir.file("a.tif"), dir.file("b.tif"), dir.file("c.tif")}, dir.file("out.pdf"), true), &progress);
    ASSERT_EQ(outcome.status, Status::ConvertedWithOmissions) << outcome.reason;
    EXPECT_EQ(pageWidths(dir.file("out.pdf")), (std::vector<int>{30, 50}));
    ASSERT_EQ(outcome.leftOut.size(), 1u);
    EXPECT_EQ(outcome.leftOut[0].reason.rfind(dir.file("b.tif") + ", page 2: the image data is damaged", 0), 0u)
        << outcome.leftOut[0].reason;
    EXPECT_EQ(mergedFilesMade, 1u);
    // The merge, the check of each merged page, then the two pages written.
    EXPECT_EQ(progress.calls,
              (std::vector<std::string>{"merge 1/3 a.tif", "merge 2/3 b.tif", "merge 2/3 b.tif", "merge 3/3 c.tif",
                                        "merge 1/3 a.tif", "merge 2/3 b.tif", "merge 2/3 b.tif", "merge 3/3 c.tif",
                                        "write 1/2", "write 2/2"}));
}

// Damaged pages wherever they lie in the list: each file holding one is
// left out and named, in list order; the PDF is the one the other files
// make on their own, byte for byte, made from one merge and written once.
// With every page damaged no PDF is written and the run fails.
struct DamageCase {
    const char* name;
    std::vector<bool> damaged;  // per input, one page each
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedPages : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedPages, LeaveOutTheirFilesInOnePass)
{
    const DamageCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> inputs, sound;
    std::vector<int> soundWidths;
    std::vector<std::string> damagedNames;
    for (std::size_t k = 0; k < c.damaged.size(); ++k) {
        const std::string path = dir.file(std::string(1, static_cast<char>('a' + k)) + ".tif");
        const uint32_t width = 30 + 10 * static_cast<uint32_t>(k);
        vrxtest::write_tiff(path, {page(width, 1, COMPRESSION_CCITTFAX4, 30)});
        inputs.push_back(path);
        if (c.damaged[k]) {
            damageGroup4Page(path, 0);
            damagedNames.push_back(path);
        } else {
            sound.push_back(path);
            soundWidths.push_back(static_cast<int>(width));
        }
    }
    const auto before = snapshot(dir.path());

    Calls progress;
    mergedFilesMade = 0;
    Request going = request(inputs, dir.file("out.pdf"), true);
    going.dateGiven = true;
    going.date = 1700000000;
    const Outcome outcome = voralix::convert(going, &progress);

    std::vector<std::string> leftOut;
    for (const voralix::LeftOut& l : outcome.leftOut) {
        leftOut.push_back(l.input);
        EXPECT_EQ(l.reason.rfind(l.input + ", page 1: the image data is damaged", 0), 0u) << l.reason;
    }
    EXPECT_EQ(leftOut, damagedNames);
    EXPECT_EQ(mergedFilesMade, 1u);
    std::vector<std::string> writes;
    for (const std::string& call : progress.calls) {
        if (call.rfind("write ", 0) == 0)
            writes.push_back(call);
    }
    std::vector<std::string> expectedWrites;
    if (!sound.empty()) {
        for (std::size_t k = 1; k <= sound.size(); ++k)
            expectedWrites.push_back("write " + std::to_string(k) + "/" + std::to_string(sound.size()));
    }
    EXPECT_EQ(writes, expectedWrites);

    if (sound.empty()) {
        EXPECT_EQ(outcome.status, Status::Failed);
        EXPECT_EQ(snapshot(dir.path()), before) << "no PDF, nothing left behind";
        return;
    }
    ASSERT_EQ(outcome.status, Status::ConvertedWithOmissions) << outcome.reason;
    EXPECT_EQ(outcome.pages, sound.size());
    EXPECT_EQ(pageWidths(dir.file("out.pdf")), soundWidths);
    std::string report;
    EXPECT_EQ(vrxtest::qpdf_check(dir.file("out.pdf"), &report), 0) << report;

    Request alone = request(sound, dir.file("alone.pdf"), false);
    alone.dateGiven = true;
    alone.date = going.date;
    ASSERT_EQ(voralix::convert(alone).status, Status::Converted);
    EXPECT_EQ(vrxtest::read_file(dir.file("out.pdf")), vrxtest::read_file(dir.file("alone.pdf")));
    EXPECT_EQ(unlink(dir.file("alone.pdf").c_str()), 0);
    auto after = snapshot(dir.path());
    EXPECT_EQ(after.erase("out.pdf"), 1u);
    EXPECT_EQ(after, before) << "the PDF and nothing else added";
}

INSTANTIATE_TEST_SUITE_P(Positions, DamagedPages,
                         ::testing::Values(DamageCase{"first", {true, false, false}},
                                           DamageCase{"middle", {false, true, false}},
                                           DamageCase{"last", {false, false, true}},
                                           DamageCase{"two_files", {true, false, false, true}},
                                           DamageCase{"every_page", {true, true}}),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

}  // namespace
