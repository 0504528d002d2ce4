// Files for the fuzz targets. The merge and the engine take paths, so each
// input is written to an anonymous in-memory file and handed over as its
// /proc/self/fd path; what they create goes to a private directory in
// memory (/dev/shm), which the targets check after every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vrxfuzz {

// An anonymous in-memory file that holds one input at a time.
class MemoryFile {
public:
    explicit MemoryFile(const char* name);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the file's contents.
    void assign(const uint8_t* data, size_t size);
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// A private directory for the files a run creates; removed with its
// contents when the process ends normally.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // The names in the directory, sorted.
    std::vector<std::string> entries() const;
    // Removes every file in the directory.
    void clear() const;

private:
    std::string path_;
};

// Formats libtiff's messages (so that a bad format or argument still shows
// under the sanitizers) and drops them: fuzzing raises millions.
void quiet_tiff_messages();

// Reports a broken promise of the code under test and aborts, which the
// fuzzer and the replay runner both count as a failure.
[[noreturn]] void fail(const std::string& what);

// The page objects of a PDF file the engine wrote.
size_t page_objects(const std::string& pdf);

// The bytes of a file; empty when it cannot be read.
std::vector<uint8_t> read_bytes(const std::string& path);

// Checks the outcome of one conversion into `pdf`: a success leaves a whole
// PDF file of at least one page there, a failure leaves nothing; either way
// the directory holds only the names in `expected` (besides the PDF), so no
// temporary file of the engine stays behind.
void check_conversion(const ScratchDir& dir, const std::string& pdf_name, int result,
                      const std::vector<std::string>& expected);

}  // namespace vrxfuzz
