#include "jpeg_join.h"

#include <algorithm>
#include <cstring>

#include "analysis.h"
#include "image_io.h"

namespace {

uint32_t be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

// Every start-of-frame marker: C0 to CF except the Huffman table (C4),
// the JPEG extension (C8) and the arithmetic conditioning (CC) markers.
bool is_frame(uint8_t code)
{
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

bool is_table(uint8_t code) { return code == 0xC4 || code == 0xDB; }

bool unjoinable(vrx_jpeg_join& join)
{
    join.unjoinable = true;
    return false;
}

// Walks the marker segments of a JPEG stream; calls visit(code, segment,
// segment_size) for each one with a length, and stops at start of scan.
// Returns the offset just past the start-of-scan segment, 0 when there is
// none, or -1 when the stream is malformed or visit refuses a segment.
// `stop`, when given, receives where a walk without a scan ended: at the
// end-of-image marker, or the end of the data.
template <typename Visit>
int64_t walk(const uint8_t* data, uint64_t length, Visit visit, uint64_t* stop = nullptr)
{
    uint64_t pos = 0;
    if (stop != nullptr)
        *stop = length;
    while (pos + 1 < length) {
        if (data[pos] != 0xFF)
            return -1;
        const uint8_t code = data[pos + 1];
        if (code == 0xFF) {  // fill byte before a marker
            ++pos;
            continue;
        }
        if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (code == 0xD9) {
            if (stop != nullptr)
                *stop = pos;
            return 0;
        }
        if (pos + 4 > length)
            return -1;
        const uint32_t L = be16(data + pos + 2);
        if (L < 2 || pos + 2 + L > length)
            return -1;
        if (!visit(code, data + pos, uint64_t(L) + 2))
            return -1;
        pos += 2 + L;
        if (code == 0xDA)
            return static_cast<int64_t>(pos);
    }
    return 0;
}

}  // namespace

bool vrx_jpeg_find_frame(const uint8_t* data, uint64_t size, uint8_t& code, uint8_t& precision)
{
    bool found = false;
    walk(data, size, [&](uint8_t c, const uint8_t* seg, uint64_t length) {
        if (!found && is_frame(c) && length > 4) {
            found = true;
            code = c;
            precision = seg[4];
        }
        return true;
    });
    return found;
}

bool vrx_jpeg_frame_shown(uint8_t code, uint8_t precision)
{
    return (code == 0xC0 || code == 0xC1 || code == 0xC2) && precision == 8;
}

bool vrx_jpeg_join::append(const uint8_t* data, uint64_t size)
{
    if (size > out.size() - length)
        return false;
    std::memcpy(out.data() + length, data, size);
    length += size;
    return true;
}

uint64_t vrx_jpeg_tables_length(const uint8_t* tables, uint32_t tables_size,
                                std::vector<std::vector<uint8_t>>* segments)
{
    if (tables_size < 2 || tables[0] != 0xFF || tables[1] != 0xD8)
        return 0;
    // The tables end at their end-of-image marker, or with their last
    // segment when they have none.
    uint64_t end = tables_size;
    int64_t result = walk(
        tables, tables_size,
        [segments](uint8_t code, const uint8_t* seg, uint64_t size) {
            if (segments != nullptr && is_table(code))
                segments->emplace_back(seg, seg + size);
            return code != 0xDA;
        },
        &end);
    return result == 0 ? end : 0;
}

bool vrx_jpeg_join_start(vrx_jpeg_join& join, const uint8_t* tables, uint32_t tables_size)
{
    static const uint8_t soi[2] = {0xFF, 0xD8};
    if (tables == nullptr || tables_size <= 4)
        return join.append(soi, 2);
    const uint64_t length = vrx_jpeg_tables_length(tables, tables_size, &join.tables);
    return length != 0 && join.append(tables, length);
}

int vrx_process_jpeg_strip(vrx_jpeg_join& join, const uint8_t* strip, uint64_t strip_length,
                           uint32_t strip_number, uint32_t image_length)
{
    const bool first = strip_number == 0;
    auto visit = [&](uint8_t code, const uint8_t* seg, uint64_t size) -> bool {
        if (is_frame(code)) {
            if (size < 10)
                return false;
            const uint8_t components = seg[9];
            if (components == 0 || size < 10 + 3 * uint64_t(components))
                return false;
            const uint32_t height = be16(seg + 5), width = be16(seg + 7);
            // Only sequential Huffman frames of 8-bit samples can be joined
            // by restart markers.
            if ((code != 0xC0 && code != 0xC1) || seg[4] != 8)
                return unjoinable(join);
            if (!first)
                return join.have_frame && width == join.frame_width && components == join.frame_components;
            // A frame of one component codes one 8x8 block per MCU, whatever
            // its sampling factors say.
            uint32_t hmax = 1, vmax = 1;
            for (uint8_t k = 0; components > 1 && k < components; ++k) {
                hmax = std::max<uint32_t>(hmax, seg[11 + 3 * k] >> 4);
                vmax = std::max<uint32_t>(vmax, seg[11 + 3 * k] & 15);
            }
            // Strips must hold whole rows of MCUs to be restart intervals,
            // and the whole image must fit the frame's 16-bit height.
            const uint32_t mcu_rows = 8 * vmax, mcu_cols = 8 * hmax;
            if (width == 0 || height == 0)
                return false;
            const uint64_t interval = uint64_t((height + mcu_rows - 1) / mcu_rows) * ((width + mcu_cols - 1) / mcu_cols);
            if (image_length > 65535 || (join.strip_count > 1 && height % mcu_rows != 0) || interval > 65535)
                return unjoinable(join);
            const uint64_t at = join.length;
            if (!join.append(seg, size))
                return false;
            join.out[at + 5] = static_cast<uint8_t>(image_length >> 8);
            join.out[at + 6] = static_cast<uint8_t>(image_length & 0xFF);
            const uint8_t dri[6] = {0xFF, 0xDD, 0x00, 0x04, static_cast<uint8_t>(interval >> 8),
                                    static_cast<uint8_t>(interval & 0xFF)};
            join.have_frame = true;
            join.frame_width = width;
            join.frame_components = components;
            return join.append(dri, 6);
        }
        if (is_table(code)) {
            if (first) {
                join.tables.emplace_back(seg, seg + size);
                return join.append(seg, size);
            }
            for (const auto& known : join.tables)
                if (known.size() == size && std::memcmp(known.data(), seg, size) == 0)
                    return true;
            return unjoinable(join);
        }
        if (code == 0xDD)  // a strip's own restart interval would clash with ours
            return unjoinable(join);
        if (code == 0xDA) {
            if (!join.have_frame || size < 8)
                return false;
            if (first)
                return join.append(seg, size);
            const uint8_t rst[2] = {0xFF, static_cast<uint8_t>(0xD0 + (strip_number - 1) % 8)};
            return join.append(rst, 2);
        }
        return true;  // other segments are dropped
    };
    int64_t scan = walk(strip, strip_length, visit);
    if (scan <= 0)
        return 0;
    // The entropy-coded data runs to the strip's end-of-image marker.
    uint64_t end = strip_length;
    if (end >= uint64_t(scan) + 2 && strip[end - 2] == 0xFF && strip[end - 1] == 0xD9)
        end -= 2;
    return join.append(strip + scan, end - uint64_t(scan)) ? 1 : 0;
}

namespace {

void fail_jpeg(vrx_state& state)
{
    vrx_fail(state, VRX_PROBLEM_DAMAGED, 0, "Can't process JPEG data in input file %s", vrx_page_name(state));
}

}  // namespace

vrx_jpeg_result vrx_join_jpeg_strips(vrx_state& state, TIFF* input, std::vector<uint8_t>& joined)
{
    const uint32_t strips = TIFFNumberOfStrips(input);
    uint64_t* counts = nullptr;
    if (TIFFGetField(input, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || counts == nullptr) {
        vrx_fail(state, VRX_PROBLEM_DAMAGED, 0, "Input file %s missing field: TIFFTAG_STRIPBYTECOUNTS",
                 vrx_page_name(state));
        return vrx_jpeg_result::failed;
    }
    uint32_t tables_size = 0;
    const uint8_t* tables = nullptr;
    void* tables_field = nullptr;
    if (TIFFGetField(input, TIFFTAG_JPEGTABLES, &tables_size, &tables_field) == 1)
        tables = static_cast<const uint8_t*>(tables_field);

    // The joined stream never exceeds the tables, every strip, a restart
    // interval segment, a restart marker per strip and the end marker.
    const uint64_t file_size = vrx_input_size(input);
    uint64_t bound = uint64_t(tables_size) + 8, largest = 0;
    for (uint32_t s = 0; s < strips; ++s) {
        if (counts[s] == 0 || counts[s] > file_size) {
            fail_jpeg(state);
            return vrx_jpeg_result::failed;
        }
        bound += counts[s] + 2;
        largest = counts[s] > largest ? counts[s] : largest;
    }
    if (bound > VRX_MAX_BUFFER) {
        vrx_fail_allocation(state, bound, false);
        return vrx_jpeg_result::failed;
    }
    vrx_jpeg_join join;
    vrx_buffer strip;
    try {
        join.out.assign(bound, 0);
    } catch (const std::bad_alloc&) {
        vrx_fail_allocation(state, bound, false);
        return vrx_jpeg_result::failed;
    }
    if (!strip.allocate(largest)) {
        vrx_fail_allocation(state, largest, false);
        return vrx_jpeg_result::failed;
    }
    join.strip_count = strips;
    static const uint8_t eoi[2] = {0xFF, 0xD9};
    bool ok = vrx_jpeg_join_start(join, tables, tables_size);
    for (uint32_t s = 0; ok && s < strips; ++s) {
        tmsize_t got = TIFFReadRawStrip(input, s, strip.get(), static_cast<tmsize_t>(counts[s]));
        ok = got > 0 && vrx_process_jpeg_strip(join, strip.get(), static_cast<uint64_t>(got), s, state.image_length);
    }
    ok = ok && join.append(eoi, 2);
    if (!ok) {
        if (join.unjoinable)
            return vrx_jpeg_result::unjoinable;
        fail_jpeg(state);
        return vrx_jpeg_result::failed;
    }
    join.out.resize(join.length);
    joined.swap(join.out);
    return vrx_jpeg_result::joined;
}
