#include "TiffReading.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include <wx/intl.h>

namespace {

// The reason a file that libtiff could not open cannot be read: the file
// system's when it cannot be opened at all, else what its first bytes say.
PageCount openFailure(const std::string& path, const std::string& libraryMessage)
{
    PageCount why;
    why.known = true;
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        why.problem = PageCount::Problem::CannotOpen;
        why.detail = std::strerror(errno);
        return why;
    }
    if (S_ISDIR(status.st_mode)) {
        why.problem = PageCount::Problem::Folder;
        return why;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        why.problem = PageCount::Problem::CannotOpen;
        why.detail = std::strerror(errno);
        return why;
    }
    unsigned char head[4] = {0, 0, 0, 0};
    const size_t got = std::fread(head, 1, sizeof head, file);
    (void)std::fclose(file);  // read only: nothing to lose on close
    const bool little = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
    const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    why.problem = got < sizeof head || (!little && !big) ? PageCount::Problem::NotTiff
                                                         : PageCount::Problem::FirstPageUnreadable;
    if (why.problem == PageCount::Problem::FirstPageUnreadable)
        why.detail = libraryMessage;
    return why;
}

}  // namespace

TiffReading::TiffReading(const std::string& path) : path(path)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        why.known = true;
        why.problem = PageCount::Problem::NoMemory;
        return;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffReading::keepError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &TiffReading::dropWarning, this);
    // Not mapped into memory: a file cut short while it is read would end
    // the program instead of failing the read.
    handle = TIFFOpenExt(path.c_str(), "rm", options);
    TIFFOpenOptionsFree(options);
    if (handle == nullptr)
        why = openFailure(path, error);
}

TiffReading::~TiffReading()
{
    if (handle != nullptr)
        TIFFClose(handle);
}

int TiffReading::keepError(TIFF*, void* self, const char*, const char* format, va_list args)
{
    auto* reading = static_cast<TiffReading*>(self);
    if (reading->error.empty()) {
        char text[512];
        static_cast<void>(std::vsnprintf(text, sizeof text, format, args));  // cut short at worst
        reading->error = text;
        // The reason goes beside the file's name already: libtiff's own
        // mention of the path is left out.
        const std::string named = reading->path + ": ";
        if (reading->error.compare(0, named.size(), named) == 0)
            reading->error.erase(0, named.size());
    }
    return 1;
}

int TiffReading::dropWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

PageCount countPages(const std::string& path)
{
    PageCount count;
    count.known = true;
    TiffReading reading(path);
    if (reading.tiff() == nullptr)
        return reading.problem();
    count.pages = TIFFNumberOfDirectories(reading.tiff());
    if (count.pages == 0)
        count.problem = PageCount::Problem::NoPage;
    return count;
}

wxString problemText(const PageCount& count)
{
    // The system's and libtiff's words are UTF-8 or plain ASCII here.
    wxString detail = wxString::FromUTF8(count.detail);
    if (detail.empty() && !count.detail.empty())
        detail = wxString::From8BitData(count.detail.c_str());
    switch (count.problem) {
    case PageCount::Problem::None: return wxString();
    case PageCount::Problem::CannotOpen: return wxString::Format(_("it cannot be opened (%s)"), detail);
    case PageCount::Problem::Folder: return _("it is a folder, not a file");
    case PageCount::Problem::NotTiff: return _("it is not a TIFF file");
    case PageCount::Problem::FirstPageUnreadable:
        return detail.empty() ? _("its first page cannot be read")
                              : wxString::Format(_("its first page cannot be read (%s)"), detail);
    case PageCount::Problem::NoPage: return _("it holds no page");
    case PageCount::Problem::NoMemory: return _("there is not enough memory to read it");
    }
    return wxString();
}
