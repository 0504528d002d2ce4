// The merge interface: one output file, every directory of each input
// appended in call order.
#include "tiffmerge.h"

#include <vector>

#include "merge_private.h"
#include "palette_gray.h"

namespace {

TIFF* t_out = nullptr;
// For every directory written since the output was opened, its index in the
// input it came from.
std::vector<int> t_sources;
// For every directory written, whether the conversion takes it as a page.
std::vector<bool> t_pages;
merge_observer t_observer = nullptr;
void* t_observerContext = nullptr;
merge_filter t_filter = nullptr;
void* t_filterContext = nullptr;

int startOutput(TIFF* out)
{
    t_out = out;
    return t_out != nullptr ? 0 : -2;
}

void startRun()
{
    if (t_out != nullptr)
        close_tiff();
    t_sources.clear();
    t_pages.clear();
    // Each merged file numbers its own pages from 0, whatever merges ran
    // before in this process.
    tiffmerge::pageNum = 0;
}

}  // namespace

int open_tiff(const char* path)
{
    startRun();
    return startOutput(tiffmerge::createOutput(path));
}

int open_tiff_fd(int fd)
{
    startRun();
    return startOutput(tiffmerge::createOutputOn(fd, "merged file"));
}

int add_tiff(const char* path)
{
    // Read, not mapped: mapped input pages would count against the run's
    // memory as the merge walks through them.
    tiffmerge::readPalettesWithoutMapAsGray();
    tiffmerge::startProblems();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        return -3;
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffmerge::keepInputError, nullptr);
    TIFF* in = TIFFOpenExt(path, "rm", options);
    TIFFOpenOptionsFree(options);
    if (in == nullptr)
        return -3;
    if (t_out == nullptr) {
        TIFFError(path, "Error, not merged: no merged file is open");
        TIFFClose(in);
        return 1;
    }
    int result = 0;
    unsigned directory = 0;
    do {
        tiffmerge::setProblemDirectory(static_cast<int>(directory));
        if (t_observer != nullptr && t_observer(t_observerContext, directory) != 0) {
            result = 2;
            break;
        }
        const bool wanted = t_filter == nullptr || t_filter(t_filterContext, directory) != 0;
        if (wanted) {
            const uint64_t mark = tiffmerge::outputMark(t_out);
            const int pageBefore = tiffmerge::pageNum;
            if (tiffmerge::cpDir(in, t_out) == 0 || !TIFFWriteDirectory(t_out)) {
                // Nothing of the failed directory stays; the next one starts clean.
                t_out = tiffmerge::discardCurrentDirectory(t_out, mark);
                tiffmerge::pageNum = pageBefore;
                result = 1;
                break;
            }
            t_sources.push_back(static_cast<int>(directory));
            t_pages.push_back(tiffmerge::isPageDirectory(in));
        }
        ++directory;
        if (TIFFLastDirectory(in))
            break;
        // The file says another directory follows: one that cannot be read
        // is a failed page, not the end of the file.
        if (!TIFFReadDirectory(in)) {
            tiffmerge::setProblemDirectory(static_cast<int>(directory));
            tiffmerge::refuseDirectory(path, directory);
            result = 1;
            break;
        }
    } while (true);
    TIFFClose(in);
    // A refusal of the merged file is no fault of this input.
    if (result != 2 && tiffmerge::outputWriteError() != 0)
        return -4;
    return result;
}

int close_tiff()
{
    if (t_out != nullptr)
        tiffmerge::closeOutput(t_out);
    t_out = nullptr;
    return 0;
}

unsigned merged_directory_count()
{
    return static_cast<unsigned>(t_sources.size());
}

int merged_source_directory(unsigned index)
{
    return index < t_sources.size() ? t_sources[index] : -1;
}

int merged_directory_is_page(unsigned index)
{
    return index < t_pages.size() && t_pages[index] ? 1 : 0;
}

int merged_write_error()
{
    return tiffmerge::outputWriteError();
}

void set_merge_observer(merge_observer observer, void* context)
{
    t_observer = observer;
    t_observerContext = observer != nullptr ? context : nullptr;
}

void set_merge_filter(merge_filter filter, void* context)
{
    t_filter = filter;
    t_filterContext = filter != nullptr ? context : nullptr;
}
