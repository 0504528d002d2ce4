// Public interface of the multi-page TIFF merge.
#pragma once

#include <stdint.h>

// Creates the merged output file; it must not exist yet (it is created
// exclusively and a symbolic link there is not followed). 0 on success, -2
// when it cannot be created; whatever is at the path then stays untouched.
int open_tiff(const char* path);
// Merges into a file the caller has just created and opened for reading and
// writing (for example with mkstemp or O_TMPFILE). The merge owns the
// descriptor from then on and closes it in close_tiff. 0 on success, -2 when
// the descriptor cannot be used (not an empty regular file open for reading
// and writing); it is closed then as well. The file is never reopened by
// name, so an unlinked file works too.
int open_tiff_fd(int fd);
// Appends every directory of the input file. Each keeps its own layout,
// compression, predictor and fill order, its stored strips or tiles copied
// unchanged; a directory that has to be decoded is written without loss. The
// merged file is BigTIFF. 0 when all were copied, -3 when the input cannot be
// opened, 1 when a directory failed to copy (after a message through
// libtiff's error handler naming the file; the input's later directories
// are not copied), 2 when the merge observer asked to stop (the directories
// copied before stay), -4 when the merged file itself could not be written
// (disk full, write error: see merged_write_error), which is no fault of
// the input.
int add_tiff(const char* path);
// Kinds of problem add_tiff reports (merge_last_problem): whose fault it
// is, so that a caller can word it without reading the messages back.
enum merge_problem_kind {
    MERGE_PROBLEM_NONE = 0,
    // A directory of the input cannot be read (`directory` names it).
    MERGE_PROBLEM_DIRECTORY = 1,
    // A directory the merge cannot copy; `reason` says what it has.
    MERGE_PROBLEM_UNSUPPORTED = 2,
    // The stored image data of a directory cannot be read or decoded, or
    // its fields contradict it.
    MERGE_PROBLEM_DAMAGED = 3,
    // Memory ran out (a buffer, an encoder).
    MERGE_PROBLEM_MEMORY = 4,
    // The merged file refused a write (see merged_write_error).
    MERGE_PROBLEM_OUTPUT = 5,
};
struct merge_problem {
    int kind;                  // a merge_problem_kind
    int directory;             // 0-based in the input, -1 when none
    const char* reason;        // the merge's own words about it, "" when none
    const char* library_text;  // libtiff's first error about the directory's data, "" when none
};
// The first problem of the last add_tiff (kind MERGE_PROBLEM_NONE when it
// had none, or when the input could not be opened at all); valid until the
// next add_tiff.
const merge_problem* merge_last_problem(void);

// Finishes the merged file. Always 0; a write that failed while closing
// shows in merged_write_error.
int close_tiff();
// The system's reason (an errno value such as ENOSPC or EIO) for the first
// write to the merged file that failed since the last open_tiff or
// open_tiff_fd; 0 while none failed. Still valid after close_tiff.
int merged_write_error();

// Directories written to the merged file since the last open_tiff or
// open_tiff_fd (still valid after close_tiff); a directory that failed to
// copy is not counted.
unsigned merged_directory_count();
// For directory `index` (0-based) of the merged file: its 0-based index in
// the input it was copied from, or -1 when there is no such directory.
int merged_source_directory(unsigned index);
// 1 when directory `index` of the merged file is a page for the conversion,
// 0 when it is a reduced-resolution copy or a mask (or no such directory).
int merged_directory_is_page(unsigned index);

// Called before each directory of an input is copied, with its 0-based index
// in that input; a nonzero result stops add_tiff. Null removes it.
typedef int (*merge_observer)(void* context, unsigned directory);
void set_merge_observer(merge_observer observer, void* context);

// Called before each directory of an input is copied (after the observer),
// with its 0-based index in that input; a zero result leaves that directory
// out of the merged file, the input's later directories are still read.
// Null (the default) copies every directory.
typedef int (*merge_filter)(void* context, unsigned directory);
void set_merge_filter(merge_filter filter, void* context);

// What every directory merged from now on is written with. Each member's
// default keeps the input directory's own, so by default every directory
// comes out with its own layout, compression, predictor and fill order, its
// stored strips or tiles copied unchanged.
struct merge_settings {
    uint16_t compression = 0xFFFF;   // 0xFFFF: the input's
    uint16_t predictor = 0xFFFF;     // 0xFFFF: the input's
    uint32_t g3opts = 0xFFFFFFFFu;   // Group 3 options; all ones: the input's
    uint16_t fillorder = 0;          // 0: the input's
    int tiled = -1;                  // -1: the input's layout, 0 strips, 1 tiles
    uint32_t tilewidth = 0;          // 0: the input's tiles, else the library's default
    uint32_t tilelength = 0;
    uint32_t rowsperstrip = 0;       // 0: the input's strips, else the library's default
    // Decodes every directory and writes it again losslessly, also where its
    // stored data could be copied unchanged.
    bool decode = false;
};
// Takes a copy of the settings; null restores the defaults. They stay until
// set again, across merges.
void set_merge_settings(const merge_settings* settings);
