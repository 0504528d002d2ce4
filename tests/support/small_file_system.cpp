/*
 * Mounts a tmpfs of a chosen size over a temporary directory and takes up its space on demand, so
 * that later writes there run out of room. A failed mount doesn't throw but leaves a reason.
 * mounted() has to be checked before fill(), which otherwise works on the file system holding the
 * temporary directory.
 */
#include "small_file_system.h"

#include "patterns.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vrxtest {

SmallFileSystem::SmallFileSystem(uint64_t bytes)
{
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
        mounted_ = true;
    else
        why_ = std::string("a small file system cannot be mounted here: ") + std::strerror(errno);
}

SmallFileSystem::~SmallFileSystem()
{
    // Everything in it goes with it; the empty mount point goes with dir_.
    if (mounted_)
        ::umount2(dir_.path().c_str(), MNT_DETACH);
}

uint64_t SmallFileSystem::freeBytes() const
{
    struct statvfs status {};
    if (::statvfs(dir_.path().c_str(), &status) != 0)
        throw std::runtime_error("cannot read the free space of " + dir_.path());
    return static_cast<uint64_t>(status.f_bavail) * status.f_frsize;
}

void SmallFileSystem::fill(uint64_t bytes)
{
    const int fd = ::open(file(FILLER_NAME).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + file(FILLER_NAME));
    const std::vector<char> block(4096, 'f');
    // Free space is measured again after each write, because tmpfs hands out whole pages and a
    // short write may use up more than its byte count.
    for (uint64_t free = freeBytes(); free > bytes; free = freeBytes()) {
        const uint64_t want = free - bytes;
        const size_t size = static_cast<size_t>(want < block.size() ? want : block.size());
        if (::write(fd, block.data(), size) <= 0)
            break;  // full already
    }
    ::close(fd);
}

TiffPage noise_page(uint32_t width, uint32_t height)
{
    TiffPage p;
    p.width = width;
    p.height = height;
    p.compression = COMPRESSION_NONE;
    p.rows_per_strip = 64;
    p.pixels.resize(static_cast<size_t>(width) * height);
    // The running index is split into column and row: with width 100, i = 250 is column 50 of row
    // 2.
    for (size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = static_cast<uint8_t>(pattern_hash(static_cast<uint32_t>(i % width), static_cast<uint32_t>(i / width), width));
    return p;
}

}  // namespace vrxtest
