#include "TiffMessages.h"

#include <cstdarg>
#include <cstdio>

#include <wx/string.h>

namespace {

void discardMessage(const char*, const char*, va_list) {}

// The collector currently receiving errors; libtiff's handlers are plain
// functions, so it is reached through this pointer.
wxArrayString* activeCollection = nullptr;

// Text from libtiff (module names are often file names) in the file-name
// encoding, falling back to bytes as they are when it does not convert.
wxString fromLibraryText(const char* text)
{
    wxString converted(text, *wxConvFileName);
    if (converted.empty() && *text != '\0')
        converted = wxString::From8BitData(text);
    return converted;
}

void collectError(const char* module, const char* fmt, va_list ap)
{
    if (activeCollection == nullptr)
        return;
    char text[2048];
    static_cast<void>(std::vsnprintf(text, sizeof text, fmt, ap));  // a longer message is cut
    wxString line;
    if (module != nullptr && *module != '\0')
        line << fromLibraryText(module) << wxT(": ");
    line << fromLibraryText(text);
    activeCollection->Add(line);
}

}  // namespace

void installSilentTiffHandlers()
{
    TIFFSetErrorHandler(discardMessage);
    TIFFSetWarningHandler(discardMessage);
}

TiffErrorCollector::TiffErrorCollector()
{
    activeCollection = &collected;
    previousHandler = TIFFSetErrorHandler(collectError);
}

TiffErrorCollector::~TiffErrorCollector()
{
    TIFFSetErrorHandler(previousHandler);
    activeCollection = nullptr;
}
