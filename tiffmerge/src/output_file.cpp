// The merged file's handle: libtiff writes through client procedures on a
// file descriptor of ours, so that a directory that failed half-way can be
// dropped without leaving anything of it in the file.
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "merge_private.h"

namespace tiffmerge {

namespace {

// The first failure of the output file's own writes; the merge keeps one
// output at a time.
int firstWriteError = 0;

void noteWriteError(int error)
{
    if (firstWriteError == 0)
        firstWriteError = error != 0 ? error : EIO;
}

struct OutputFile {
    int fd = -1;
    bool discard = false;  // drop writes: the pending directory is unwanted
    std::string path;
};

OutputFile* fileOf(thandle_t h)
{
    return static_cast<OutputFile*>(h);
}

tmsize_t readProc(thandle_t h, void* buf, tmsize_t size)
{
    uint8_t* p = static_cast<uint8_t*>(buf);
    tmsize_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fileOf(h)->fd, p + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

tmsize_t writeProc(thandle_t h, void* buf, tmsize_t size)
{
    OutputFile* f = fileOf(h);
    if (f->discard)
        return size;
    const uint8_t* p = static_cast<const uint8_t*>(buf);
    tmsize_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(f->fd, p + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            noteWriteError(n < 0 ? errno : ENOSPC);
            return -1;
        }
        done += n;
    }
    return done;
}

toff_t seekProc(thandle_t h, toff_t offset, int whence)
{
    const off_t pos = ::lseek(fileOf(h)->fd, static_cast<off_t>(offset), whence);
    return pos < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(pos);
}

int closeProc(thandle_t)
{
    return 0;  // the descriptor is closed by closeOutput, after libtiff is done
}

toff_t sizeProc(thandle_t h)
{
    struct stat st {};
    return ::fstat(fileOf(h)->fd, &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
}

int mapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

// The merged file is BigTIFF ("8"): the inputs of a run may add up to more
// than the 4 GiB a classic TIFF can address, and the conversion reads both
// alike.
TIFF* openOn(OutputFile* f, const char* mode)
{
    if (mode[0] == 'w')
        firstWriteError = 0;
    TIFF* tif = TIFFClientOpen(f->path.c_str(), mode, f, readProc, writeProc, seekProc, closeProc,
                               sizeProc, mapProc, unmapProc);
    if (tif == nullptr) {
        ::close(f->fd);
        delete f;
    }
    return tif;
}

}  // namespace

TIFF* createOutput(const char* path)
{
    // Exclusive: whatever is at the path already (a file, a link, a folder)
    // is left as it is and the merge does not start.
    const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        TIFFError(path, "Cannot create output file: %s", std::strerror(errno));
        return nullptr;
    }
    return openOn(new OutputFile{fd, false, path}, "w8");
}

TIFF* createOutputOn(int fd, const char* name)
{
    // Only an empty regular file open for reading and writing: the cut-back
    // of a failed directory reads, truncates and rewrites it, and a file
    // with contents would be destroyed.
    struct stat st {};
    const char* problem = nullptr;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        problem = "not an open file";
    else if (!S_ISREG(st.st_mode))
        problem = "not a regular file";
    else if (st.st_size != 0)
        problem = "not empty";
    else if ((::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR)
        problem = "not open for reading and writing";
    if (problem != nullptr) {
        TIFFError(name, "Cannot merge into this descriptor: %s", problem);
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    return openOn(new OutputFile{fd, false, name}, "w8");
}

uint64_t outputMark(TIFF* out)
{
    return sizeProc(TIFFClientdata(out));
}

TIFF* discardCurrentDirectory(TIFF* out, uint64_t mark)
{
    // Closing writes the pending directory: let those bytes go nowhere, cut
    // off the data the failed directory appended, and append from there on.
    OutputFile* f = fileOf(TIFFClientdata(out));
    f->discard = true;
    TIFFClose(out);
    f->discard = false;
    if (::ftruncate(f->fd, static_cast<off_t>(mark)) != 0 || ::lseek(f->fd, 0, SEEK_SET) != 0) {
        noteWriteError(errno);
        TIFFError(f->path.c_str(), "Cannot cut back output file: %s", std::strerror(errno));
        ::close(f->fd);
        delete f;
        return nullptr;
    }
    return openOn(f, "a");
}

void closeOutput(TIFF* out)
{
    OutputFile* f = fileOf(TIFFClientdata(out));
    TIFFClose(out);
    if (::close(f->fd) != 0 && errno != EINTR)
        noteWriteError(errno);
    delete f;
}

int outputWriteError()
{
    return firstWriteError;
}

}  // namespace tiffmerge
