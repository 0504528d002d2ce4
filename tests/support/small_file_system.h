// A small file system of its own for a test (tmpfs), to make the device
// holding a run's output run full at a chosen moment. Mounting needs root;
// a test skips when mounted() is false.
#pragma once

#include <cstdint>
#include <string>

#include "temp_dir.h"
#include "tiff_fixture.h"

namespace vrxtest {

class SmallFileSystem {
public:
    explicit SmallFileSystem(uint64_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    // Why it could not be mounted, for the skip message.
    const std::string& why() const { return why_; }
    const std::string& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

    // Takes space with a file of the test's own (FILLER_NAME, grown on each
    // call) until no more than `bytes` are free.
    void fill(uint64_t bytes = 0);
    uint64_t freeBytes() const;

    static constexpr const char* FILLER_NAME = "filler";

private:
    TempDir dir_;
    bool mounted_ = false;
    std::string why_;
};

// A page of `width` x `height` 8-bit gray noise stored uncompressed (no
// resolution given): neither the merge nor the PDF's Deflate makes it much
// smaller, so the room it takes on a file system is known in advance.
TiffPage noise_page(uint32_t width, uint32_t height);

}  // namespace vrxtest
