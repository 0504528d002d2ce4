// A stop while the picture of a page far too large to be read as it is is
// being built (decoding billions of pixels takes seconds): the run ends
// within that page, leaving nothing behind and an earlier PDF as it was.
#include <gtest/gtest.h>

#include "large_page.h"
#include "pipeline_fixtures.h"
#include "temp_dir.h"
#include "voralix_pipeline.h"

namespace {

using pipelinetest::snapshot;
using Status = voralix::Outcome::Status;

// Records the pages it is told are recognised; stops at call `stopAt`.
struct StopAt : voralix::Progress {
    explicit StopAt(size_t stop) : stopAt(stop) {}
    bool recognising(unsigned page, unsigned pages) override
    {
        calls.emplace_back(page, pages);
        return calls.size() != stopAt;
    }
    size_t stopAt;
    std::vector<std::pair<unsigned, unsigned>> calls;
};

class StopWhileBuildingThePicture : public ::testing::TestWithParam<unsigned> {};

TEST_P(StopWhileBuildingThePicture, LeavesNothingAndKeepsTheEarlierPdf)
{
    vrxtest::TempDir dir;
    // 3.6 billion white pixels: a few kilobytes of Group 4.
    vrxtest::write_large_page(dir.file("huge.tif"), 60000, 60000, 1, 300);
    vrxtest::write_file(dir.file("out.pdf"), {'o', 'l', 'd'});
    const auto before = snapshot(dir.path());
    voralix::Request r;
    r.inputs = {dir.file("huge.tif")};
    r.pdfPath = dir.file("out.pdf");
    r.ocrLanguages = "eng";
    r.threads = GetParam();
    StopAt progress(3);
    const voralix::Outcome outcome = voralix::convert(r, &progress);
    EXPECT_EQ(outcome.status, Status::Cancelled) << outcome.reason;
    ASSERT_EQ(progress.calls.size(), 3u);
    for (const auto& call : progress.calls)
        EXPECT_EQ(call, std::make_pair(1u, 1u));
    EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Threads, StopWhileBuildingThePicture, ::testing::Values(1u, 3u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return std::to_string(info.param) + "_threads";
                         });

}  // namespace
