// Joining JPEG strips into one stream with restart markers.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "jpeg_join.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes segment(uint8_t code, const bytes& payload)
{
    // Sized once and filled in place: growing a four-byte vector by the
    // payload makes GCC 12 at -O3 warn of a copy out of bounds that is none.
    bytes s(payload.size() + 4);
    s[0] = 0xFF;
    s[1] = code;
    s[2] = static_cast<uint8_t>((payload.size() + 2) >> 8);
    s[3] = static_cast<uint8_t>(payload.size() + 2);
    std::copy(payload.begin(), payload.end(), s.begin() + 4);
    return s;
}

bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Both are bare markers without a length field, so they are not built with segment().
const bytes soi = {0xFF, 0xD8}, eoi = {0xFF, 0xD9};

// A frame header for `rows` x `columns` with 4:2:0 sampling of three components.
bytes frame(uint16_t rows, uint16_t columns)
{
    // Sampling 0x22 on component 1 and 0x11 on the other two makes an MCU 16x16 pixels, the basis
    // for the restart intervals expected below.
    return segment(0xC0, {8, uint8_t(rows >> 8), uint8_t(rows), uint8_t(columns >> 8), uint8_t(columns), 3,
                          1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
}

const bytes scan_header = segment(0xDA, {3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0});

// The default of 16 rows is exactly one MCU row. Repeating one byte, never 0xFF here, keeps each
// strip's data recognizable in the joined stream and free of byte stuffing.
bytes strip(uint8_t data, uint16_t rows = 16)
{
    return cat({soi, frame(rows, 100), scan_header, {data, data, data}, eoi});
}

// Runs the whole sequence: start with the tables, feed the strips in index order, then close the
// stream. It stops at the first refusal, so `ok` and `unjoinable` describe the strip that failed.
// Only the first `length` bytes are returned, not the whole 4096-byte buffer.
bytes join(const bytes& tables, const std::vector<bytes>& strips, uint32_t image_length, bool& ok,
           bool* unjoinable = nullptr)
{
    vrx_jpeg_join j;
    j.out.assign(4096, 0);
    j.strip_count = static_cast<uint32_t>(strips.size());
    ok = vrx_jpeg_join_start(j, tables.empty() ? nullptr : tables.data(), static_cast<uint32_t>(tables.size()));
    for (uint32_t n = 0; ok && n < strips.size(); ++n)
        ok = vrx_process_jpeg_strip(j, strips[n].data(), strips[n].size(), n, image_length) == 1;
    // The strips' own end markers are left out of the joined stream, so the caller adds the single
    // final one.
    ok = ok && j.append(eoi.data(), 2);
    if (unjoinable != nullptr)
        *unjoinable = j.unjoinable;
    return bytes(j.out.begin(), j.out.begin() + static_cast<long>(j.length));
}

TEST(JpegJoin, ThreeStripsBecomeRestartIntervals)
{
    const bytes dqt = segment(0xDB, bytes(65, 7)), dht = segment(0xC4, bytes(418, 3));
    const bytes tables = cat({soi, dqt, dht, eoi});
    bool ok = false;
    // The last strip holds only 8 rows: 16 + 16 + 8 = 40, the image length that the joined frame
    // header must carry in place of the first strip's 16.
    bytes joined = join(tables, {strip(0xA0), strip(0xA1), strip(0xA2, 8)}, 40, ok);
    ASSERT_TRUE(ok);
    // 4:2:0 over 16 rows and 100 columns: ceil(16/16) x ceil(100/16) = 7 MCUs.
    const bytes expected = cat({soi, dqt, dht, frame(40, 100), {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x07}, scan_header,
                                {0xA0, 0xA0, 0xA0}, {0xFF, 0xD0}, {0xA1, 0xA1, 0xA1}, {0xFF, 0xD1},
                                {0xA2, 0xA2, 0xA2}, eoi});
    // Comparing the whole stream also proves that the restart interval sits between frame and scan
    // header, that later strips lose their headers, and that no restart marker follows the last
    // strip.
    EXPECT_EQ(joined, expected);
}

// The restart interval counts MCUs; a one-component frame's MCU is one 8x8
// block whatever sampling factors it declares.
TEST(JpegJoin, RestartIntervalsCountTheFramesMcus)
{
    // The declared 0x22 is there to mislead: taken literally it would give 7 MCUs as in the colour
    // case, whereas 8x8 blocks give 2 x 13 = 26.
    const bytes gray_frame = segment(0xC0, {8, 0, 16, 0, 100, 1, 1, 0x22, 0});
    const bytes gray_scan = segment(0xDA, {1, 1, 0, 0, 63, 0});
    const bytes gray_strip = cat({soi, gray_frame, gray_scan, {0x42}, eoi});
    struct {
        const char* name;
        bytes strip;
        uint8_t interval;
    } cases[] = {
        // ceil(16/16) x ceil(100/16)
        {"three components sampled 4:2:0", strip(0x42), 7},
        // ceil(16/8) x ceil(100/8)
        {"one component declaring 2x2 sampling", gray_strip, 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        const bytes joined = join({}, {c.strip, c.strip}, 32, ok);
        ASSERT_TRUE(ok);
        const bytes dri = {0xFF, 0xDD, 0x00, 0x04, 0x00, c.interval};
        // A search is enough, as the marker's position is checked by the three-strip test above.
        EXPECT_NE(std::search(joined.begin(), joined.end(), dri.begin(), dri.end()), joined.end());
    }
}

// Frames PDF readers cannot decode (lossless, arithmetic coding, 12 bits)
// cannot be joined; the page is decoded instead.
TEST(JpegJoin, OnlySequentialHuffmanFramesOfEightBitsJoin)
{
    struct {
        const char* name;
        uint8_t code, precision;
        bool shown;
    } cases[] = {
        {"baseline", 0xC0, 8, true},      {"extended", 0xC1, 8, true},   {"progressive", 0xC2, 8, true},
        {"lossless", 0xC3, 8, false},     {"arithmetic", 0xC9, 8, false}, {"twelve bits", 0xC1, 12, false},
        {"hierarchical", 0xC5, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes s = cat({soi, segment(c.code, {c.precision, 0, 16, 0, 100, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}),
                       scan_header, {1}, eoi});
        uint8_t code = 0, precision = 0;
        // The frame must be found and reported even for the kinds that are not supported, since
        // the decision is left to vrx_jpeg_frame_shown.
        ASSERT_TRUE(vrx_jpeg_find_frame(s.data(), s.size(), code, precision));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(precision, c.precision);
        EXPECT_EQ(vrx_jpeg_frame_shown(code, precision), c.shown);
        bool ok = false, unjoinable = false;
        join({}, {s, s}, 32, ok, &unjoinable);
        // Progressive frames carry several scans: shown as a whole stream,
        // but never joined by restart markers.
        EXPECT_EQ(ok, c.code == 0xC0 || c.code == 0xC1 ? c.shown : false);
        // These strips are well formed, so each failure must be marked unjoinable, unlike the
        // malformed ones further down.
        EXPECT_EQ(unjoinable, !ok);
    }
}

// Tables are copied up to their end-of-image marker, or whole without one.
TEST(JpegJoin, TablesEndAtTheirEndMarkerOrTheirLastSegment)
{
    const bytes dqt = segment(0xDB, bytes(65, 7)), dht = segment(0xC4, bytes(30, 3));
    // Both inputs must give the same output. An end marker copied from the tables would end the
    // stream before the first frame.
    for (const bytes& tables : {cat({soi, dqt, dht, eoi}), cat({soi, dqt, dht})}) {
        vrx_jpeg_join j;
        j.out.assign(512, 0);
        ASSERT_TRUE(vrx_jpeg_join_start(j, tables.data(), static_cast<uint32_t>(tables.size())));
        EXPECT_EQ(bytes(j.out.begin(), j.out.begin() + static_cast<long>(j.length)), cat({soi, dqt, dht}));
    }
}

TEST(JpegJoin, RestartMarkersCycleAndStreamsWithoutTablesStartWithSoi)
{
    std::vector<bytes> strips(10, strip(0x55));
    bool ok = false;
    bytes joined = join({}, strips, 160, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(bytes(joined.begin(), joined.begin() + 2), soi);
    std::vector<uint8_t> markers;
    // Testing k + 1 against the size keeps the pair inside the buffer. The headers and the 0x55
    // data contain no such pair, so only restart markers are collected.
    for (size_t k = 0; k + 1 < joined.size(); ++k)
        if (joined[k] == 0xFF && joined[k + 1] >= 0xD0 && joined[k + 1] <= 0xD7)
            markers.push_back(joined[k + 1]);
    // Ten strips have nine gaps. The marker is 0xD0 plus the gap's index modulo 8, so the ninth is
    // 0xD0 again.
    EXPECT_EQ(markers, (std::vector<uint8_t>{0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD0}));
}

TEST(JpegJoin, MalformedStripsAreRefusedWithoutOverrun)
{
    const bytes good = strip(0x11);
    bytes no_ff = good;
    no_ff[2] = 0x00;  // the frame marker's FF
    // The segment claims 0x1000 = 4096 bytes, but only three follow its length field.
    bytes past_end = cat({soi, {0xFF, 0xC4, 0x10, 0x00, 1, 2, 3}});
    // Three components need 6 + 3 * 3 = 15 payload bytes, and this frame has 8.
    bytes short_frame = cat({soi, segment(0xC0, {8, 0, 16, 0, 100, 3, 1, 0x22}), scan_header, {1}, eoi});
    bytes no_scan = cat({soi, frame(16, 100), eoi});
    // Its table segment is absent from the first strip, and after a restart marker there is only
    // entropy-coded data, with no place for new tables.
    bytes new_table_later = cat({soi, frame(16, 100), segment(0xC4, {1, 2, 3}), scan_header, {1}, eoi});
    // 12 rows do not fill a 16-row MCU, so the next strip could not start on an MCU row boundary.
    bytes rows_not_whole_mcus = strip(0x11, 12);
    // Malformed strips are refused; sound strips that cannot form one
    // stream are marked so the page can be decoded instead.
    struct {
        const char* name;
        std::vector<bytes> strips;
        bool unjoinable;
    } cases[] = {
        {"marker without FF", {no_ff}, false},
        {"segment running past the strip", {past_end}, false},
        {"frame too short for its components", {short_frame}, false},
        {"no start of scan", {no_scan}, false},
        {"truncated to two bytes", {bytes{0xFF, 0xD8}}, false},
        {"new tables after a restart marker", {good, new_table_later}, true},
        {"strips that are not whole MCU rows", {rows_not_whole_mcus, rows_not_whole_mcus}, true},
        {"a restart interval of the strip's own",
         {cat({soi, frame(16, 100), segment(0xDD, {0, 1}), scan_header, {1}, eoi})}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting `ok` at true means the check below passes only if join() cleared it.
        bool ok = true, unjoinable = false;
        join({}, c.strips, 32, ok, &unjoinable);
        EXPECT_FALSE(ok);
        EXPECT_EQ(unjoinable, c.unjoinable);
    }

    // A stream that does not fit the buffer is refused, not overrun.
    vrx_jpeg_join tight;
    // The strip is 40 bytes, so the buffer holds 34. The start marker, frame and scan header alone
    // take 2 + 19 + 14 = 35, so starting succeeds and the strip is what fails.
    tight.out.assign(good.size() - 6, 0);
    ASSERT_TRUE(vrx_jpeg_join_start(tight, nullptr, 0));
    EXPECT_EQ(vrx_process_jpeg_strip(tight, good.data(), good.size(), 0, 16), 0);
}

}  // namespace
