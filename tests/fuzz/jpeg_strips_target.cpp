// Fuzz target: the walker that joins a page's JPEG strips into one stream.
// The input is one page's JPEG data, laid out as jpeg_strips_input.h says.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_files.h"
#include "jpeg_join.h"
#include "jpeg_strips_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vrxfuzz::JpegPage page;
    if (!vrxfuzz::parse_jpeg_page(data, size, page))
        return 0;

    // The output's capacity as the engine sizes it: the tables, every strip,
    // a restart interval segment, a restart marker per strip, the end marker.
    uint64_t bound = page.tables.size() + 8;
    for (const auto& strip : page.strips)
        bound += strip.size() + 2;
    vrx_jpeg_join join;
    join.out.assign(bound, 0);
    join.strip_count = static_cast<uint32_t>(page.strips.size());

    static const uint8_t eoi[2] = {0xFF, 0xD9};
    bool ok = vrx_jpeg_join_start(join, page.tables.empty() ? nullptr : page.tables.data(),
                                  static_cast<uint32_t>(page.tables.size()));
    for (uint32_t s = 0; ok && s < page.strips.size(); ++s)
        ok = vrx_process_jpeg_strip(join, page.strips[s].data(), page.strips[s].size(), s, page.image_length) == 1;
    ok = ok && join.append(eoi, 2);

    if (ok && join.unjoinable)
        vrxfuzz::fail("a page was joined and found unjoinable at once");
    if (ok && (join.length < 4 || join.out[0] != 0xFF || join.out[1] != 0xD8))
        vrxfuzz::fail("a joined stream does not start with a start-of-image marker");
    return 0;
}
