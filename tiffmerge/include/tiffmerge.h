// Public interface of the multi-page TIFF merge.
#pragma once

// Creates the merged output file. 0 on success, -2 when it cannot be created.
int open_tiff(const char* path);
// Appends every directory of the input file. 0 when all were copied, -3 when
// the input cannot be opened, 1 when a directory failed to copy.
int add_tiff(const char* path);
// Finishes the merged file. Always 0.
int close_tiff();
