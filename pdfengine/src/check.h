// Checking an input without writing: every page goes through the analysis,
// its size rules and the verification of its data, as a conversion would
// take it, and nothing is written anywhere.
#pragma once

#include <vector>

#include "state.h"

// Checks every page of the input; `error_flag` is set (with the reason
// reported) when a page could not be converted, `stopped` as well when the
// caller's progress callback asked to stop.
void vrx_check_pages(vrx_state& state, TIFF* input);
// As vrx_check_pages, going on after a page that cannot be converted: the
// directories of such pages are added to `refused`, in page order, and
// `error_flag` is set only when the input itself cannot be read or the
// caller's on_check asked to stop.
void vrx_check_pages_going_on(vrx_state& state, TIFF* input, std::vector<uint32_t>& refused);
