// Fuzz target: the engine alone, converting the input to PDF.
#include <cstddef>
#include <cstdint>

#include "fuzz_files.h"
#include "pdfengine.h"

namespace {

struct Harness {
    vrxfuzz::ScratchDir dir;
    vrxfuzz::MemoryFile input{"fuzz-input"};

    Harness() { vrxfuzz::quiet_tiff_messages(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Harness h;
    h.input.assign(data, size);
    h.dir.clear();
    const int converted = _tiff_pdf(h.dir.file("out.pdf").c_str(), h.input.path().c_str());
    vrxfuzz::check_conversion(h.dir, "out.pdf", converted, {});
    return 0;
}
