// The JPEG code: joins the abbreviated JPEG streams of a page's strips into
// one JPEG stream whose restart intervals are the strips, and inspects the
// frames of stored JPEG data.
#pragma once

#include <cstdint>
#include <vector>

#include "state.h"

struct vrx_jpeg_join {
    std::vector<uint8_t> out;     // the joined stream; its capacity is fixed
    uint64_t length = 0;          // bytes of `out` used
    uint32_t strip_count = 1;     // strips of the page
    // The frame of strip 0, against which later strips are checked.
    bool have_frame = false;
    uint32_t frame_width = 0;
    uint8_t frame_components = 0;
    // Table segments in effect (the shared tables and strip 0's own): later
    // strips may repeat them but not bring new ones, since tables cannot
    // follow a restart marker.
    std::vector<std::vector<uint8_t>> tables;
    // Set when the strips are sound but cannot be joined into one stream
    // (tables that change between strips, a restart interval of their own,
    // strips that are not whole rows of MCUs, or sizes beyond the JPEG
    // frame's): such a page is decoded and re-encoded instead.
    bool unjoinable = false;

    bool append(const uint8_t* data, uint64_t size);
};

// Finds the first start-of-frame segment of a JPEG stream: its marker code
// and sample precision. False when the stream holds none before its scan.
bool vrx_jpeg_find_frame(const uint8_t* data, uint64_t size, uint8_t& code, uint8_t& precision);
// True for the frames PDF readers decode: Huffman baseline, extended and
// progressive (SOF0, SOF1, SOF2) of 8-bit samples.
bool vrx_jpeg_frame_shown(uint8_t code, uint8_t precision);

// The length of shared JPEG tables without their end-of-image marker (from
// their start-of-image marker to their last segment), 0 when malformed.
// Their table segments are added to `segments` when given.
uint64_t vrx_jpeg_tables_length(const uint8_t* tables, uint32_t tables_size,
                                std::vector<std::vector<uint8_t>>* segments = nullptr);

// Starts the joined stream with the shared tables (without their closing
// end-of-image marker) or a start-of-image marker. False when malformed.
bool vrx_jpeg_join_start(vrx_jpeg_join& join, const uint8_t* tables, uint32_t tables_size);

// Appends one strip: 1 when its scan data was appended, 0 when the strip is
// malformed, holds no start-of-scan segment or cannot be joined.
int vrx_process_jpeg_strip(vrx_jpeg_join& join, const uint8_t* strip, uint64_t strip_length,
                           uint32_t strip_number, uint32_t image_length);

enum class vrx_jpeg_result { joined, unjoinable, failed };

// Joins the current page's JPEG strips into one stream. `unjoinable`
// (nothing reported) when sound strips cannot form one stream; `failed`
// (reported) when the data is malformed or memory runs out.
vrx_jpeg_result vrx_join_jpeg_strips(vrx_state& state, TIFF* input, std::vector<uint8_t>& joined);
