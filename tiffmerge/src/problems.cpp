// What went wrong with the input being merged, kept as it is reported: its
// kind, the directory and the words, so that a caller never has to read them
// back out of a message.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "merge_private.h"

namespace tiffmerge {

namespace {

struct KeptProblem {
    int kind = MERGE_PROBLEM_NONE;
    int directory = -1;
    std::string reason;
    std::string libraryText;
};

KeptProblem kept;
merge_problem shown{};
int currentDirectory = -1;

void keep(int kind, const std::string& reason)
{
    if (kept.kind != MERGE_PROBLEM_NONE)
        return;
    kept.kind = kind;
    kept.directory = currentDirectory;
    kept.reason = reason;
}

std::string formatted(const char* format, va_list arguments)
{
    char text[1024];
    static_cast<void>(std::vsnprintf(text, sizeof text, format, arguments));  // a longer text is cut
    return text;
}

}  // namespace

void startProblems()
{
    kept = KeptProblem();
    currentDirectory = -1;
}

void setProblemDirectory(int directory)
{
    currentDirectory = directory;
    // What libtiff said about a directory copied before is no cause.
    if (kept.kind == MERGE_PROBLEM_NONE)
        kept.libraryText.clear();
}

void refuse(int kind, TIFF* tif, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string reason = formatted(format, arguments);
    va_end(arguments);
    TIFFError(TIFFFileName(tif), "Error, %s", reason.c_str());
    keep(kind, reason);
}

void refuseWrite(TIFF* out, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string reason = formatted(format, arguments);
    va_end(arguments);
    TIFFError(TIFFFileName(out), "Error, %s", reason.c_str());
    // An encoder that gave up while the file took every byte ran out of
    // memory; a file that refused a byte is the merged file's problem.
    keep(outputWriteError() != 0 ? MERGE_PROBLEM_OUTPUT : MERGE_PROBLEM_MEMORY, reason);
}

void refuseDirectory(const char* path, unsigned directory)
{
    TIFFError(path, "Error, page %u: Cannot read TIFF directory: the file is cut short or damaged there",
              directory + 1);
    keep(MERGE_PROBLEM_DIRECTORY, std::string());
}

int keepInputError(TIFF*, void*, const char* module, const char* format, va_list arguments)
{
    if (kept.libraryText.empty()) {
        const std::string text = formatted(format, arguments);
        kept.libraryText = module != nullptr && *module != 0 ? std::string(module) + ": " + text : text;
    }
    // The process's handler hears of it as well.
    return 0;
}

}  // namespace tiffmerge

const merge_problem* merge_last_problem()
{
    using tiffmerge::kept;
    tiffmerge::shown.kind = kept.kind;
    tiffmerge::shown.directory = kept.directory;
    tiffmerge::shown.reason = kept.reason.c_str();
    tiffmerge::shown.library_text = kept.libraryText.c_str();
    return &tiffmerge::shown;
}
