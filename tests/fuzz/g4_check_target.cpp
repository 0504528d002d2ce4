// Fuzz target: the quick check of Group 4 codes, judged by libtiff's
// decoder. Whatever the check passes, libtiff must decode without an error
// or a warning, to the pixels the check followed. The input is laid out as
// g4_codes_input.h says.
#include <tiffio.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "g4_check.h"
#include "g4_codes_input.h"
#include "g4_judge.h"

namespace {

bool libtiff_spoke = false;

void note_message(const char*, const char* format, va_list ap)
{
    char text[256];
    static_cast<void>(vsnprintf(text, sizeof text, format, ap));
    libtiff_spoke = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vrxfuzz::MemoryFile file("g4_codes");
    vrxfuzz::G4Codes codes;
    if (!vrxfuzz::parse_g4_codes(data, size, codes))
        return 0;
    vrxtest::G4Drawing drawing;
    drawing.width = codes.width;
    if (!vrx_g4_sound(codes.data.data(), codes.data.size(), codes.width, codes.rows, codes.lsb_first,
                      vrxtest::draw_g4_row, &drawing))
        return 0;
    if (drawing.packed.size() != size_t(codes.rows) * ((codes.width + 7) / 8))
        vrxfuzz::fail("the check passed data without following every row");

    // The same bytes as one strip of a TIFF file, decoded by libtiff.
    TIFFSetErrorHandler(note_message);
    TIFFSetWarningHandler(note_message);
    libtiff_spoke = false;
    if (!vrxtest::write_g4_strip_tiff(file.path(), codes.data, codes.width, codes.rows, codes.lsb_first))
        vrxfuzz::fail("cannot write the judge's file");
    if (libtiff_spoke)
        vrxfuzz::fail("cannot write the judge's file without a message");

    TIFF* in = TIFFOpen(file.path().c_str(), "r");
    if (in == nullptr)
        vrxfuzz::fail("cannot read the judge's file");
    std::vector<uint8_t> pixels(drawing.packed.size(), 0);
    const tmsize_t got = TIFFReadEncodedStrip(in, 0, pixels.data(), static_cast<tmsize_t>(pixels.size()));
    TIFFClose(in);
    if (got < 0 || libtiff_spoke)
        vrxfuzz::fail("the check passed data that libtiff finds damaged");
    if (pixels != drawing.packed)
        vrxfuzz::fail("the check followed other pixels than libtiff decodes");
    return 0;
}
