// Checking an input without writing: every page goes through the analysis,
// its size rules and the verification of its data, as a conversion would
// take it, and nothing is written anywhere.
#pragma once

#include "state.h"

// Checks every page of the input; `error_flag` is set (with the reason
// reported) when a page could not be converted, `stopped` as well when the
// caller's progress callback asked to stop.
void vrx_check_pages(vrx_state& state, TIFF* input);
