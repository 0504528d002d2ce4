// The caller's explicit merge requests, the run-wide page counter and the
// test switch.
#include "merge_private.h"

namespace tiffmerge {

Requests requested;
const int quality = 75;
const int jpegcolormode = JPEGCOLORMODE_RGB;
int pageNum = 0;

namespace {
bool forceDecode = false;
}

void resetRunForTesting()
{
    requested = Requests{};
    pageNum = 0;
}

void forceDecodeForTesting(bool on)
{
    forceDecode = on;
}

bool decodeForced()
{
    return forceDecode;
}

}  // namespace tiffmerge
