// Text recognition on the conversion's own threads, seen through recognisers
// of stub words and through libdeflate's compressor, replaced at link time
// by one that counts the threads at work: recognising and compressing
// together never keep more threads busy than the conversion was given; a
// recogniser that cannot be made leaves its worker out without costing any
// page its text; a stop while the workers are in the middle of pages ends
// every recognition, leaves nothing behind and keeps an earlier PDF.

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <libdeflate.h>

#include "e2e_helpers.h"
#include "entry.h"
#include "pdf_text.h"
#include "stub_words.h"

namespace {

using namespace e2e;

// Threads recognising or compressing right now, and the most seen at once.
std::atomic<unsigned> busy{0};
std::atomic<unsigned> most_busy{0};

class at_work {
public:
    at_work()
    {
        const unsigned now = ++busy;
        for (unsigned seen = most_busy; now > seen && !most_busy.compare_exchange_weak(seen, now);) {
        }
    }
    ~at_work() { --busy; }
    at_work(const at_work&) = delete;
    at_work& operator=(const at_work&) = delete;
};

}  // namespace

extern "C" size_t libdeflate_deflate_compress(struct libdeflate_compressor* compressor, const void* in,
                                              size_t in_nbytes, void* out, size_t out_nbytes_avail)
{
    using compress = size_t (*)(struct libdeflate_compressor*, const void*, size_t, void*, size_t);
    static const compress real = reinterpret_cast<compress>(dlsym(RTLD_NEXT, "libdeflate_deflate_compress"));
    const at_work counted;
    return real(compressor, in, in_nbytes, out, out_nbytes_avail);
}

namespace {

// The recognisers made in a run, and which of them cannot be made.
std::atomic<unsigned> made{0};
std::atomic<unsigned> failing_make{0};  // 1-based; 0: none
// Recognitions begun, and those a cancellation ended.
std::atomic<unsigned> begun{0};
std::atomic<unsigned> ended_by_cancel{0};

// Reads the word "Lantern" on every page. "slow": after a while, counted as
// work, so that other threads compress meanwhile; "until-cancelled": not
// before it is cancelled.
class stub_words : public vrx_recogniser {
public:
    explicit stub_words(std::string scenario) : scenario_(std::move(scenario)) {}

    bool recognise(vrx_gray_page& page, vrx_recognised_page& result, const std::function<bool()>& cancelled,
                   std::string& error) override
    {
        ++begun;
        if (scenario_ == "until-cancelled") {
            // A generous bound, so that a missed cancellation fails the test
            // instead of hanging it.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!cancelled() && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (cancelled())
                ++ended_by_cancel;
            error = "cancelled";
            return false;
        }
        {
            const at_work counted;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        result = vrx_recognised_page();
        result.width = page.width;
        result.height = page.height;
        result.words.push_back(stub_word("Lantern", 10, 10, 200, 40, true));
        return true;
    }

private:
    std::string scenario_;
};

std::unique_ptr<vrx_recogniser> make_stub(const std::string& scenario, std::string& error)
{
    if (++made == failing_make) {
        error = "no memory for another recogniser";
        return nullptr;
    }
    return std::unique_ptr<vrx_recogniser>(new stub_words(scenario));
}

void reset_counts()
{
    busy = most_busy = 0;
    made = failing_make = 0;
    begun = ended_by_cancel = 0;
}

// RGB pages of several compression chunks each, re-encoded on the workers.
void write_rgb_pages(const std::string& tiff, size_t pages)
{
    std::vector<TiffPage> list;
    for (size_t k = 0; k < pages; ++k)
        list.push_back(pattern_page(1200, 1000, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, uint32_t(k + 1)));
    write_tiff(tiff, list);
}

struct Stop {
    unsigned calls = 0, stop_at = 0;
    static int on_recognise(void* context, unsigned, unsigned)
    {
        auto* self = static_cast<Stop*>(context);
        return ++self->calls == self->stop_at ? 1 : 0;
    }
};

int convert_stub(const std::string& pdf, const std::string& tiff, const char* scenario, unsigned threads,
                 Stop* stop = nullptr)
{
    vrx_options o = {};
    o.ocr_languages = scenario;
    o.threads = threads;
    if (stop != nullptr) {
        o.on_recognise = Stop::on_recognise;
        o.context = stop;
    }
    return vrx_convert(pdf.c_str(), tiff.c_str(), &o, make_stub);
}

TEST(RecognitionOnThePool, NoMoreThreadsBusyThanGivenRecognisingAndCompressing)
{
    TempDir dir;
    const std::string tiff = dir.file("doc.tif");
    write_rgb_pages(tiff, 8);
    for (unsigned threads : {2u, 4u}) {
        SCOPED_TRACE(threads);
        reset_counts();
        ASSERT_EQ(convert_stub(dir.file("doc.pdf"), tiff, "slow", threads), 0);
        EXPECT_LE(most_busy.load(), threads);
        // The count saw work side by side at all.
        EXPECT_GT(most_busy.load(), 1u);
        for (int page = 1; page <= 8; ++page)
            EXPECT_EQ(pdf_words(dir.file("doc.pdf"), page).size(), 1u) << "page " << page;
    }
}

// All recognisers are alike, so a page's words are the same whichever
// thread reads it, also when one of them could not be made.
TEST(RecognitionOnThePool, RecogniserThatCannotBeMadeCostsNoPageItsText)
{
    TempDir dir;
    const std::string tiff = dir.file("doc.tif");
    write_rgb_pages(tiff, 6);
    for (unsigned failing : {1u, 3u}) {
        SCOPED_TRACE(failing);
        reset_counts();
        failing_make = failing;
        TiffMessageCapture capture;
        ASSERT_EQ(convert_stub(dir.file("doc.pdf"), tiff, "slow", 4), 0) << capture.all_errors();
        EXPECT_TRUE(capture.warnings().empty()) << capture.warnings()[0].text;
        for (int page = 1; page <= 6; ++page)
            EXPECT_EQ(pdf_words(dir.file("doc.pdf"), page).size(), 1u) << "page " << page;
    }
}

TEST(RecognitionOnThePool, StopWhileWorkersRecogniseEndsThemAllAndKeepsTheEarlierPdf)
{
    TempDir dir;
    const std::string tiff = dir.file("doc.tif"), pdf = dir.file("doc.pdf");
    write_rgb_pages(tiff, 6);
    write_file(pdf, {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
    reset_counts();
    Stop stop;
    stop.stop_at = 3;
    EXPECT_EQ(convert_stub(pdf, tiff, "until-cancelled", 3, &stop), 2);
    EXPECT_EQ(stop.calls, 3u);
    // The workers were in the middle of pages too, and every page begun
    // ended through its cancellation.
    EXPECT_GE(begun.load(), 2u);
    EXPECT_EQ(ended_by_cancel.load(), begun.load());
    EXPECT_EQ(file_text(pdf), "earlier");
    EXPECT_EQ(directory_entries(dir.path()).size(), 2u);
}

}  // namespace
