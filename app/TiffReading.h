// A TIFF file opened for reading by one of the window's background threads.
// libtiff's messages about it stay with the handle instead of going to the
// process-wide handlers, so that they never mix with a run's, and the first
// of them becomes the reason, in words for a person, why the file cannot be
// read.
#pragma once

#include <string>

#include <tiffio.h>
#include <wx/string.h>

#include "PageCount.h"

class TiffReading
{
public:
    explicit TiffReading(const std::string& path);
    ~TiffReading();
    TiffReading(const TiffReading&) = delete;
    TiffReading& operator=(const TiffReading&) = delete;

    // The open file, or null when it cannot be read (problem() says why).
    TIFF* tiff() const { return handle; }
    // Why the file cannot be read (kind and detail); no problem when it
    // opened.
    const PageCount& problem() const { return why; }
    // libtiff's first error message about the file since it was opened.
    const std::string& firstError() const { return error; }

private:
    static int keepError(TIFF*, void* self, const char* module, const char* format, va_list args);
    static int dropWarning(TIFF*, void*, const char*, const char*, va_list);

    std::string path;
    TIFF* handle = nullptr;
    std::string error;
    PageCount why;
};
