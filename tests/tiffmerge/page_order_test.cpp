// Page numbers: every page directory gets the next number, tagged in its
// input or not, so the conversion's sort keeps merge order; non-page
// directories stay unnumbered.
#include "merge_helpers.h"
#include "merge_private.h"
#include "tiff_oracle.h"

namespace mergetest {
namespace {

using vrxtest::TiffPage;

TiffPage numbered(TiffPage p, uint16_t page, uint16_t total)
{
    p.page_number = std::make_pair(page, total);
    return p;
}

TiffPage subfile(TiffPage p, uint32_t type)
{
    p.subfile_type = type;
    return p;
}

// Which output directories the conversion takes as pages, in its order.
std::vector<unsigned> converted_order(const std::string& merged)
{
    std::vector<unsigned> order;
    for (const vrxtest::TiffDirectoryInfo& d : vrxtest::pdf_page_order(vrxtest::list_directories(merged)))
        order.push_back(d.directory);
    return order;
}

struct OrderCase {
    const char* name;
    std::vector<std::vector<TiffPage>> inputs;
    std::vector<std::pair<int, int>> page_numbers;  // per output directory; (-1, -1): none
    std::vector<unsigned> pages;                     // output directories that are pages, in order
};

const TiffPage plain = gray_page(16, 16, 1);

const OrderCase order_cases[] = {
    {"untagged_then_tagged",
     {{plain, plain}, {numbered(plain, 0, 2), numbered(plain, 1, 2)}},
     {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
     {0, 1, 2, 3}},
    // The input's own numbers would put this page first; merge order wins.
    {"tagged_with_high_numbers_then_untagged",
     {{numbered(plain, 7, 12)}, {plain, plain}, {numbered(plain, 0, 1)}},
     {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
     {0, 1, 2, 3}},
    {"reduced_resolution_and_mask_stay_non_pages",
     {{plain, subfile(plain, FILETYPE_REDUCEDIMAGE)}, {numbered(plain, 3, 0), subfile(plain, FILETYPE_MASK)},
      {subfile(plain, FILETYPE_PAGE)}},
     {{0, 0}, {-1, -1}, {1, 0}, {-1, -1}, {2, 0}},
     {0, 2, 4}},
    // A reduced-resolution image that carries a PageNumber is still no page.
    {"numbered_reduced_resolution_image",
     {{plain, subfile(numbered(plain, 1, 2), FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)}, {plain}},
     {{0, 0}, {-1, -1}, {1, 0}},
     {0, 2}},
};

class PageOrder : public MergeTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(PageOrder, PagesSortInMergeOrder)
{
    const OrderCase& c = GetParam();
    std::vector<std::string> inputs;
    for (size_t i = 0; i < c.inputs.size(); ++i)
        inputs.push_back(fixture("in" + std::to_string(i) + ".tif", c.inputs[i]));
    const std::string out = file("out.tif");
    EXPECT_EQ(merge_files(out, inputs), std::vector<int>(inputs.size(), 0));
    ASSERT_EQ(directory_count(out), c.page_numbers.size());
    for (unsigned d = 0; d < c.page_numbers.size(); ++d)
        EXPECT_EQ(Directory(out, d).page_number(), c.page_numbers[d]) << "directory " << d;
    EXPECT_EQ(converted_order(out), c.pages);
}

INSTANTIATE_TEST_SUITE_P(Mixes, PageOrder, ::testing::ValuesIn(order_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MergeTest, PageNumbersRunOnAcrossMergesOfOneRun)
{
    const std::string a = fixture("a.tif", {plain, numbered(plain, 5, 6)});
    const std::string b = fixture("b.tif", {plain});
    const std::string first = file("first.tif");
    const std::string second = file("second.tif");
    ASSERT_EQ(merge_files(first, {a}), (std::vector<int>{0}));
    ASSERT_EQ(merge_files(second, {b, a}), (std::vector<int>{0, 0}));
    EXPECT_EQ(Directory(first, 0).page_number(), std::make_pair(0, 0));
    EXPECT_EQ(Directory(first, 1).page_number(), std::make_pair(1, 0));
    EXPECT_EQ(Directory(second, 0).page_number(), std::make_pair(2, 0));
    EXPECT_EQ(Directory(second, 1).page_number(), std::make_pair(3, 0));
    EXPECT_EQ(Directory(second, 2).page_number(), std::make_pair(4, 0));
    EXPECT_EQ(converted_order(second), (std::vector<unsigned>{0, 1, 2}));
}

// PageNumber holds 16 bits: a merge that would run past the end starts the
// count again from 0, so its own pages still ascend.
TEST_F(MergeTest, PageCounterNearTheSixteenBitLimitRestartsAtTheNextMerge)
{
    tiffmerge::pageNum = 0xFFFF - 10;
    const std::string in = fixture("in.tif", {plain, plain, plain});
    const std::string out = file("out.tif");
    ASSERT_EQ(merge_files(out, {in}), (std::vector<int>{0}));
    EXPECT_EQ(Directory(out, 0).page_number(), std::make_pair(0, 0));
    EXPECT_EQ(Directory(out, 2).page_number(), std::make_pair(2, 0));
}

}  // namespace
}  // namespace mergetest
