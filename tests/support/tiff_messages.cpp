/*
 * Redirects libtiff's process-wide error and warning handlers into two file-level lists, which the
 * capture object's query methods read. The constructor empties the lists and installs the
 * handlers; the destructor puts the earlier handlers back but leaves the lists filled until the
 * next capture clears them.
 */
#include "tiff_messages.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>

#include <tiffio.h>

namespace vrxtest {

namespace {

std::vector<TiffMessage> g_errors, g_warnings;
bool g_active = false;
TIFFErrorHandler g_saved_error = nullptr, g_saved_warning = nullptr;

void record(std::vector<TiffMessage>& into, const char* module, const char* fmt, va_list ap)
{
    // Text beyond 2047 characters is cut off; vsnprintf still terminates the buffer.
    char buf[2048];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    // A null module becomes an empty string, since std::string cannot be built from a null
    // pointer.
    into.push_back({module != nullptr ? module : "", buf});
}

void on_error(const char* module, const char* fmt, va_list ap) { record(g_errors, module, fmt, ap); }
void on_warning(const char* module, const char* fmt, va_list ap) { record(g_warnings, module, fmt, ap); }

bool contains(const std::vector<TiffMessage>& list, const std::string& fragment)
{
    for (const auto& m : list)
        if (m.text.find(fragment) != std::string::npos)
            return true;
    return false;
}

}  // namespace

TiffMessageCapture::TiffMessageCapture()
{
    // Checked before anything is changed, so a refused second capture leaves the first one's
    // messages and saved handlers intact.
    if (g_active)
        throw std::logic_error("TiffMessageCapture: only one capture at a time");
    g_active = true;
    g_errors.clear();
    g_warnings.clear();
    g_saved_error = TIFFSetErrorHandler(on_error);
    g_saved_warning = TIFFSetWarningHandler(on_warning);
}

TiffMessageCapture::~TiffMessageCapture()
{
    TIFFSetErrorHandler(g_saved_error);
    TIFFSetWarningHandler(g_saved_warning);
    g_active = false;
}

// The reference is to the shared list, so clear() empties what the caller holds.
const std::vector<TiffMessage>& TiffMessageCapture::errors() const { return g_errors; }
const std::vector<TiffMessage>& TiffMessageCapture::warnings() const { return g_warnings; }
bool TiffMessageCapture::has_error(const std::string& fragment) const { return contains(g_errors, fragment); }
bool TiffMessageCapture::has_warning(const std::string& fragment) const { return contains(g_warnings, fragment); }

std::string TiffMessageCapture::all_errors() const
{
    std::string s;
    for (const auto& m : g_errors)
        s += m.module + ": " + m.text + "\n";
    return s;
}

void TiffMessageCapture::clear()
{
    g_errors.clear();
    g_warnings.clear();
}

}  // namespace vrxtest
