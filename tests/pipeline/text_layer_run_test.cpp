// A run with a text layer: a language that is not installed is refused
// before anything is done; a stop while a page's text is being recognised
// ends the run within that page, leaving nothing behind and an earlier PDF
// as it was, also while the picture of a huge page is being built; the
// progress names the page being recognised.
#include <gtest/gtest.h>

#include "large_page.h"
#include "pdf_text.h"
#include "pipeline_fixtures.h"
#include "temp_dir.h"
#include "voralix_pipeline.h"

namespace {

using pipelinetest::snapshot;
using voralix::Outcome;
using Status = voralix::Outcome::Status;
using vrxtest::TempDir;

// A page of many lines of text, which takes a while to read.
void writeTextPage(const std::string& path, size_t lines)
{
    std::vector<std::vector<std::string>> text;
    for (size_t l = 0; l < lines; ++l)
        text.push_back({"Lantern", "Meadow", "Orchard", "Pebble", std::to_string(1000 + l)});
    vrxtest::write_tiff(path, vrxtest::known_text_lzw_page(text));
}

// Records the pages it is told are recognised; stops at call `stopAt`.
struct Recogniser : voralix::Progress {
    explicit Recogniser(size_t stop) : stopAt(stop) {}
    bool recognising(unsigned page, unsigned pages) override
    {
        calls.emplace_back(page, pages);
        return calls.size() != stopAt;
    }
    size_t stopAt;
    std::vector<std::pair<unsigned, unsigned>> calls;
};

voralix::Request request(const std::string& input, const std::string& pdf, const std::string& languages,
                         unsigned threads = 2)
{
    voralix::Request r;
    r.inputs = {input};
    r.pdfPath = pdf;
    r.ocrLanguages = languages;
    r.threads = threads;
    return r;
}

TEST(TextLayerRun, LanguageThatIsNotInstalledIsRefusedBeforeAnythingIsDone)
{
    TempDir dir;
    pipelinetest::writePages(dir.file("a.tif"), {30});
    vrxtest::write_file(dir.file("out.pdf"), {'o', 'l', 'd'});
    const auto before = snapshot(dir.path());
    Recogniser progress(0);
    const Outcome outcome = voralix::convert(request(dir.file("a.tif"), dir.file("out.pdf"), "eng+xyz"), &progress);
    EXPECT_EQ(outcome.status, Status::Failed);
    EXPECT_NE(outcome.reason.find("\"xyz\" is not installed"), std::string::npos) << outcome.reason;
    EXPECT_NE(outcome.reason.find("installed: "), std::string::npos) << outcome.reason;
    EXPECT_NE(outcome.reason.find("eng"), std::string::npos) << outcome.reason;
    EXPECT_TRUE(progress.calls.empty());
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_EQ(voralix::ocrLanguageProblem("eng"), "");
    EXPECT_NE(voralix::ocrLanguageProblem("eng+").find("does not name"), std::string::npos);
}

TEST(TextLayerRun, ProgressNamesEveryPageRecognisedAndTheTextIsInThePdf)
{
    TempDir dir;
    writeTextPage(dir.file("a.tif"), 2);
    Recogniser progress(0);
    const Outcome outcome = voralix::convert(request(dir.file("a.tif"), dir.file("out.pdf"), "eng"), &progress);
    ASSERT_EQ(outcome.status, Status::Converted) << outcome.reason;
    ASSERT_FALSE(progress.calls.empty());
    EXPECT_EQ(progress.calls.front(), std::make_pair(1u, 1u));
    EXPECT_NE(vrxtest::pdf_text(dir.file("out.pdf")).find("Lantern Meadow Orchard Pebble 1001"), std::string::npos);
}

// The stop comes after several reports on the first page, so while its
// text is being read, on the writer's own thread or on the workers. The page
// is long enough to take seconds on a fast machine: one read in less than
// the reports' few tenths of a second would end converted instead.
class StopWhileRecognising : public ::testing::TestWithParam<unsigned> {};

TEST_P(StopWhileRecognising, LeavesNothingAndKeepsTheEarlierPdf)
{
    TempDir dir;
    writeTextPage(dir.file("a.tif"), 80);
    vrxtest::write_file(dir.file("out.pdf"), {'o', 'l', 'd'});
    const auto before = snapshot(dir.path());
    Recogniser progress(4);
    const Outcome outcome =
        voralix::convert(request(dir.file("a.tif"), dir.file("out.pdf"), "eng", GetParam()), &progress);
    EXPECT_EQ(outcome.status, Status::Cancelled);
    ASSERT_EQ(progress.calls.size(), 4u);
    for (const auto& call : progress.calls)
        EXPECT_EQ(call, std::make_pair(1u, 1u));
    EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Threads, StopWhileRecognising, ::testing::Values(1u, 3u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return std::to_string(info.param) + "_threads";
                         });

// A stop while the picture of a page far too large to be read as it is is
// being built (decoding its billions of pixels takes seconds) ends the run
// within that page too.
class StopWhileBuildingThePicture : public ::testing::TestWithParam<unsigned> {};

TEST_P(StopWhileBuildingThePicture, LeavesNothingAndKeepsTheEarlierPdf)
{
    TempDir dir;
    // 3.6 billion white pixels: a few kilobytes of Group 4.
    vrxtest::write_large_page(dir.file("huge.tif"), 60000, 60000, 1, 300);
    vrxtest::write_file(dir.file("out.pdf"), {'o', 'l', 'd'});
    const auto before = snapshot(dir.path());
    Recogniser progress(3);
    const Outcome outcome =
        voralix::convert(request(dir.file("huge.tif"), dir.file("out.pdf"), "eng", GetParam()), &progress);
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
