// Palette pages without a colour map are read as gray, whatever their bit
// depth: libtiff itself reads an 8-bit one as gray but refuses the whole
// directory of a 1-, 2- or 4-bit one. A hook on the fields libtiff sets while
// it reads a directory holds the palette interpretation back until the
// colour map comes; without one the directory stays gray.
#pragma once

#include <tiffio.h>

// Installs the hook for every TIFF handle opened for reading from then on
// (once per process; later calls do nothing).
void vrx_read_palettes_without_map_as_gray();

// True when the current directory of the handle is a palette image without
// a colour map read as gray.
bool vrx_palette_read_as_gray(TIFF* input);
