// Folder scanning, natural name order and the default PDF name.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"
#include "voralix_pipeline.h"

namespace {

using voralix::defaultPdfName;
using voralix::isTiffName;
using voralix::naturalLess;
using voralix::scanFolder;

struct NameCase {
    const char* name;
    bool tiff;
};

class TiffNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TiffNameTest, MatchesBothExtensionsInAnyCase)
{
    EXPECT_EQ(isTiffName(GetParam().name), GetParam().tiff) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Names, TiffNameTest,
                         ::testing::Values(NameCase{"scan.tif", true}, NameCase{"scan.tiff", true},
                                           NameCase{"SCAN.TIF", true}, NameCase{"scan.TIFF", true},
                                           NameCase{"scan.Tif", true}, NameCase{"a.b.tiff", true},
                                           NameCase{"scan.tif.bak", false}, NameCase{"scan.tifff", false},
                                           NameCase{"scantif", false}, NameCase{"scan.pdf", false},
                                           NameCase{"tif", false}, NameCase{"", false},
                                           NameCase{"scan.ti", false}));

// A shuffled list must sort into exactly a person's order; each neighbouring
// pair names one rule (numbers by value, letter case ignored, ties by bytes).
TEST(NaturalOrder, SortsIntoAPersonsOrder)
{
    const std::vector<std::string> expected = {
        "a",
        "a1",
        "a01b",  // "01" equals "1"; then "b" follows the shorter "a1"
        "B",
        "page9.tif",
        "Page10.tif",
        "page10.tif",  // equal ignoring case: byte order puts upper case first
        "scan_002.tif",
        "scan_2.tif",  // equal numbers: byte order decides, "0" before "2"
        "scan_3.tif",
        "scan_10.tif",
        "scan_10a.tif",
        "scan_100.tif",
        "x99999999999999999999",  // digit runs longer than any machine integer
        "x100000000000000000000",
        "\xc3\xa9t\xc3\xa9.tif",  // non-ASCII bytes after ASCII letters
    };
    std::vector<std::string> shuffled = expected;
    std::mt19937 random(42);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        std::vector<std::string> sorted = shuffled;
        std::sort(sorted.begin(), sorted.end(), naturalLess);
        ASSERT_EQ(sorted, expected);
    }
}

TEST(NaturalOrder, IsAStrictOrder)
{
    const std::vector<std::string> names = {"scan_2", "Scan_2", "scan_02", "scan_10", "", "0", "00", "a"};
    for (const std::string& a : names) {
        EXPECT_FALSE(naturalLess(a, a)) << a;
        for (const std::string& b : names) {
            if (a != b) {
                EXPECT_NE(naturalLess(a, b), naturalLess(b, a)) << a << " / " << b;
            }
        }
    }
}

struct PdfNameCase {
    const char* input;
    const char* pdf;
};

class DefaultPdfNameTest : public ::testing::TestWithParam<PdfNameCase> {};

TEST_P(DefaultPdfNameTest, DropsOnlyTheTiffExtension)
{
    EXPECT_EQ(defaultPdfName(GetParam().input), GetParam().pdf) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(Names, DefaultPdfNameTest,
                         ::testing::Values(PdfNameCase{"/in/scan.tif", "scan.pdf"},
                                           // full stops inside the name stay: date-stamped scans keep apart
                                           PdfNameCase{"/in/scan.page1.tif", "scan.page1.pdf"},
                                           PdfNameCase{"/in/2024.03.15 invoice.tif", "2024.03.15 invoice.pdf"},
                                           PdfNameCase{"/in/v1.2 scan.Tiff", "v1.2 scan.pdf"},
                                           // only a TIFF extension is taken off
                                           PdfNameCase{"/in/scan.tif.bak", "scan.tif.bak.pdf"},
                                           PdfNameCase{"/in/scan.tiff.tif", "scan.tiff.pdf"},
                                           PdfNameCase{"/in/.tif", ".tif.pdf"},
                                           PdfNameCase{"/in/scan", "scan.pdf"},
                                           PdfNameCase{"scan_007.TIFF", "scan_007.pdf"},
                                           // a full stop in a folder name is not the file's
                                           PdfNameCase{"/in.v2/scan.tif", "scan.pdf"},
                                           PdfNameCase{"/in/my scan.tif", "my scan.pdf"},
                                           // a hidden file still gives a visible-looking name
                                           PdfNameCase{"/in/.scan.tif", ".scan.pdf"}));

void touch(const std::string& path)
{
    std::ofstream(path).put('x');
}

std::vector<std::string> relativeTo(const std::string& root, const std::vector<std::string>& paths)
{
    std::vector<std::string> relative;
    for (const std::string& path : paths) {
        EXPECT_EQ(path.compare(0, root.size() + 1, root + "/"), 0) << path;
        relative.push_back(path.substr(root.size() + 1));
    }
    return relative;
}

// One tree with every kind of entry the scan must order, match or skip.
TEST(ScanFolder, ListsEachFoldersFilesBeforeItsSubfoldersInNaturalOrder)
{
    vrxtest::TempDir dir;
    const std::string top = dir.file("top");
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    for (const char* name : {"scan_10.tif", "scan_2.tif", "Scan_3.TIF", "top2.tiff", "notes.txt", "scan.tif.bak",
                             "README", ".hidden.tif"})
        touch(top + "/" + name);
    for (const char* folder : {"a", "a/b", "B", "dir.tif", ".hidden"})
        ASSERT_EQ(mkdir((top + "/" + folder).c_str(), 0755), 0) << folder;
    for (const char* name : {"a/b/c1.tif", "a/A0.TIFF", "B/x.tif", "dir.tif/inner.tif", ".hidden/h.tif"})
        touch(top + "/" + name);
    // Not regular files: never listed, and the scan must not block on them.
    ASSERT_EQ(mkfifo((top + "/pipe.tif").c_str(), 0644), 0);
    // A link to a file inside adds nothing: the file is listed as itself; a
    // dangling one is nothing.
    ASSERT_EQ(symlink("scan_2.tif", (top + "/link.tif").c_str()), 0);
    ASSERT_EQ(symlink("missing.tif", (top + "/dangling.tif").c_str()), 0);
    // Links to folders, back to an ancestor or to a folder inside, are not
    // descended into.
    ASSERT_EQ(symlink("..", (top + "/a/b/up").c_str()), 0);
    ASSERT_EQ(symlink(".", (top + "/self").c_str()), 0);
    ASSERT_EQ(symlink("a", (top + "/z_again").c_str()), 0);

    const std::vector<std::string> expected = {
        "scan_2.tif", "Scan_3.TIF", "scan_10.tif", "top2.tiff",
        "a/A0.TIFF", "a/b/c1.tif", "B/x.tif", "dir.tif/inner.tif",
    };
    EXPECT_EQ(relativeTo(top, scanFolder(top)), expected);
    const voralix::FolderScan scan = voralix::scanFolderTree(top);
    EXPECT_EQ(relativeTo(top, scan.skippedFolderLinks), (std::vector<std::string>{"a/b/up", "self", "z_again"}));
    EXPECT_EQ(relativeTo(top, scan.skippedFileLinks), (std::vector<std::string>{"link.tif"}));
    // A trailing separator gives the same paths, not doubled separators.
    EXPECT_EQ(relativeTo(top, scanFolder(top + "/")), expected);
}

// Links out of the chosen folder, to its parent and to a sibling tree, must
// not pull in what lies outside it: each file inside is listed once.
TEST(ScanFolder, ListsOnlyWhatLiesInsideTheChosenFolder)
{
    vrxtest::TempDir dir;
    for (const char* folder : {"A", "A/deep", "B"})
        ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0) << folder;
    for (int n = 0; n < 40; ++n)
        touch(dir.file("A/deep/outside_" + std::to_string(n) + ".tif"));
    touch(dir.file("outside_top.tif"));
    for (const char* name : {"B/1.tif", "B/2.tif", "B/3.tif"})
        touch(dir.file(name));
    ASSERT_EQ(symlink("..", dir.file("B/loop_link").c_str()), 0);
    ASSERT_EQ(symlink("../A", dir.file("B/link_to_A").c_str()), 0);
    ASSERT_EQ(symlink("../outside_top.tif", dir.file("B/outside.tif").c_str()), 0);

    const voralix::FolderScan scan = voralix::scanFolderTree(dir.file("B"));
    EXPECT_EQ(relativeTo(dir.file("B"), scan.files), (std::vector<std::string>{"1.tif", "2.tif", "3.tif"}));
    EXPECT_EQ(relativeTo(dir.file("B"), scan.skippedFolderLinks),
              (std::vector<std::string>{"link_to_A", "loop_link"}));
    EXPECT_EQ(relativeTo(dir.file("B"), scan.skippedFileLinks), (std::vector<std::string>{"outside.tif"}));
}

TEST(ScanFolder, OrdersFiftyScansByNumber)
{
    vrxtest::TempDir dir;
    std::vector<int> numbers;
    for (int n = 1; n <= 50; ++n)
        numbers.push_back(n);
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
    for (int n : numbers)
        touch(dir.file("scan_" + std::to_string(n) + ".tif"));

    std::vector<std::string> expected;
    for (int n = 1; n <= 50; ++n)
        expected.push_back("scan_" + std::to_string(n) + ".tif");
    EXPECT_EQ(relativeTo(dir.path(), scanFolder(dir.path())), expected);
}

TEST(ScanFolder, FindsNothingWhereThereIsNoFolder)
{
    vrxtest::TempDir dir;
    touch(dir.file("one.tif"));
    EXPECT_TRUE(scanFolder(dir.file("missing")).empty());
    EXPECT_TRUE(scanFolder(dir.file("one.tif")).empty());
}

}  // namespace
