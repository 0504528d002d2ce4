// Fuzz target: the engine alone, checking the input and converting it to
// PDF; the check must foresee the conversion's outcome, and a conversion
// that leaves out the pages it refuses must give the same PDF when it
// refuses none.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
    vrx_options options{};
    options.threads = 1;
    // One date for every conversion, so that two of them can be compared
    // byte for byte.
    options.date_use = 2;
    options.date = 1700000000;
    const int checked = vrx_check_tiff(h.input.path().c_str(), &options);
    if (checked != 0 && checked != 1)
        vrxfuzz::fail("the check returned " + std::to_string(checked));
    if (!h.dir.entries().empty())
        vrxfuzz::fail("the check created a file");
    const int converted = _tiff_pdf_with(h.dir.file("out.pdf").c_str(), h.input.path().c_str(), &options);
    vrxfuzz::check_conversion(h.dir, "out.pdf", converted, {});
    if ((checked == 0) != (converted == 0))
        vrxfuzz::fail("the check returned " + std::to_string(checked) + ", the conversion " +
                      std::to_string(converted));

    vrx_options leaving = options;
    leaving.leave_out_refused = 1;
    const int kept = _tiff_pdf_with(h.dir.file("kept.pdf").c_str(), h.input.path().c_str(), &leaving);
    vrxfuzz::check_conversion(h.dir, "kept.pdf", kept,
                              converted == 0 ? std::vector<std::string>{"out.pdf"} : std::vector<std::string>{});
    if (converted == 0 && (kept != 0 || vrxfuzz::read_bytes(h.dir.file("kept.pdf")) !=
                                            vrxfuzz::read_bytes(h.dir.file("out.pdf"))))
        vrxfuzz::fail("leaving out refused pages changed the PDF of an input without any");
    return 0;
}
