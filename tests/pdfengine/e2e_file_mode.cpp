// The PDF gets the permissions of any new file under the process's umask,
// and the umask is never changed to find them out: other threads of the
// program (the dialog, a batch) may create files at the same moment.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "e2e_helpers.h"

namespace {

// Every umask call of the program reaches this definition instead of the C
// library's; it counts them and sets the mask through the system call.
std::atomic<int> umask_calls{0};

mode_t set_mask(mode_t mask)
{
    return static_cast<mode_t>(syscall(SYS_umask, mask));
}

}  // namespace

extern "C" mode_t umask(mode_t mask) noexcept
{
    ++umask_calls;
    return set_mask(mask);
}

namespace e2e {
namespace {

struct ModeCase {
    const char* name;
    mode_t mask;
    unsigned threads;
};

class PdfFileMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PdfFileMode, IsTheNewFileModeUnderTheUmaskWhichStaysUntouched)
{
    const ModeCase& c = GetParam();
    TempDir dir;
    const std::string tiff = dir.file("in.tif");
    write_tiff(tiff, {pattern_page(40, 30, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW),
                      pattern_page(24, 20, 8, 3, PHOTOMETRIC_RGB)});
    const std::string pdf = dir.file("out.pdf");

    const mode_t before = set_mask(c.mask);
    umask_calls = 0;
    vrx_options options = {};
    options.threads = c.threads;
    TiffMessageCapture capture;
    const int result = _tiff_pdf_with(pdf.c_str(), tiff.c_str(), &options);
    const int calls = umask_calls;
    set_mask(before);

    ASSERT_EQ(result, 0) << capture.all_errors();
    EXPECT_EQ(calls, 0);
    struct stat status;
    ASSERT_EQ(stat(pdf.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666 & ~c.mask);
}

const ModeCase mode_cases[] = {
    {"usual_022", 022, 1},
    {"private_077", 077, 1},
    {"group_writable_002", 002, 4},
    {"none", 0, 4},
};

INSTANTIATE_TEST_SUITE_P(Masks, PdfFileMode, ::testing::ValuesIn(mode_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
