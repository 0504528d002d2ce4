// The PDF output: one byte sink under a libtiff handle whose client
// procedures are ours. The PDF writers hand their bytes to the handle's write
// procedure; libtiff's encoders append compressed strips through the same
// procedure. While muted, the procedures transfer nothing and report success,
// so TIFF structure (header, directories) never reaches the PDF.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include <tiffio.h>
#include <xxhash.h>

class vrx_output {
public:
    // Writes into an open file (which the output then owns) or, for tests,
    // appends to a string.
    explicit vrx_output(FILE* file);
    explicit vrx_output(std::string* memory);
    ~vrx_output();
    vrx_output(const vrx_output&) = delete;
    vrx_output& operator=(const vrx_output&) = delete;

    // Opens the libtiff handle over this output (muted while libtiff writes
    // its file header). `name` is what libtiff reports as the file name.
    TIFF* open_handle(const char* name);
    // Closes the handle muted, so closing adds nothing to the PDF.
    void close_handle();
    TIFF* handle() const { return tif_; }

    void mute() { muted_ = true; }
    // Back to live output; the next byte lands at the end of the PDF.
    void unmute();
    bool muted() const { return muted_; }

    // Bytes that reached the sink.
    uint64_t written() const { return written_; }
    // True once any write was refused (disk full, write error, a TIFF
    // write outside the appended end).
    bool failed() const { return failed_; }
    // The system's reason for the first refused write (ENOSPC, EIO, ...);
    // 0 while none failed, or when the refusal was not the system's.
    int error_number() const { return error_number_; }
    // A 128-bit digest of every byte written so far.
    void digest(uint8_t out[16]) const;
    // Flushes and closes the file; false when anything failed.
    bool finish();

    static vrx_output* of(TIFF* tif) { return static_cast<vrx_output*>(TIFFClientdata(tif)); }

private:
    // Marks the output failed with errno as its reason, unless it failed
    // already.
    void fail_with_errno();

    static tmsize_t read_proc(thandle_t, void*, tmsize_t);
    static tmsize_t write_proc(thandle_t, void*, tmsize_t);
    static toff_t seek_proc(thandle_t, toff_t, int);
    static int close_proc(thandle_t);
    static toff_t size_proc(thandle_t);
    static int map_proc(thandle_t, void**, toff_t*);
    static void unmap_proc(thandle_t, void*, toff_t);

    tmsize_t append(const void* data, tmsize_t size);

    FILE* file_ = nullptr;
    std::string* memory_ = nullptr;
    std::unique_ptr<char[]> file_buffer_;
    TIFF* tif_ = nullptr;
    bool muted_ = true;
    bool failed_ = false;
    int error_number_ = 0;
    uint64_t written_ = 0;
    // libtiff sees a virtual file: a position that starts above 0 (libtiff
    // takes strip offset 0 for "not started") and an end that grows with
    // every byte, written or muted. Only appends at that end reach the sink.
    uint64_t virtual_position_ = 0;
    uint64_t virtual_end_ = 0;
    // XXH3-128 of every byte written, kept up to date as bytes arrive.
    struct hash_release { void operator()(XXH3_state_t* s) const { XXH3_freeState(s); } };
    std::unique_ptr<XXH3_state_t, hash_release> hash_;
};

// Hands bytes to the output handle's write procedure; returns the count the
// procedure reports (0 when the output refused them).
uint64_t vrx_put(TIFF* output, const void* data, uint64_t size);
uint64_t vrx_put(TIFF* output, std::string_view text);
