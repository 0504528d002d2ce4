/*
 * Gives the fuzz targets input files in memory, a private output directory and checks on what a
 * conversion leaves behind. A target writes its input with assign and passes path() to code that
 * opens files by name, while outputs get their paths from ScratchDir::file. check_conversion then
 * reads the PDF back, has page_objects count its pages and compares the directory's entries with
 * the expected names. Errors in the two constructors throw; later broken promises go through fail,
 * which ends the process.
 */
#include "fuzz_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <tiffio.h>

namespace vrxfuzz {

MemoryFile::MemoryFile(const char* name)
{
    fd_ = memfd_create(name, 0);
    if (fd_ < 0)
        throw std::runtime_error(std::string("memfd_create: ") + std::strerror(errno));
    // The path resolves only inside this process and only while fd_ stays open.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile()
{
    if (fd_ >= 0)
        close(fd_);
}

void MemoryFile::assign(const uint8_t* data, size_t size)
{
    // Without emptying the file first, a 10-byte input after a 100-byte one would keep 90 old
    // bytes. Size 0 skips the loop and leaves an empty file.
    if (ftruncate(fd_, 0) != 0)
        fail(std::string("cannot empty the input file: ") + std::strerror(errno));
    size_t done = 0;
    while (done < size) {
        // A write may be partial, so each round continues at offset done.
        const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            fail(std::string("cannot write the input file: ") + std::strerror(errno));
        done += static_cast<size_t>(n);
    }
}

ScratchDir::ScratchDir()
{
    // Memory first, so that the runs do not wear a disk; a temporary
    // directory where there is no /dev/shm.
    const char* base = std::getenv("TMPDIR");
    // A writable /dev/shm wins even over a TMPDIR that is set.
    if (access("/dev/shm", W_OK) == 0)
        base = "/dev/shm";
    else if (base == nullptr)
        base = "/tmp";
    std::string tmpl = std::string(base) + "/voralix-fuzz-XXXXXX";
    // mkdtemp replaces the X's inside tmpl, so the real name can be copied to path_ only after the
    // call.
    if (mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    path_ = tmpl;
}

ScratchDir::~ScratchDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> ScratchDir::entries() const
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_))
        names.push_back(e.path().filename().string());
    // Directory iteration has no set order, and check_conversion compares this list with a sorted
    // one.
    std::sort(names.begin(), names.end());
    return names;
}

void ScratchDir::clear() const
{
    // remove takes files and empty directories; a subdirectory with contents makes it throw.
    for (const auto& e : std::filesystem::directory_iterator(path_))
        std::filesystem::remove(e.path());
}

namespace {

void drop_message(const char*, const char* fmt, va_list ap)
{
    char buf[512];
    static_cast<void>(std::vsnprintf(buf, sizeof buf, fmt, ap));
}

}  // namespace

void quiet_tiff_messages()
{
    TIFFSetErrorHandler(drop_message);
    TIFFSetWarningHandler(drop_message);
}

void fail(const std::string& what)
{
    static_cast<void>(std::fprintf(stderr, "fuzz target: %s\n", what.c_str()));
    // abort runs no destructors, so a ScratchDir that is alive here stays on the file system.
    std::abort();
}

size_t page_objects(const std::string& pdf)
{
    FILE* f = std::fopen(pdf.c_str(), "rb");
    if (f == nullptr)
        return 0;
    std::string bytes;
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.append(chunk, n);
    static_cast<void>(std::fclose(f));
    // "/Type /Page" of a page object, not of the page tree's "/Type /Pages".
    size_t pages = 0;
    const std::string key = "/Type /Page";
    // The bounds test lets a key at the very end count: "/Type /Pages ... /Type /Page" gives 1.
    for (size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + key.size()))
        if (at + key.size() >= bytes.size() || bytes[at + key.size()] != 's')
            ++pages;
    return pages;
}

std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    uint8_t chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    static_cast<void>(std::fclose(f));
    return bytes;
}

void check_conversion(const ScratchDir& dir, const std::string& pdf_name, int result,
                      const std::vector<std::string>& expected)
{
    const std::string pdf = dir.file(pdf_name);
    std::vector<std::string> want = expected;
    if (result == 0) {
        // A PDF that a reader can open ends with its end-of-file marker.
        FILE* f = std::fopen(pdf.c_str(), "rb");
        if (f == nullptr)
            fail("the conversion succeeded but left no PDF");
        char head[8] = {};
        // At most 15 bytes are read, so the last stays zero and strstr finds its terminator.
        char tail[16] = {};
        const size_t got_head = std::fread(head, 1, 5, f);
        size_t got_tail = 0;
        // Seeking back 15 bytes fails in a shorter file; got_tail then stays 0 and the PDF is
        // rejected.
        if (std::fseek(f, -static_cast<long>(sizeof tail - 1), SEEK_END) == 0)
            got_tail = std::fread(tail, 1, sizeof tail - 1, f);
        static_cast<void>(std::fclose(f));
        if (got_head != 5 || std::memcmp(head, "%PDF-", 5) != 0 || got_tail == 0 ||
            std::strstr(tail, "%%EOF") == nullptr)
            fail("the conversion succeeded but the PDF is not complete");
        if (page_objects(pdf) == 0)
            fail("the conversion succeeded but the PDF has no page");
        want.push_back(pdf_name);
    } else if (result != 1) {
        fail("the conversion returned " + std::to_string(result));
    }
    // After result 1 the PDF's name is not in want, so a partial PDF left behind fails the
    // comparison.
    std::sort(want.begin(), want.end());
    const std::vector<std::string> got = dir.entries();
    if (got != want) {
        std::string list;
        for (const auto& n : got)
            list += " " + n;
        fail("after a conversion returning " + std::to_string(result) + " the directory holds:" + list);
    }
}

}  // namespace vrxfuzz
