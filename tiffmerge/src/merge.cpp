// The merge interface: one output file, every directory of each input
// appended in call order.
#include "tiffmerge.h"

#include "merge_private.h"

namespace {

TIFF* t_out = nullptr;

// Page numbers are 16-bit; a merge that starts with fewer than this many
// numbers left starts counting from 0 again so that its pages still ascend.
constexpr int pageNumbersKept = 0x8000;

}  // namespace

int open_tiff(const char* path)
{
    if (t_out != nullptr)
        close_tiff();
    if (tiffmerge::pageNum > 0xFFFF - pageNumbersKept)
        tiffmerge::pageNum = 0;
    t_out = tiffmerge::createOutput(path);
    return t_out != nullptr ? 0 : -2;
}

int add_tiff(const char* path)
{
    TIFF* in = TIFFOpen(path, "r");
    if (in == nullptr)
        return -3;
    if (t_out == nullptr) {
        TIFFClose(in);
        return 1;
    }
    int result = 0;
    do {
        tiffmerge::resetDirectorySettings();
        const uint64_t mark = tiffmerge::outputMark(t_out);
        const int pageBefore = tiffmerge::pageNum;
        if (tiffmerge::cpDir(in, t_out) == 0 || !TIFFWriteDirectory(t_out)) {
            // Nothing of the failed directory stays; the next one starts clean.
            t_out = tiffmerge::discardCurrentDirectory(t_out, mark);
            tiffmerge::pageNum = pageBefore;
            result = 1;
            break;
        }
    } while (TIFFReadDirectory(in));
    TIFFClose(in);
    return result;
}

int close_tiff()
{
    if (t_out != nullptr)
        tiffmerge::closeOutput(t_out);
    t_out = nullptr;
    return 0;
}
