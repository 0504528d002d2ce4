// Where the merge writes: a file it creates itself (never anything already at
// the path) or a descriptor it is handed; the record of which input
// directory each merged directory came from; stopping through the observer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "merge_helpers.h"
#include "merge_private.h"
#include "pdf_check.h"
#include "tiff_messages.h"
#include "tiffmerge.h"

namespace mergetest {
namespace {

using vrxtest::TiffPage;

// What a test finds at the output path before open_tiff; the merge must give
// -2 and leave it exactly so.
struct Occupant {
    const char* name;
    void (*make)(const std::string& path, const std::string& other);
};

const Occupant occupants[] = {
    {"regular_file", [](const std::string& path, const std::string&) { std::ofstream(path) << "keep me"; }},
    {"empty_file", [](const std::string& path, const std::string&) { std::ofstream{path}; }},
    {"link_to_a_file",
     [](const std::string& path, const std::string& other) {
         std::ofstream(other) << "keep me";
         ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0);
     }},
    {"dangling_link",
     [](const std::string& path, const std::string& other) {
         ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0);
     }},
    {"empty_directory",
     [](const std::string& path, const std::string&) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }},
};

// Type, size and contents of whatever is at a path, links not followed.
std::string describe(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "nothing";
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        return "link to " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    }
    if (S_ISDIR(st.st_mode))
        return "directory";
    const std::vector<uint8_t> bytes = vrxtest::read_file(path);
    return "file " + std::string(bytes.begin(), bytes.end());
}

class OccupiedOutput : public MergeTest, public ::testing::WithParamInterface<Occupant> {};

TEST_P(OccupiedOutput, GivesMinusTwoAndLeavesItAlone)
{
    const std::string out = file("out.tif");
    const std::string other = file("other");
    GetParam().make(out, other);
    const std::string before = describe(out);
    const std::string other_before = describe(other);

    vrxtest::TiffMessageCapture messages;
    EXPECT_EQ(open_tiff(out.c_str()), -2);
    EXPECT_TRUE(messages.has_error("Cannot create output file")) << messages.all_errors();
    // Nothing is merged into it afterwards either.
    const std::string in = fixture("in.tif", {gray_page(16, 16, 1)});
    EXPECT_EQ(add_tiff(in.c_str()), 1);
    EXPECT_TRUE(messages.has_error("no merged file is open")) << messages.all_errors();
    EXPECT_EQ(close_tiff(), 0);
    EXPECT_EQ(merged_directory_count(), 0u);

    EXPECT_EQ(describe(out), before);
    EXPECT_EQ(describe(other), other_before);
}

INSTANTIATE_TEST_SUITE_P(Occupants, OccupiedOutput, ::testing::ValuesIn(occupants),
                         [](const auto& info) { return std::string(info.param.name); });

// Three inputs; the middle one's second page cannot be read, so it ends
// after its first page, and the following input still comes in.
struct MixedInputs {
    std::string a, b, c;
};

class MixedInputTest : public MergeTest {
protected:
    MixedInputs mixed_inputs()
    {
        MixedInputs m;
        m.a = fixture("a.tif", {gray_page(16, 16, 1), gray_page(17, 9, 2)});
        TiffPage broken = gray_page(30, 30, 3, COMPRESSION_LZW);
        broken.rows_per_strip = 10;
        m.b = fixture("b.tif", {gray_page(20, 20, 4), broken, gray_page(21, 21, 5)});
        patch_value(m.b, 1, TIFFTAG_STRIPOFFSETS, 1, 0x7FFFFF00u);
        m.c = fixture("c.tif", {gray_page(22, 12, 6, COMPRESSION_PACKBITS)});
        return m;
    }
};

class DescriptorOutput : public MixedInputTest {
protected:
    // Merges a, b, c into the descriptor and checks the outcome.
    void merge_and_check(int fd, const std::string& read_back_path)
    {
        const MixedInputs m = mixed_inputs();
        ASSERT_EQ(open_tiff_fd(fd), 0);
        EXPECT_EQ(add_tiff(m.a.c_str()), 0);
        EXPECT_EQ(add_tiff(m.b.c_str()), 1);
        EXPECT_EQ(add_tiff(m.c.c_str()), 0);
        EXPECT_EQ(close_tiff(), 0);
        ASSERT_EQ(directory_count(read_back_path), 4u);
        expect_same_samples(read_back_path, 0, m.a, 0);
        expect_same_samples(read_back_path, 1, m.a, 1);
        expect_same_samples(read_back_path, 2, m.b, 0);
        expect_same_samples(read_back_path, 3, m.c, 0);
    }
};

TEST_F(DescriptorOutput, MkstempFileIsFilledAndAFailedPageCutBack)
{
    std::string name = file("merged.XXXXXX");
    const int fd = ::mkstemp(name.data());
    ASSERT_GE(fd, 0);
    merge_and_check(fd, name);
    // The descriptor is the merge's and was closed by close_tiff.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

// A file without a name: the cut-back of the failed page cannot reopen it by
// path. The test keeps a second descriptor to read the result through.
TEST_F(DescriptorOutput, UnlinkedFileIsFilledAndAFailedPageCutBack)
{
    const int fd = ::open(dir_.path().c_str(), O_TMPFILE | O_RDWR, 0600);
    if (fd < 0)
        GTEST_SKIP() << "this file system has no unnamed temporary files";
    const int keep = ::dup(fd);
    ASSERT_GE(keep, 0);
    merge_and_check(fd, "/proc/self/fd/" + std::to_string(keep));
    ::close(keep);
}

struct UnusableDescriptor {
    const char* name;
    // Returns the descriptor to hand over and the path of a file that must
    // stay as it was ("" when none).
    std::pair<int, std::string> (*make)(const std::string& dir);
};

const UnusableDescriptor unusable_descriptors[] = {
    {"negative", [](const std::string&) { return std::make_pair(-1, std::string()); }},
    {"closed",
     [](const std::string& dir) {
         const int fd = ::open(dir.c_str(), O_RDONLY);
         ::close(fd);
         return std::make_pair(fd, std::string());
     }},
    {"file_with_contents",
     [](const std::string& dir) {
         const std::string path = dir + "/full.tif";
         std::ofstream(path) << "someone's data";
         return std::make_pair(::open(path.c_str(), O_RDWR), path);
     }},
    {"read_only",
     [](const std::string& dir) {
         const std::string path = dir + "/read_only.tif";
         std::ofstream{path};
         return std::make_pair(::open(path.c_str(), O_RDONLY), path);
     }},
    {"directory", [](const std::string& dir) { return std::make_pair(::open(dir.c_str(), O_RDONLY), dir); }},
    {"pipe",
     [](const std::string&) {
         int ends[2] = {-1, -1};
         if (::pipe(ends) != 0)
             return std::make_pair(-1, std::string());
         ::close(ends[0]);
         return std::make_pair(ends[1], std::string());
     }},
};

class UnusableOutputDescriptor : public MergeTest, public ::testing::WithParamInterface<UnusableDescriptor> {};

TEST_P(UnusableOutputDescriptor, GivesMinusTwoAndChangesNothing)
{
    const auto [fd, path] = GetParam().make(dir_.path());
    const std::string before = path.empty() ? "" : describe(path);
    vrxtest::TiffMessageCapture messages;
    EXPECT_EQ(open_tiff_fd(fd), -2);
    EXPECT_TRUE(messages.has_error("Cannot merge into this descriptor")) << messages.all_errors();
    const std::string in = fixture("in.tif", {gray_page(16, 16, 1)});
    EXPECT_EQ(add_tiff(in.c_str()), 1);
    EXPECT_EQ(close_tiff(), 0);
    if (!path.empty()) {
        EXPECT_EQ(describe(path), before);
    }
    if (fd >= 0) {
        EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor is closed on failure too";
    }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, UnusableOutputDescriptor, ::testing::ValuesIn(unusable_descriptors),
                         [](const auto& info) { return std::string(info.param.name); });

// Inputs may add up to more than a classic TIFF can address: the merged file
// is BigTIFF from its first byte, whichever way it was opened.
TEST_F(MergeTest, MergedFileIsBigTiff)
{
    const std::string in = fixture("in.tif", {gray_page(16, 16, 1)});
    const std::string named = file("named.tif");
    EXPECT_EQ(merge_files(named, {in}), (std::vector<int>{0}));
    std::string handed = file("handed.XXXXXX");
    const int fd = ::mkstemp(handed.data());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(open_tiff_fd(fd), 0);
    EXPECT_EQ(add_tiff(in.c_str()), 0);
    EXPECT_EQ(close_tiff(), 0);
    for (const std::string& out : {named, handed}) {
        const std::vector<uint8_t> bytes = vrxtest::read_file(out);
        ASSERT_GT(bytes.size(), 16u);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{'I', 'I', 43, 0}))
            << out;
        Directory d(out, 0);
        EXPECT_TRUE(d.ok() && TIFFIsBigTIFF(d.tif()));
        expect_same_samples(out, 0, in, 0);
    }
}

TEST_F(MixedInputTest, SourceDirectoriesNameTheInputPageOfEveryMergedDirectory)
{
    const MixedInputs m = mixed_inputs();
    const std::string out = file("out.tif");
    // A reduced-resolution directory counts among its input's directories.
    TiffPage reduced = gray_page(8, 8, 7);
    reduced.subfile_type = FILETYPE_REDUCEDIMAGE;
    const std::string d = fixture("d.tif", {gray_page(16, 16, 8), reduced, gray_page(9, 9, 9)});
    EXPECT_EQ(merge_files(out, {m.a, m.b, m.c, d}), (std::vector<int>{0, 1, 0, 0}));
    ASSERT_EQ(merged_directory_count(), 7u);
    const int expected[] = {0, 1, 0, 0, 0, 1, 2};
    for (unsigned i = 0; i < 7; ++i)
        EXPECT_EQ(merged_source_directory(i), expected[i]) << "merged directory " << i;
    EXPECT_EQ(merged_source_directory(7), -1);
    EXPECT_EQ(directory_count(out), 7u);

    // A new output starts a new record.
    EXPECT_EQ(merge_files(file("second.tif"), {m.c}), (std::vector<int>{0}));
    EXPECT_EQ(merged_directory_count(), 1u);
    EXPECT_EQ(merged_source_directory(0), 0);
    EXPECT_EQ(merged_source_directory(1), -1);
}

// Records the directories it is shown and stops at a chosen call.
struct StopAt {
    unsigned calls = 0;
    unsigned stop_at_call = 0;  // 1-based; 0 never stops
    std::vector<unsigned> seen;
};

int stop_at(void* context, unsigned directory)
{
    auto* s = static_cast<StopAt*>(context);
    s->seen.push_back(directory);
    ++s->calls;
    return s->calls == s->stop_at_call ? 1 : 0;
}

class Observer : public MergeTest {
protected:
    void TearDown() override
    {
        set_merge_observer(nullptr, nullptr);
        MergeTest::TearDown();
    }
};

TEST_F(Observer, StopInTheSecondInputKeepsWhatWasCopiedAndAValidFile)
{
    const std::string a = fixture("a.tif", {gray_page(16, 16, 1), gray_page(17, 9, 2)});
    const std::string b = fixture("b.tif", {gray_page(18, 18, 3), gray_page(19, 7, 4), gray_page(20, 5, 5)});
    StopAt s;
    s.stop_at_call = 4;  // a: 0, 1; b: 0, then stop before b's directory 1
    set_merge_observer(stop_at, &s);
    const std::string out = file("out.tif");
    EXPECT_EQ(merge_files(out, {a, b}), (std::vector<int>{0, 2}));
    EXPECT_EQ(s.seen, (std::vector<unsigned>{0, 1, 0, 1}));
    EXPECT_EQ(merged_directory_count(), 3u);
    ASSERT_EQ(directory_count(out), 3u);
    expect_same_samples(out, 0, a, 0);
    expect_same_samples(out, 1, a, 1);
    expect_same_samples(out, 2, b, 0);
}

TEST_F(Observer, StopBeforeTheFirstDirectoryLeavesAnEmptyRunAndNullRemovesTheObserver)
{
    const std::string a = fixture("a.tif", {gray_page(16, 16, 1), gray_page(17, 9, 2)});
    StopAt s;
    s.stop_at_call = 1;
    set_merge_observer(stop_at, &s);
    ASSERT_EQ(open_tiff(file("out.tif").c_str()), 0);
    EXPECT_EQ(add_tiff(a.c_str()), 2);
    EXPECT_EQ(merged_directory_count(), 0u);
    set_merge_observer(nullptr, &s);
    EXPECT_EQ(add_tiff(a.c_str()), 0);
    EXPECT_EQ(close_tiff(), 0);
    EXPECT_EQ(s.seen, (std::vector<unsigned>{0}));
    EXPECT_EQ(merged_directory_count(), 2u);
    expect_same_samples(file("out.tif"), 1, a, 1);
}

}  // namespace
}  // namespace mergetest
