// Expected looks of pages that libtiff's RGBA reader does not render the way
// a PDF shows them: pages with alpha, which a PDF shows composited onto a
// white page.
#pragma once

#include "patterns.h"
#include "raster.h"

namespace vrxtest {

enum class AlphaKind { unassociated, associated };

// 8-bit samples of 2 (gray + alpha) or 4 (RGB + alpha) channels composited
// onto white: unassociated C' = round(C * A / 255) + 255 - A, associated
// (colour already multiplied by alpha) C' = min(255, C + 255 - A). Gives a
// gray or RGB raster in stored order.
Raster composite_on_white(const Samples& samples, AlphaKind kind);

// 8-bit samples as a raster of the same channels, in stored order.
Raster samples_to_raster(const Samples& samples);

}  // namespace vrxtest
