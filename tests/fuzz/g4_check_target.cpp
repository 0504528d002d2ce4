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

namespace {

bool libtiff_spoke = false;

void note_message(const char*, const char* format, va_list ap)
{
    char text[256];
    static_cast<void>(vsnprintf(text, sizeof text, format, ap));
    libtiff_spoke = true;
}

struct Drawing {
    uint32_t width = 0;
    std::vector<uint8_t> packed;  // rows of whole bytes, 1 = ink
};

void draw_row(void* context, const uint32_t* changes, size_t count)
{
    auto* d = static_cast<Drawing*>(context);
    const size_t row = (d->width + 7) / 8, start = d->packed.size();
    d->packed.resize(start + row, 0);
    bool ink = false;
    uint32_t x = 0;
    for (size_t k = 0; k <= count; ++k) {
        const uint32_t end = k < count && changes[k] < d->width ? changes[k] : d->width;
        for (; x < end; ++x)
            if (ink)
                d->packed[start + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        ink = !ink;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vrxfuzz::MemoryFile file("g4_codes");
    vrxfuzz::G4Codes codes;
    if (!vrxfuzz::parse_g4_codes(data, size, codes))
        return 0;
    Drawing drawing;
    drawing.width = codes.width;
    if (!vrx_g4_sound(codes.data.data(), codes.data.size(), codes.width, codes.rows, codes.lsb_first, draw_row,
                      &drawing))
        return 0;
    if (drawing.packed.size() != size_t(codes.rows) * ((codes.width + 7) / 8))
        vrxfuzz::fail("the check passed data without following every row");

    // The same bytes as one strip of a TIFF file, decoded by libtiff.
    TIFFSetErrorHandler(note_message);
    TIFFSetWarningHandler(note_message);
    libtiff_spoke = false;
    TIFF* out = TIFFOpen(file.path().c_str(), "w");
    if (out == nullptr)
        vrxfuzz::fail("cannot write the judge's file");
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, codes.width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, codes.rows);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(out, TIFFTAG_FILLORDER, codes.lsb_first ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, codes.rows);
    TIFFWriteRawStrip(out, 0, codes.data.data(), static_cast<tmsize_t>(codes.data.size()));
    TIFFClose(out);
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
