#include "TiffMessages.h"

#include <cstdarg>

#include <tiffio.h>

namespace {

void discardMessage(const char*, const char*, va_list) {}

}  // namespace

void installSilentTiffHandlers()
{
    TIFFSetErrorHandler(discardMessage);
    TIFFSetWarningHandler(discardMessage);
}
