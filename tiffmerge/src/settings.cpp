// The process-wide merge settings and their per-directory reset.
#include "merge_private.h"

namespace tiffmerge {

uint16_t compression = 0;
const uint16_t defcompression = 0xFFFF;
uint16_t predictor = 0;
const uint16_t defpredictor = 0xFFFF;
uint32_t g3opts = 0;
const uint32_t defg3opts = 0xFFFFFFFFu;
uint16_t config = 0;
uint16_t fillorder = 0;
uint32_t rowsperstrip = 0;
uint32_t tilewidth = 0;
uint32_t tilelength = 0;
uint16_t orientation = 0;
int outtiled = -1;
const int quality = 75;
const int jpegcolormode = JPEGCOLORMODE_RGB;
int pageNum = 0;

namespace {
bool forceDecode = false;
}

void resetDirectorySettings()
{
    compression = defcompression;
    config = 0xFFFF;
    predictor = defpredictor;
    rowsperstrip = 0;
    g3opts = defg3opts;
    tilewidth = 0xFFFFFFFFu;
    tilelength = 0xFFFFFFFFu;
    fillorder = 0;
}

void resetRunForTesting()
{
    outtiled = -1;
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
