// How libtiff's process-wide error and warning handlers are set for the
// program: silent for the whole run, and collecting errors while one
// conversion runs so that a failure can be shown to the person.
#pragma once

#include <tiffio.h>
#include <wx/arrstr.h>

// Installs handlers that discard every error and warning message.
void installSilentTiffHandlers();

// While an object of this class lives, libtiff's error messages are collected
// as "module: message" lines (warnings stay silent); the previous error
// handler comes back when it goes away. One collector at a time.
class TiffErrorCollector
{
public:
    TiffErrorCollector();
    ~TiffErrorCollector();
    TiffErrorCollector(const TiffErrorCollector&) = delete;
    TiffErrorCollector& operator=(const TiffErrorCollector&) = delete;

    const wxArrayString& messages() const { return collected; }

private:
    wxArrayString collected;
    TIFFErrorHandler previousHandler;
};
