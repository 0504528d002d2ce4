// Helpers of the merge tests: running a merge, reading fields of a merged
// file, and editing a fixture's directory entries to make broken inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "temp_dir.h"
#include "tiff_fixture.h"

namespace mergetest {

// open_tiff, one add_tiff per input (results returned in order), close_tiff.
std::vector<int> merge_files(const std::string& out, const std::vector<std::string>& inputs);

unsigned directory_count(const std::string& path);

// One directory of a TIFF file opened for reading; fails the test when the
// file or the directory cannot be opened.
class Directory {
public:
    Directory(const std::string& path, unsigned index);
    ~Directory();
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    TIFF* tif() const { return tif_; }
    bool ok() const { return tif_ != nullptr; }
    bool has(uint32_t tag) const;
    uint16_t u16(uint32_t tag) const;  // defaulted value
    uint32_t u32(uint32_t tag) const;  // defaulted value
    std::string text(uint32_t tag) const;  // "" when absent
    // PageNumber as (page, total), or (-1, -1) when absent.
    std::pair<int, int> page_number() const;

private:
    TIFF* tif_ = nullptr;
};

// Entries of a little-endian TIFF directory (classic or BigTIFF), as stored
// in the file.
struct IfdEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;     // the value or the offset of the values
    long entry_offset = 0;  // file offset of this 12-byte entry
};
std::vector<IfdEntry> read_ifd(const std::string& path, unsigned directory);
// The stored count of a tag's values, 0 when the directory lacks it.
uint32_t stored_count(const std::string& path, unsigned directory, uint16_t tag);
// Overwrites value number index of a LONG or SHORT array tag (StripOffsets,
// StripByteCounts, TileOffsets, ...) or of a single-valued tag of a classic
// TIFF file.
void patch_value(const std::string& path, unsigned directory, uint16_t tag, uint32_t index, uint32_t value);

// A small page with a distinct pattern per seed.
vrxtest::TiffPage gray_page(uint32_t width, uint32_t height, uint32_t seed, uint16_t compression = COMPRESSION_NONE);
vrxtest::TiffPage rgb_page(uint32_t width, uint32_t height, uint32_t seed, uint16_t compression = COMPRESSION_NONE);
vrxtest::TiffPage bilevel_page(uint32_t width, uint32_t height, uint32_t seed, uint16_t compression);

// Expects the decoded samples of two directories to be equal.
void expect_same_samples(const std::string& actual, unsigned actual_dir, const std::string& expected,
                         unsigned expected_dir);
// Expects the RGBA reader's pixels of two directories to be equal within
// the tolerance.
void expect_same_rgba(const std::string& actual, unsigned actual_dir, const std::string& expected,
                      unsigned expected_dir, int tolerance = 0);

// Expects the RGBA reader's pixels of two directories to be close on average
// (a re-encoded JPEG page): mean absolute sample difference below the bound.
void expect_close_rgba(const std::string& actual, unsigned actual_dir, const std::string& expected,
                       unsigned expected_dir, double max_mean);

// Base fixture: a fresh temporary directory and a merge run as if the program
// had just started (layout undecided, page counter at 0, stored-data copy on).
class MergeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string file(const std::string& name) const { return dir_.file(name); }
    // Writes the pages into a new fixture file and returns its path.
    std::string fixture(const std::string& name, const std::vector<vrxtest::TiffPage>& pages) const;

    vrxtest::TempDir dir_;
};

}  // namespace mergetest
